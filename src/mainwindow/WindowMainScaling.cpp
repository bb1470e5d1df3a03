// Scale corrections of the selected template, the previews they are judged on, and the switch between the
// Simple and the Advanced page.
//
// The window switches its scale popups off when it opens (EnableDisableScaling) and nothing switches them on
// again, so no correction is chosen in the running window: the popups stay empty, the markers and the Save and
// Reset buttons hidden. What the popups, buttons and markers would do is all here, and stored scales still
// travel between the preferences, table Scale and memory.
#include "mainwindow/WindowMain.h"

#include "data/Module1.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "prefs/Preferences.h"
#include "scaling/ScaleStore.h"
#include "templates/ListColumns.h"

#include <QPainter>
#include <cmath>
#include <utility>

namespace {

// The scale steps every scale popup offers, the empty one for no correction in the middle.
const QStringList kScaleSteps = {".50",  ".45",  ".40",  ".35",  ".30",  ".25",  ".20",  ".15",  ".10",  ".05", "",
                                 "-.05", "-.10", "-.15", "-.20", "-.25", "-.30", "-.35", "-.40", "-.45", "-.50"};

const QString kNotFound = QStringLiteral("not found");
const QString kNoSearchPath = QStringLiteral("no search path");

bool advancedMode() {
    return Module1::Advanced != 0;
}

// The controls of the current mode.
PopupMenu& xPopup(WindowMain& w) {
    return advancedMode() ? w.AdvancedPopupMenuScaleX() : w.SimplePopupMenuScaleX();
}
PopupMenu& yPopup(WindowMain& w) {
    return advancedMode() ? w.AdvancedPopupMenuScaleY() : w.SimplePopupMenuScaleY();
}
PushButton& saveButton(WindowMain& w) {
    return advancedMode() ? w.AdvancedSaveScaling() : w.SimpleSaveScaling();
}
PushButton& resetButton(WindowMain& w) {
    return advancedMode() ? w.AdvancedResetScaling() : w.SimpleResetScaling();
}
Rectangle& lowerMarkerArm(WindowMain& w) {
    return advancedMode() ? w.AdvancedRectangleScale3() : w.SimpleRectangleScale3();
}
Rectangle& lowerMarkerFoot(WindowMain& w) {
    return advancedMode() ? w.AdvancedRectangleScale4() : w.SimpleRectangleScale4();
}

void showMarkers(WindowMain& w, bool shown) {
    w.LabelScaling().setVisible(shown);
    w.RectangleScale1().setVisible(shown);
    w.RectangleScale2().setVisible(shown);
    lowerMarkerArm(w).setVisible(shown);
    lowerMarkerFoot(w).setVisible(shown);
}

// The path of the selected row of the list, empty without one.
QString selectedPath(Listbox& l) {
    const int row = l.SelectedRowIndex();
    return row >= 0 ? l.CellValueAt(row, TemplateListColumn::Path) : QString();
}

// Fills a scale popup while naming it in the guard, so that its Change handler ignores the filling.
void fillScalePopup(PopupMenu& p) {
    Module1::buildPointer = p.Name();
    p.AddAllRows(kScaleSteps);
    p.setSelectedRowIndex(-1);
    Module1::buildPointer.clear();
}

enum class Axis { Width, Length };

// A scale popup's new value goes into the scale cell of its axis in the selected row: a template row, or on the
// Advanced page also a queued row (when exactly one of the two lists has a selected row).
void scaleStepChosen(WindowMain& w, PopupMenu& p, Axis axis, bool advancedPage) {
    if (Module1::currentValue.value(VehicleLevel::Model).isEmpty())
        return; // no vehicle chosen
    if (Text::equalsCI(Module1::buildPointer, p.Name()))
        return; // code is resetting this popup
    Listbox& templates = w.ListboxTemplates();
    Listbox& queue = w.ListboxCutQ();
    const int templateRow = templates.SelectedRowIndex();
    const int queueRow = queue.SelectedRowIndex();
    if (templateRow < 0 && queueRow < 0 && Module1::currentPath.isEmpty())
        return;

    Listbox* target = nullptr;
    int row = -1;
    int column = -1;
    if (templateRow >= 0 && (!advancedPage || queueRow < 0)) {
        target = &templates;
        row = templateRow;
        column = axis == Axis::Width ? TemplateListColumn::ScaleX : TemplateListColumn::ScaleY;
    } else if (advancedPage && queueRow >= 0 && templateRow < 0) {
        target = &queue;
        row = queueRow;
        column = axis == Axis::Width ? CutListColumn::ScaleX : CutListColumn::ScaleY;
    }
    QString path = selectedPath(templates);
    if (path.isEmpty() && advancedPage)
        path = selectedPath(queue);
    w.SetSaveScalingButton(path);

    const QString value = p.SelectedRowValue();
    if (target && target->CellValueAt(row, column) != value)
        target->setCellValueAt(row, column, value);
    PopupMenu& x = advancedPage ? w.AdvancedPopupMenuScaleX() : w.SimplePopupMenuScaleX();
    PopupMenu& y = advancedPage ? w.AdvancedPopupMenuScaleY() : w.SimplePopupMenuScaleY();
    if (x.SelectedRowValue().isEmpty() && y.SelectedRowValue().isEmpty())
        w.ClearScaling();
    if (target)
        target->Refresh();
}

// --- Previews ---

// What a preview canvas shows, kept with the canvas: the window system repaints a canvas whenever it likes (a
// transparent one whenever something behind it is redrawn), and such a paint must not lose the picture.
const char* const kShownPreview = "shownPreview";

// The picture waiting in Module1::previewimage is taken by the first paint of a preview canvas and becomes what
// that canvas shows, shrunk to fit and centred. A paint code asked for without a new picture blanks the
// canvas; a paint the window system asked for shows what the canvas showed.
void paintPreview(Canvas& c, Graphics& g) {
    QImage picture;
    if (!Module1::previewimage.isNull()) {
        picture = std::exchange(Module1::previewimage, QImage());
        c.setProperty(kShownPreview, picture);
    } else if (c.PaintAsked()) {
        c.setProperty(kShownPreview, QVariant());
        return;
    } else {
        picture = c.property(kShownPreview).value<QImage>();
    }
    if (picture.isNull())
        return;
    const QSizeF own = picture.deviceIndependentSize();
    const double factor = std::min({g.Width() / own.width(), g.Height() / own.height(), 1.0});
    const int w = static_cast<int>(std::floor(own.width() * factor));
    const int h = static_cast<int>(std::floor(own.height() * factor));
    g->setRenderHint(QPainter::SmoothPixmapTransform);
    g->drawImage(QRect(static_cast<int>(std::floor((g.Width() - w) * 0.5)),
                       static_cast<int>(std::floor((g.Height() - h) * 0.5)), w, h),
                 picture);
}

} // namespace

