#pragma once
// The nesting panel: one container the main window embeds over itself the first time nesting is switched on and
// keeps for the rest of the run. It owns its eighteen controls, built from its form (WindowNestForm.cpp): the
// library list with its filter field, the film-width field, the hidden zoom slider and field, the width and
// length rulers, the two scroll bars, the nest canvas and the Clear and Cut buttons. It holds no data of its own:
// the nest is Nesting::Nest's, the gesture in progress the canvas's. Every handler receives its control first and
// reaches the other controls through the accessors, which look them up by name on each call.
//
// The files by concern:
//   WindowNest.cpp          building, the container's own events, the canvas's host, the Clear and Cut buttons
//   WindowNestForm.cpp      the form, controls 1 to 18 in creation order
//   WindowNestRulers.cpp    the scroll bars and the rulers
//   WindowNestLibrary.cpp   the library list: its cells, placing by double-click, the row drag, the filter
//   WindowNestFilm.cpp      the film-width field and the zoom slider and field
//   WindowNestPictures.cpp  the drag picture of a library row and the picture scaler
#include "nesting/Nest.h"
#include "nesting/windows/Canvasbase.h"
#include "nesting/windows/DragCanvas.h"
#include "nesting/windows/NestCutController.h"
#include "platform/widgets/Canvas.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/Listbox.h"
#include "platform/widgets/Window.h"

#include <QImage>
#include <QVector>
#include <vector>

class DragItem;

// What the panel needs of the main window around it (not owned; the panel works without one). The film-length
// field the panel reaches through the nest (Nest::filmLengthText), which reaches the main window's.
class WindowNestHost {
public:
    virtual ~WindowNestHost() = default;
    // The selected make and model, as the main window's popups show them.
    virtual QString selectedMake() = 0;
    virtual QString selectedModel() = 0;
    // The footer banner's text (Module1::BottomBannerText) may have changed.
    virtual void footerBannerChanged() = 0;
    // A key that reached the nest: the main window's keys (Delete and Backspace delete the selection).
    virtual bool nestKeyDown(const QString& key) = 0;
    // Redraws the whole main window.
    virtual void refreshWindow() = 0;
};

