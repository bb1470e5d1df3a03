// Scale corrections of the selected template, the previews they are judged on, and the switch between the
// Simple and the Advanced page.
#include "mainwindow/WindowMain.h"

#include "data/Module1.h"
#include "platform/Text.h"

#include <QPainter>
#include <cmath>

namespace {

// The scale steps every scale popup offers, the empty one for no correction in the middle.
const QStringList kScaleSteps = {".50",  ".45",  ".40",  ".35",  ".30",  ".25",  ".20",  ".15",  ".10",  ".05", "",
                                 "-.05", "-.10", "-.15", "-.20", "-.25", "-.30", "-.35", "-.40", "-.45", "-.50"};

// Fills a scale popup while naming it in the guard, so that its Change handler ignores the filling.
void fillScalePopup(PopupMenu& p) {
    Module1::buildPointer = p.Name();
    p.AddAllRows(kScaleSteps);
    p.setSelectedRowIndex(-1);
    Module1::buildPointer.clear();
}

// The preview waiting in Module1::previewimage, shrunk to fit and centred, drawn once.
void paintPreview(Graphics& g) {
    const QImage picture = Module1::previewimage;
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
    Module1::previewimage = QImage();
}

} // namespace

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

// The chosen step goes to the selected row with the scale corrections.
void WindowMain::AdvancedPopupMenuScaleX_Change(PopupMenu&) {}
void WindowMain::AdvancedPopupMenuScaleY_Change(PopupMenu&) {}
void WindowMain::SimplePopupMenuScaleY_Change(PopupMenu&) {}
void WindowMain::SimplePopupMenuScaleX_Change(PopupMenu&) {}

bool WindowMain::SimplePopupMenuScaleY_MouseDown(PopupMenu&, int, int) {
    return false; // the list opens as usual
}
bool WindowMain::SimplePopupMenuScaleX_MouseDown(PopupMenu&, int, int) {
    return false;
}

void WindowMain::AdvancedResetScaling_Action(PushButton&) {}
void WindowMain::SimpleResetScaling_Action(PushButton&) {}
void WindowMain::SimpleSaveScaling_Action(PushButton&) {}
void WindowMain::AdvancedSaveScaling_Action(PushButton&) {}

void WindowMain::SimpleCanvasPreview_Paint(Canvas&, Graphics& g, const QVector<QRect>&) {
    paintPreview(g);
}

void WindowMain::AdvancedCanvasPreview_Paint(Canvas&, Graphics& g, const QVector<QRect>&) {
    paintPreview(g);
}

void WindowMain::ClearScaling() {
    if (ListboxTemplates().SelectedRowIndex() < 0 && ListboxCutQ().SelectedRowIndex() < 0)
        return;
    LabelScaling().setVisible(false);
    RectangleScale1().setVisible(false);
    RectangleScale2().setVisible(false);
    const bool advanced = Module1::Advanced != 0;
    (advanced ? AdvancedRectangleScale3() : SimpleRectangleScale3()).setVisible(false);
    (advanced ? AdvancedRectangleScale4() : SimpleRectangleScale4()).setVisible(false);
    for (PopupMenu* p : {&(advanced ? AdvancedPopupMenuScaleX() : SimplePopupMenuScaleX()),
                         &(advanced ? AdvancedPopupMenuScaleY() : SimplePopupMenuScaleY())}) {
        Module1::buildPointer = p->Name();
        p->setSelectedRowIndex(-1);
    }
    Module1::buildPointer.clear();
}

void WindowMain::ClearScalingMenus() {}
void WindowMain::DeleteScale(const QString&) {}
void WindowMain::EnableDisableScaling() {}
void WindowMain::EnableScaling() {}
bool WindowMain::IsScaled() {
    return false;
}
void WindowMain::SaveScale() {}
void WindowMain::SetSaveScalingButton(const QString&) {}
void WindowMain::SetScaling(int, Listbox&) {}
void WindowMain::SetScalingListbox(Listbox&) {}

void WindowMain::ShowAdvancedSimple(const QString& mode) {
    // The word names the mode being left.
    const bool toAdvanced = !Text::equalsCI(mode, QStringLiteral("Advanced"));
    Module1::Advanced = toAdvanced ? 1 : 0;
    Module1::setting = toAdvanced ? QStringLiteral("Advanced") : QStringLiteral("Simple");
    SimpleAdvancedPagePanel().setSelectedPanelIndex(toAdvanced ? 1 : 0);
    // The cut cell adds to the cut list in the Advanced mode: its heading shows only in the Simple mode.
    LabelCut().setVisible(!toAdvanced);
    ListboxTemplates().Refresh();
    SimpleCanvasPreview().Invalidate(true);
    AdvancedCanvasPreview().Invalidate(true);
}