// --- Scale popups ---

void WindowMain::AdvancedPopupMenuScaleX_Open(PopupMenu& p) {
    fillScalePopup(p);
}
void WindowMain::AdvancedPopupMenuScaleY_Open(PopupMenu& p) {
    fillScalePopup(p);
}
void WindowMain::SimplePopupMenuScaleY_Open(PopupMenu& p) {
    fillScalePopup(p);
}
void WindowMain::SimplePopupMenuScaleX_Open(PopupMenu& p) {
    fillScalePopup(p);
}

void WindowMain::AdvancedPopupMenuScaleX_Change(PopupMenu& p) {
    scaleStepChosen(*this, p, Axis::Width, true);
}
void WindowMain::AdvancedPopupMenuScaleY_Change(PopupMenu& p) {
    scaleStepChosen(*this, p, Axis::Length, true);
}
void WindowMain::SimplePopupMenuScaleY_Change(PopupMenu& p) {
    scaleStepChosen(*this, p, Axis::Length, false);
}
void WindowMain::SimplePopupMenuScaleX_Change(PopupMenu& p) {
    scaleStepChosen(*this, p, Axis::Width, false);
}

bool WindowMain::SimplePopupMenuScaleY_MouseDown(PopupMenu&, int, int) {
    return false; // the list opens as usual
}
bool WindowMain::SimplePopupMenuScaleX_MouseDown(PopupMenu&, int, int) {
    return false;
}

// --- Save and Reset buttons ---

void WindowMain::SimpleSaveScaling_Action(PushButton&) {
    SaveScale();
    ListboxTemplates().Refresh();
}

void WindowMain::AdvancedSaveScaling_Action(PushButton&) {
    SaveScale();
    ListboxTemplates().Refresh();
}

void WindowMain::SimpleResetScaling_Action(PushButton&) {
    if (ListboxTemplates().SelectedRowIndex() < 0)
        return;
    DeleteScale(selectedPath(ListboxTemplates()));
    ClearScaling();
    ListboxTemplates().Refresh();
}

