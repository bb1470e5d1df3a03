#pragma once
// The program's main window: one instance for the whole run, created, built and shown on first use. It holds
// the toolbar, the vehicle popups, the template list, the Simple and Advanced pages with their previews, scale
// popups and cut list, the banners and the panel that hosts the nesting view.
//
// One class spread over files by concern, each file holding its share of the members declared here:
//   WindowMain.cpp            the instance, the window's settings and events, the drawing seam
//   WindowMainForm0.cpp       the form, controls 1 to 30 (template list area, Simple/Advanced pages, cut list)
//   WindowMainForm1.cpp       the form, controls 31 to 60 (cut-list heading, previews, frame, toolbar, popups)
//   WindowMainForm2.cpp       the form, controls 61 to 65 (the last captions and the film-length field)
//   WindowMainToolbar.cpp     toolbar icons, banners, daily timer
//   WindowMainVehicle.cpp     vehicle selection (type, year, make, model popups)
//   WindowMainTemplates.cpp   the template list, previews, film length
//   WindowMainCut.cpp         one template's cut exchange with the template service
//   WindowMainCutQueue.cpp    the cut list of the Advanced mode
//   WindowMainScaling.cpp     scale corrections and the Simple/Advanced switch
//   WindowMainNesting.cpp     switching nesting on and off
//
// Code reaches a control only through its accessor (ListboxTemplates(), PopupMenuMake()...), which finds it by
// name on every call and checks its class; nothing keeps a control between calls. Handlers are bound by the
// form and named Control_Event; each receives its own control first.
#include "data/WindowMainHost.h"
#include "dialogs/MenuBarItems.h"
#include "nesting/windows/WindowNest.h"
#include "platform/widgets/Canvas.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/Listbox.h"
#include "platform/widgets/PagePanel.h"
#include "platform/widgets/PopupMenu.h"
#include "platform/widgets/Window.h"

#include <QPointer>
#include <QStringList>
#include <QVector>

class QAction;