// An accessor named after its control, of the control's class.
#define WINDOWNEST_CONTROL(Kind, Name)                                                                                 \
    Kind& Name() const {                                                                                               \
        return ControlNamed<Kind>(QStringLiteral(#Name));                                                              \
    }

class WindowNest : public ContainerControl,
                   private DragCanvasHost,
                   private Nesting::NestView,
                   private Nesting::NestCutPanel {
    Q_OBJECT
public:
    // Builds the panel (its settings, its form) and raises the controls' and its own Open events.
    explicit WindowNest(WindowNestHost* host = nullptr, QWidget* parent = nullptr);
    ~WindowNest() override;

    // --- Building (WindowNest.cpp, WindowNestForm.cpp) ---
    void Layout();
    void CreateControls();
    void _CreateControls0();

    // --- Controls, in creation order ---
    WINDOWNEST_CONTROL(ScrollBar, VerticalScrollBar)
    WINDOWNEST_CONTROL(Canvasbase, CanvasRulerLength)
    WINDOWNEST_CONTROL(Canvasbase, CanvasRulerWidth)
    WINDOWNEST_CONTROL(ScrollBar, HorizontalScrollBar)
    WINDOWNEST_CONTROL(Listbox, NestListboxTemplates)
    WINDOWNEST_CONTROL(Label, NestLabelTemplateName)
    WINDOWNEST_CONTROL(Slider, ZoomSlider)
    WINDOWNEST_CONTROL(TextField, TextFieldZoom)
    WINDOWNEST_CONTROL(TextField, TextFieldWidth)
    WINDOWNEST_CONTROL(Label, NestLabelFilmWidth)
    WINDOWNEST_CONTROL(DragCanvas, CanvasNest)
    WINDOWNEST_CONTROL(Canvas, CanvasCutNest)
    WINDOWNEST_CONTROL(Canvas, CanvasClearCanvas)
    WINDOWNEST_CONTROL(TextField, TextFieldFind)
    WINDOWNEST_CONTROL(Label, NestLabelLength)
    WINDOWNEST_CONTROL(Label, NestLabelPreview)
    WINDOWNEST_CONTROL(Label, NestLabelWidth)
    WINDOWNEST_CONTROL(Label, NestLabelFilter)

    // The window around the panel (not owned; null: none), which clears it before it goes.
    void setHost(WindowNestHost* host) { host_ = host; }

    // --- What the main window asks of the panel ---
    // The library list.
    Listbox* ListBoxNest() const;
    // Empties the filter field, which lists the whole library again.
    void ClearFind();
    // After the nest changed from outside the canvas: the bars follow and the canvas repaints.
    void NestChanged();
    // Repaints the Cut button.
    void RefreshCutButton();

    // --- Scroll bars and rulers (WindowNestRulers.cpp) ---
    void VerticalScrollBar_ValueChanged(ScrollBar& bar);
    bool VerticalScrollBar_MouseWheel(ScrollBar& bar, int x, int y, int deltaX, int deltaY);
    void CanvasRulerLength_Paint(Canvasbase& ruler, Graphics& g, const QVector<QRect>& areas);
    bool CanvasRulerLength_MouseDown(Canvasbase& ruler, int x, int y);
    void CanvasRulerWidth_Paint(Canvasbase& ruler, Graphics& g, const QVector<QRect>& areas);
    void CanvasRulerWidth_MouseDrag(Canvasbase& ruler, int x, int y);
    bool CanvasRulerWidth_MouseWheel(Canvasbase& ruler, int x, int y, int deltaX, int deltaY);
    bool CanvasRulerWidth_MouseDown(Canvasbase& ruler, int x, int y);
    void HorizontalScrollBar_ValueChanged(ScrollBar& bar);

    // --- The library list (WindowNestLibrary.cpp) ---
    bool NestListboxTemplates_CellBackgroundPaint(Listbox& l, Graphics& g, int row, int column);
    bool NestListboxTemplates_CellClick(Listbox& l, int row, int column, int x, int y);
    bool NestListboxTemplates_CellTextPaint(Listbox& l, Graphics& g, int row, int column, int x, int y);
    void NestListboxTemplates_DoubleClick(Listbox& l);
    bool NestListboxTemplates_DragRow(Listbox& l, DragItem& item, int row);
    void NestListboxTemplates_Change(Listbox& l);
    bool NestListboxTemplates_CompareRows(Listbox& l, int row1, int row2, int column, int& result);
    void NestListboxTemplates_Open(Listbox& l);
    void TextFieldFind_TextChange(TextField& f);
    // What a template placed from a library row is called: the selected make and model and the row's
    // description, joined by blanks.
    QString TemplateDescription(const QString& libraryDescription) const;

    // --- Film width and zoom (WindowNestFilm.cpp) ---
    void ZoomSlider_ValueChanged(Slider& s);
    void TextFieldZoom_TextChange(TextField& f);
    void TextFieldWidth_TextChange(TextField& f);
    void TextFieldWidth_Open(TextField& f);

    // --- The Clear and Cut buttons (WindowNest.cpp) ---
    void CanvasCutNest_Paint(Canvas& c, Graphics& g, const QVector<QRect>& areas);
    bool CanvasCutNest_MouseDown(Canvas& c, int x, int y);
    void CanvasCutNest_MouseUp(Canvas& c, int x, int y);
    void CanvasClearCanvas_Paint(Canvas& c, Graphics& g, const QVector<QRect>& areas);
    bool CanvasClearCanvas_MouseDown(Canvas& c, int x, int y);
    void CanvasClearCanvas_MouseUp(Canvas& c, int x, int y);
    // What the buttons do: Clear empties the nest and resets the view; Cut cuts the whole nest as one job.
    void clearNest();
    Nesting::NestCutResult cutNest();
    // Whether the Cut button shows the nest as overlapping (red).
    bool cutButtonColourOverlapped() const;

    // --- The container's own events (WindowNest.cpp) ---
    void Event_Open() override;
    void Event_MouseMove(int x, int y) override;
    bool Event_KeyDown(const QString& key) override;
    void Event_GotFocus() override;

    // --- Pictures (WindowNestPictures.cpp) ---
    // The drag picture of a library row: its templates drawn at the nest's drawing scale; null for a row without
    // plotter data. scale is not read.
    QImage PopulateDragPicture(Listbox& l, int row, int scale) const;
    // A picture resampled to width x height, every pixel the mean of four source samples, opaque; null for a
    // null picture or a size of 0.
    static QImage ScalePicture(const QImage& picture, int width, int height);
    void SetWinSize();

private:
    // The canvas's host (DragCanvasHost).
    void scrollBarsChanged(const ScrollBarState& vertical, const ScrollBarState& horizontal) override;
    void rulersChanged() override;
    bool keyReachedWindow(const QString& key) override;
    void scrollVertically(int pixels) override;
    // The nest's view (Nesting::NestView); footerBannerChanged serves the canvas too.
    void scrollBarsReset() override;
    void footerBannerChanged() override;
    void refreshWindow() override;
    // What the nest cut reads of the panel (Nesting::NestCutPanel).
    QString filmWidthText() override;

    WindowNestHost* host_;
};

// The marks of the width ruler for one paint: the rows of the usable-width band and every mark, in drawing order.
struct RulerMark {
    int at;     // the row (width ruler) or column (length ruler), in ruler pixels
    int length; // from the ruler's edge next to the nest
    bool operator==(const RulerMark&) const = default;
};
struct RulerMarks {
    int bandEnd = -1; // the band covers 0 to bandEnd; -1: no band
    std::vector<RulerMark> marks;
};
// The width ruler of a film `inches` wide (whole inches) at `pixelsPerUnit` (zoom / drawing scale), in a ruler
// `size` pixels across and `extent` pixels along; marks outside the picture are left out.
RulerMarks WidthRulerMarks(qint64 widthBoundary, int inches, double pixelsPerUnit, int size, int extent);
// The length ruler of a film `lengthBoundary` units long at `pixelsPerUnit`, the same way.
RulerMarks LengthRulerMarks(double lengthBoundary, double pixelsPerUnit, int size, int extent);