void WindowMain::AdvancedResetScaling_Action(PushButton&) {
    QString path;
    if (ListboxTemplates().SelectedRowIndex() >= 0)
        path = selectedPath(ListboxTemplates());
    else if (ListboxCutQ().SelectedRowIndex() >= 0)
        path = selectedPath(ListboxCutQ());
    else
        return;
    DeleteScale(path);
    AdvancedResetScaling().setVisible(false);
    if (!AdvancedPopupMenuScaleX().SelectedRowValue().isEmpty() ||
        !AdvancedPopupMenuScaleY().SelectedRowValue().isEmpty())
        AdvancedSaveScaling().setVisible(true);
    if (ListboxCutQ().SelectedRowIndex() < 0)
        ClearScaling();
}

// --- Saving and deleting ---

void WindowMain::SaveScale() {
    Listbox& templates = ListboxTemplates();
    QString path = selectedPath(templates);
    if (templates.SelectedRowIndex() < 0)
        path = selectedPath(ListboxCutQ());
    if (path.isEmpty())
        return; // no template: nothing to store, and nothing to delete
    const QString x = xPopup(*this).SelectedRowValue();
    const QString y = yPopup(*this).SelectedRowValue();
    if (Scaling::rememberScale(path, x, y) == Scaling::SaveStep::Forget)
        DeleteScale(path);
    const bool stored = Module1::PathLookup(path, QStringLiteral("search"), QString(), QString()).front() != kNotFound;
    for (int row = 0; row < templates.RowCount(); ++row) {
        if (Text::equalsCI(templates.CellValueAt(row, TemplateListColumn::Path), path)) {
            templates.setCellValueAt(row, TemplateListColumn::ScaleX, x);
            templates.setCellValueAt(row, TemplateListColumn::ScaleY, y);
        }
    }
    if (!x.isEmpty() || !y.isEmpty())
        Module1::UPD_DB_Scale(path, x, y);
    Module1::UTL_WritePrefs();
    SimpleSaveScaling().setVisible(false);
    AdvancedSaveScaling().setVisible(false);
    resetButton(*this).setVisible(stored);
    templates.Refresh();
}

void WindowMain::DeleteScale(const QString& path) {
    if (path.isEmpty())
        return; // names no template; as a prefix it would match every stored scale
    const Result<int> removed = Scaling::deleteScaleRows(path);
    if (!removed)
        Ui::MsgBox(removed.error());
    const int removedRows = removed ? *removed : 0;
    const bool forgotten = Scaling::forgetScale(path);
    if (forgotten) {
        // Without the guard: each popup's Change handling empties its cell of the selected row.
        xPopup(*this).setSelectedRowIndex(-1);
        yPopup(*this).setSelectedRowIndex(-1);
        saveButton(*this).setVisible(false);
        resetButton(*this).setVisible(false);
    }
    // The preferences follow the table whenever it changed, so the next start finds what the table holds.
    if (forgotten || removedRows > 0)
        Module1::UTL_WritePrefs();
    Listbox& queue = ListboxCutQ();
    if (queue.SelectedRowIndex() >= 0) {
        for (int row = 0; row < queue.RowCount(); ++row) {
            if (Text::equalsCI(queue.CellValueAt(row, CutListColumn::Path), path)) {
                queue.setCellValueAt(row, CutListColumn::ScaleY, QString());
                queue.setCellValueAt(row, CutListColumn::ScaleX, QString());
            }
        }
    }
    Listbox& templates = ListboxTemplates();
    for (int row = 0; row < templates.RowCount(); ++row) {
        if (Text::equalsCI(templates.CellValueAt(row, TemplateListColumn::Path), path)) {
            templates.setCellValueAt(row, TemplateListColumn::ScaleY, QString());
            templates.setCellValueAt(row, TemplateListColumn::ScaleX, QString());
        }
    }
    templates.Refresh();
    if (advancedMode())
        queue.Refresh();
}

// --- Markers and scaled state ---

void WindowMain::ClearScaling() {
    if (ListboxTemplates().SelectedRowIndex() < 0 && ListboxCutQ().SelectedRowIndex() < 0)
        return;
    showMarkers(*this, false);
    PopupMenu& x = xPopup(*this);
    PopupMenu& y = yPopup(*this);
    // A popup on its empty row counts as selected and is reset too.
    if (x.SelectedRowIndex() >= 0 || y.SelectedRowIndex() >= 0) {
        Module1::buildPointer = x.Name();
        x.setSelectedRowIndex(-1);
        Module1::buildPointer = y.Name();
        y.setSelectedRowIndex(-1);
        if (advancedMode())
            ListboxCutQ().Refresh();
    }
    Module1::buildPointer.clear();
}