// An accessor named after its control, of the control's class.
#define WINDOWMAIN_CONTROL(Kind, Name)                                                                                 \
    Kind& Name() {                                                                                                     \
        return ControlNamed<Kind>(QStringLiteral(#Name));                                                              \
    }

class WindowMain : public Window, public MenuBarItems, private WindowMainHost, private WindowNestHost {
    Q_OBJECT
public:
    // The main window, created, built and shown by the first request; later requests (also from inside its own
    // Open event) return the same window.
    static WindowMain* instance();
    // Whether the main window exists now (asking does not create it).
    static bool exists();
    ~WindowMain() override;

    // The nesting panel, which owns its controls; null until nesting is first switched on, then kept while
    // the window lives.
    QPointer<WindowNest> NestingPanel;

    // --- Building (WindowMain.cpp and the form files) ---
    void Layout();
    void CreateControls();
    void _CreateControls0();
    void _CreateControls1();
    void _CreateControls2();

    // --- Controls, in creation order ---
    WINDOWMAIN_CONTROL(Label, LabelUpdate2)
    WINDOWMAIN_CONTROL(Canvas, CanvasCutListActivate)
    WINDOWMAIN_CONTROL(Listbox, ListboxTemplates)
    WINDOWMAIN_CONTROL(Label, LabelTemplateList)
    WINDOWMAIN_CONTROL(Label, LabelTemlateName)
    WINDOWMAIN_CONTROL(Label, LabelLength)
    WINDOWMAIN_CONTROL(Label, LabelCutterSelected)
    WINDOWMAIN_CONTROL(Label, LabelPreview)
    WINDOWMAIN_CONTROL(Label, LabelWidth)
    WINDOWMAIN_CONTROL(Label, LabelCut)
    WINDOWMAIN_CONTROL(Timer, TimerTemplatePicker_S)
    WINDOWMAIN_CONTROL(Label, LabelTemplateDescription)
    WINDOWMAIN_CONTROL(Label, LabelScaling)
    WINDOWMAIN_CONTROL(PagePanel, SimpleAdvancedPagePanel)
    WINDOWMAIN_CONTROL(PopupMenu, AdvancedPopupMenuScaleX)
    WINDOWMAIN_CONTROL(Label, AdvancedLabelPreviewWidth)
    WINDOWMAIN_CONTROL(Rectangle, AdvancedRectangleScale4)
    WINDOWMAIN_CONTROL(Rectangle, AdvancedRectangleScale3)
    WINDOWMAIN_CONTROL(Label, AdvancedLabelPreviewLength)
    WINDOWMAIN_CONTROL(PopupMenu, AdvancedPopupMenuScaleY)
    WINDOWMAIN_CONTROL(PushButton, AdvancedResetScaling)
    WINDOWMAIN_CONTROL(Canvas, AdvancedCanvasPreview)
    WINDOWMAIN_CONTROL(PopupMenu, SimplePopupMenuScaleY)
    WINDOWMAIN_CONTROL(PushButton, SimpleResetScaling)
    WINDOWMAIN_CONTROL(Rectangle, SimpleRectangleScale4)
    WINDOWMAIN_CONTROL(Rectangle, SimpleRectangleScale3)
    WINDOWMAIN_CONTROL(PopupMenu, SimplePopupMenuScaleX)
    WINDOWMAIN_CONTROL(Label, SimpleLabelPreviewWidth)
    WINDOWMAIN_CONTROL(Label, SimpleLabelPreviewLength)
    WINDOWMAIN_CONTROL(Listbox, ListboxCutQ)
    WINDOWMAIN_CONTROL(Label, LabelWidth1)
    WINDOWMAIN_CONTROL(Label, LabelLength1)
    WINDOWMAIN_CONTROL(Label, LabelTemlateName1)
    WINDOWMAIN_CONTROL(Label, LabelTemplateList1)
    WINDOWMAIN_CONTROL(Line, Line1)
    WINDOWMAIN_CONTROL(Canvas, CanvasDeleteAll)
    WINDOWMAIN_CONTROL(Canvas, CanvasCutList)
    WINDOWMAIN_CONTROL(Canvas, SimpleCanvasPreview)
    WINDOWMAIN_CONTROL(PushButton, SimpleSaveScaling)
    WINDOWMAIN_CONTROL(PushButton, AdvancedSaveScaling)
    WINDOWMAIN_CONTROL(Rectangle, RectangleScale1)
    WINDOWMAIN_CONTROL(Rectangle, RectangleScale2)
    WINDOWMAIN_CONTROL(Line, LineVertical)
    WINDOWMAIN_CONTROL(Line, LineVertical1)
    WINDOWMAIN_CONTROL(Canvas, CanvasLogoBanner)
    WINDOWMAIN_CONTROL(Canvas, CanvasFooterBanner)
    WINDOWMAIN_CONTROL(PagePanel, NestPanel)
    WINDOWMAIN_CONTROL(Label, LabelNest)
    WINDOWMAIN_CONTROL(Canvas, CanvasNestButton)
    WINDOWMAIN_CONTROL(Label, LabelUpdate1)
    WINDOWMAIN_CONTROL(Canvas, CanvasCalibrate)
    WINDOWMAIN_CONTROL(Label, LabelUpdate)
    WINDOWMAIN_CONTROL(Canvas, CanvasUpdate)
    WINDOWMAIN_CONTROL(Canvas, CanvasBanner)
    WINDOWMAIN_CONTROL(PopupMenu, PopupMenutype)
    WINDOWMAIN_CONTROL(PopupMenu, PopupMenuYear)
    WINDOWMAIN_CONTROL(PopupMenu, PopupMenuMake)
    WINDOWMAIN_CONTROL(PopupMenu, PopupMenuModelYrBodyStyle)
    WINDOWMAIN_CONTROL(Label, LabelMake)
    WINDOWMAIN_CONTROL(Label, LabelType)
    WINDOWMAIN_CONTROL(Label, LabelYear)
    WINDOWMAIN_CONTROL(Label, LabelModelYrBodyStyle)
    WINDOWMAIN_CONTROL(TextField, FilmLengthTextField)
    WINDOWMAIN_CONTROL(Label, FilmLengthLabel)
    WINDOWMAIN_CONTROL(Label, LabelSelectVehicle)

    // The shared menu bar's items, by name, come from MenuBarItems (NilObjectException without a menu bar).

    // --- Window events (WindowMain.cpp) ---
    void Event_Open() override;
    void Event_Activate() override;
    void Event_Close() override;
    bool Event_KeyDown(const QString& key) override;
    bool Event_MouseDown(int x, int y) override;

    // --- Toolbar, banners and daily timer (WindowMainToolbar.cpp) ---
    void CanvasCutListActivate_Paint(Canvas& c, Graphics& g, const QVector<QRect>& areas);
    bool CanvasCutListActivate_MouseDown(Canvas& c, int x, int y);
    void CanvasCutListActivate_MouseUp(Canvas& c, int x, int y);
    void LabelCutterSelected_Open(Label& l);
    void TimerTemplatePicker_S_Action(Timer& t);
    void CanvasLogoBanner_Paint(Canvas& c, Graphics& g, const QVector<QRect>& areas);
    void CanvasFooterBanner_Paint(Canvas& c, Graphics& g, const QVector<QRect>& areas);
    void NestPanel_Open(PagePanel& p);
    void CanvasNestButton_Paint(Canvas& c, Graphics& g, const QVector<QRect>& areas);
    bool CanvasNestButton_MouseDown(Canvas& c, int x, int y);
    void CanvasNestButton_MouseUp(Canvas& c, int x, int y);
    void CanvasCalibrate_Paint(Canvas& c, Graphics& g, const QVector<QRect>& areas);
    bool CanvasCalibrate_MouseDown(Canvas& c, int x, int y);
    void CanvasCalibrate_MouseUp(Canvas& c, int x, int y);
    void CanvasUpdate_Paint(Canvas& c, Graphics& g, const QVector<QRect>& areas);
    bool CanvasUpdate_MouseDown(Canvas& c, int x, int y);
    void CanvasUpdate_MouseUp(Canvas& c, int x, int y);
    void CanvasBanner_Paint(Canvas& c, Graphics& g, const QVector<QRect>& areas);
    // What the top banner says: "Plotter Selected: " and the selected cutter's DeviceName.
    static QString BannerText();
    // What the footer banner says: the nest's text while nesting is on, else the current template's path.
    static QString FooterText();

    // --- Vehicle selection (WindowMainVehicle.cpp) ---
    void PopupMenutype_Change(PopupMenu& p);
    bool PopupMenutype_MouseDown(PopupMenu& p, int x, int y);
    void PopupMenuYear_Change(PopupMenu& p);
    void PopupMenuYear_LostFocus(PopupMenu& p);
    void PopupMenuMake_Change(PopupMenu& p);
    void PopupMenuModelYrBodyStyle_Change(PopupMenu& p);
    void BuildTypeMenu();
    void PopulateGenerics();
    void SelectVehicle();

    // --- Template list, previews and film length (WindowMainTemplates.cpp) ---
    bool ListboxTemplates_CellBackgroundPaint(Listbox& l, Graphics& g, int row, int column);
    bool ListboxTemplates_CellClick(Listbox& l, int row, int column, int x, int y);
    bool ListboxTemplates_CellTextPaint(Listbox& l, Graphics& g, int row, int column, int x, int y);
    bool ListboxTemplates_CompareRows(Listbox& l, int row1, int row2, int column, int& result);
    // The template list answer as UTF-8 (Module1::getTemplateInfo).
    void RefreshListBoxTemplatesJSON(const QByteArray& templateInfo);
    void FormatTemplateListBoxJSON(Listbox& l, const QString& name, const QString& widths, const QByteArray& json,
                                   int n, int rowHeight);
    void FormatNestListBoxJSON(Listbox& l, const QString& name, const QString& widths, const QString& json, int n,
                               int rowHeight);
    void ShowPreview(const QString& preview);
    void StringToPicture(const QString& preview);
    void FilmLengthTextField_TextChange(TextField& f);
    void FilmLengthTextField_Open(TextField& f);

    // --- One template's cut exchange (WindowMainCut.cpp) ---
    QStringList BuildCutData(const QString& path, const QString& description, const QString& length,
                             const QString& width);
    QString getTemplatePLTRESTNew(const QString& path, const QString& cutRecord);
    bool ParseCutData(const QString& findAnswer);

    // --- Cut list of the Advanced mode (WindowMainCutQueue.cpp) ---
    bool ListboxCutQ_CellBackgroundPaint(Listbox& l, Graphics& g, int row, int column);
    bool ListboxCutQ_CellClick(Listbox& l, int row, int column, int x, int y);
    bool ListboxCutQ_CellTextPaint(Listbox& l, Graphics& g, int row, int column, int x, int y);
    void ListboxCutQ_Open(Listbox& l);
    void CanvasDeleteAll_Paint(Canvas& c, Graphics& g, const QVector<QRect>& areas);
    bool CanvasDeleteAll_MouseDown(Canvas& c, int x, int y);
    void CanvasDeleteAll_MouseUp(Canvas& c, int x, int y);
    void CanvasCutList_Paint(Canvas& c, Graphics& g, const QVector<QRect>& areas);
    bool CanvasCutList_MouseDown(Canvas& c, int x, int y);
    void CanvasCutList_MouseUp(Canvas& c, int x, int y);
    void AddTemplatetoCutQ(int row);
    void CutJobLIst();
    void SetScalePrefixPLT(const QString& path, double length, double width);
    // After every overlap check of the nest: the nest's Cut button shows whether templates overlap.
    static void RefreshCutButton();

    // --- Scale corrections and the Simple/Advanced switch (WindowMainScaling.cpp) ---
    void AdvancedPopupMenuScaleX_Change(PopupMenu& p);
    void AdvancedPopupMenuScaleX_Open(PopupMenu& p);
    void AdvancedPopupMenuScaleY_Change(PopupMenu& p);
    void AdvancedPopupMenuScaleY_Open(PopupMenu& p);
    void AdvancedResetScaling_Action(PushButton& b);
    void AdvancedCanvasPreview_Paint(Canvas& c, Graphics& g, const QVector<QRect>& areas);
    void SimplePopupMenuScaleY_Change(PopupMenu& p);
    void SimplePopupMenuScaleY_Open(PopupMenu& p);
    bool SimplePopupMenuScaleY_MouseDown(PopupMenu& p, int x, int y);
    void SimpleResetScaling_Action(PushButton& b);
    void SimplePopupMenuScaleX_Change(PopupMenu& p);
    void SimplePopupMenuScaleX_Open(PopupMenu& p);
    bool SimplePopupMenuScaleX_MouseDown(PopupMenu& p, int x, int y);
    void SimpleCanvasPreview_Paint(Canvas& c, Graphics& g, const QVector<QRect>& areas);
    void SimpleSaveScaling_Action(PushButton& b);
    void AdvancedSaveScaling_Action(PushButton& b);
    void ClearScaling();
    void ClearScalingMenus();
    void DeleteScale(const QString& path);
    void EnableDisableScaling();
    void EnableScaling();
    bool IsScaled();
    void SaveScale();
    void SetSaveScalingButton(const QString& path);
    void SetScaling(int row, Listbox& l);
    void SetScalingListbox(Listbox& l);
    void ShowAdvancedSimple(const QString& mode);

    // --- Nesting (WindowMainNesting.cpp) ---
    // "off" switches nesting on (the panel built and embedded on first use), anything else off; answers the new
    // state.
    QString ShowNesting(const QString& state);
    bool ClearNesting();
    // Removes the selected templates from the nest, or in edit mode the selected pieces.
    void DeleteSelected();

private:
    WindowMain();
    // --- Vehicle selection's own helpers (WindowMainVehicle.cpp) ---
    // Marks a download of templates for the vehicle chooser while it lives.
    class LoadingTemplates {
    public:
        explicit LoadingTemplates(WindowMain& w);
        ~LoadingTemplates();
        LoadingTemplates(const LoadingTemplates&) = delete;
        LoadingTemplates& operator=(const LoadingTemplates&) = delete;

    private:
        QPointer<WindowMain> window_;
    };
    // True when a chooser popup's Change must not run now, because templates are downloading: a choice made
    // meanwhile is handed to the popup's handler again once the program is idle.
    bool putOffWhileLoading(PopupMenu& p, void (WindowMain::*handler)(PopupMenu&));
    // Empties the template list, the library while the nest panel exists, and the cut list.
    void emptyTemplateLists();
    // Empties the library rows and the panel's list that shows them, while the nest panel exists.
    void emptyLibrary();
    // Repaints both previews and hides the description and preview labels.
    void hideTemplateTakenUp();
    // Fills the template list with a vehicle's template list answer (rows added to those there), sorts it,
    // records the model ID and puts the previews in. False, with no row added, when the answer cannot be read.
    bool listTemplates(const QByteArray& info, const QString& id);
    bool loadingTemplates_ = false;

    // Makes a clicked row's template the current one (selected, described, previewed, named in the footer)
    // unless it is already; listName is what Module1::listboxselected records.
    void takeUpRow(Listbox& l, int row, int pathColumn, int descriptionColumn, int previewColumn,
                   const QString& listName);
    // What the logic reaches of this window (data/WindowMainHost.h); registered while the window lives.
    QImage bitmapForCaching(int w, int h) override;
    double displayDensity() override;
    QString filmLengthText() override;
    void setFilmLengthText(const QString& text) override;
    void refreshCutButton() override;
    void showAdvancedSimple(const QString& leaving) override;

    // --- What the nesting panel reaches of this window (WindowNestHost, WindowMainNesting.cpp) ---
    QString selectedMake() override;
    QString selectedModel() override;
    void footerBannerChanged() override;
    bool nestKeyDown(const QString& key) override;
    void refreshWindow() override;
};