void WindowMain::EnableScaling() {
    showMarkers(*this, true);
    const QString path = selectedPath(advancedMode() ? ListboxCutQ() : ListboxTemplates());
    const QString first = Module1::PathLookup(path, QStringLiteral("search"), QString(), QString()).front();
    if (first != kNotFound && first != kNoSearchPath)
        resetButton(*this).setVisible(true);
}

bool WindowMain::IsScaled() {
    Listbox& templates = ListboxTemplates();
    Listbox& queue = ListboxCutQ();
    if (const int row = templates.SelectedRowIndex(); row >= 0) {
        if (!templates.CellValueAt(row, TemplateListColumn::ScaleY).isEmpty() ||
            !templates.CellValueAt(row, TemplateListColumn::ScaleX).isEmpty())
            return true;
    } else if (const int row = queue.SelectedRowIndex(); row >= 0) {
        if (!queue.CellValueAt(row, CutListColumn::ScaleY).isEmpty() ||
            !queue.CellValueAt(row, CutListColumn::ScaleX).isEmpty())
            return true;
    }
    return !xPopup(*this).SelectedRowValue().isEmpty() || !yPopup(*this).SelectedRowValue().isEmpty();
}

void WindowMain::EnableDisableScaling() {
    for (QWidget* c : std::initializer_list<QWidget*>{&AdvancedLabelPreviewLength(), &AdvancedLabelPreviewWidth(),
                                                      &AdvancedPopupMenuScaleX(), &AdvancedPopupMenuScaleY(),
                                                      &SimpleLabelPreviewLength(), &SimpleLabelPreviewWidth(),
                                                      &SimplePopupMenuScaleX(), &SimplePopupMenuScaleY()})
        c->setVisible(false);
    for (PopupMenu* p :
         {&AdvancedPopupMenuScaleX(), &AdvancedPopupMenuScaleY(), &SimplePopupMenuScaleX(), &SimplePopupMenuScaleY()})
        p->setEnabled(false);
}

// Kept for their callers; the window keeps no scale state of its own to bring in line here.
void WindowMain::ClearScalingMenus() {}
void WindowMain::SetSaveScalingButton(const QString&) {}
void WindowMain::SetScaling(int, Listbox&) {}
void WindowMain::SetScalingListbox(Listbox&) {}

// --- Mode switch and previews ---

void WindowMain::ShowAdvancedSimple(const QString& mode) {
    Listbox& templates = ListboxTemplates();
    Listbox& queue = ListboxCutQ();
    // The word names the mode being left.
    if (!Text::equalsCI(mode, QStringLiteral("Advanced"))) {
        Module1::Advanced = 1;
        Module1::setting = QStringLiteral("Advanced");
        Listbox* source = templates.SelectedRowIndex() >= 0 ? &templates
                          : queue.SelectedRowIndex() >= 0   ? &queue
                                                            : nullptr;
        SimpleAdvancedPagePanel().setSelectedPanelIndex(1);
        if (source) {
            AdvancedCanvasPreview().Invalidate();
            ShowPreview(source->CellValueAt(source->SelectedRowIndex(), TemplateListColumn::Preview));
        }
        if (AdvancedPopupMenuScaleX().SelectedRowValue().isEmpty() &&
            AdvancedPopupMenuScaleY().SelectedRowValue().isEmpty())
            ClearScaling();
        // The Cut cell adds to the cut list in the Advanced mode: its heading shows only in the Simple mode.
        LabelCut().setVisible(false);
        if (source) {
            source->Refresh();
        } else {
            templates.Refresh();
            queue.Refresh();
        }
        return;
    }
    Module1::Advanced = 0;
    Module1::setting = QStringLiteral("Simple");
    SimpleAdvancedPagePanel().setSelectedPanelIndex(0);
    if (const int row = templates.SelectedRowIndex(); row >= 0) {
        SimpleCanvasPreview().Invalidate();
        AdvancedCanvasPreview().Invalidate();
        ShowPreview(templates.CellValueAt(row, TemplateListColumn::Preview));
    }
    if (SimplePopupMenuScaleX().SelectedRowValue().isEmpty() && SimplePopupMenuScaleY().SelectedRowValue().isEmpty())
        ClearScaling();
    LabelCut().setVisible(true);
    templates.Refresh();
}

void WindowMain::SimpleCanvasPreview_Paint(Canvas& c, Graphics& g, const QVector<QRect>&) {
    paintPreview(c, g);
}

void WindowMain::AdvancedCanvasPreview_Paint(Canvas& c, Graphics& g, const QVector<QRect>&) {
    paintPreview(c, g);
}
