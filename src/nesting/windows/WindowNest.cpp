// The nesting panel itself: its settings, its building, its own events, what it does for the nest canvas and for
// the main window, and the Clear and Cut buttons.
#include "nesting/windows/WindowNest.h"

#include "data/Module1.h"
#include "dialogs/Pictures.h"
#include "nesting/Nest.h"
#include "platform/widgets/FormDefaults.h"

#include <QPainter>
#include <algorithm>

namespace {

// The whole picture scaled into the button's 30 x 30 square.
void drawButtonFace(Graphics& g, const QImage& picture) {
    if (picture.isNull())
        return;
    g->setRenderHint(QPainter::SmoothPixmapTransform);
    g->drawImage(QRect(0, 0, 30, 30), picture);
}

} // namespace

WindowNest::WindowNest(WindowNestHost* host, QWidget* parent) : ContainerControl(parent), host_(host) {
    setObjectName(QStringLiteral("WindowNest"));
    // Every move of the pointer over the panel repaints the Cut button.
    setMouseTracking(true);
    Layout();
    CreateControls();
    CanvasNest().setHost(this);
    Nesting::Nest::instance().setView(this);
    RaiseOpenEvents();
}

WindowNest::~WindowNest() {
    Nesting::Nest::instance().clearView(this);
    // The canvas goes with the panel, but not before the panel's own members: it must not call back meanwhile.
    if (auto* canvas = dynamic_cast<DragCanvas*>(FindControl(QStringLiteral("CanvasNest"))))
        canvas->setHost(nullptr);
}

void WindowNest::Layout() {
    ApplyProperties(FormDefaults::container({{"Width", 1330},
                                             {"Height", 700},
                                             {"InitialParent", QString()},
                                             {"Left", 0},
                                             {"Top", 0},
                                             {"TabIndex", 0},
                                             {"TabPanelIndex", 0},
                                             {"AllowAutoDeactivate", true},
                                             {"Tooltip", QString()},
                                             {"BackgroundColor", QColor(0xFF, 0xFF, 0xFF)},
                                             {"Transparent", false},
                                             {"HasBackgroundColor", true}}));
    setLocks(Lock::All);
}

void WindowNest::CreateControls() {
    // A control that cannot be built stops the panel's building; the failure goes to whoever asked for the
    // panel.
    _CreateControls0();
}

// ---------------------------------------------------------------------------------------------------------
// The container's own events

void WindowNest::Event_Open() {
    Nesting::Nest& nest = Nesting::Nest::instance();
    nest.panelOpened();
    CanvasNest().mMoved = nest.emptyGroup();
    if (!nest.placed().empty())
        CanvasNest().Invalidate(true);
}

void WindowNest::Event_MouseMove(int, int) {
    CanvasCutNest().Invalidate(true);
}

bool WindowNest::Event_KeyDown(const QString&) {
    return false;
}

void WindowNest::Event_GotFocus() {}

// ---------------------------------------------------------------------------------------------------------
// What the main window asks of the panel

Listbox* WindowNest::ListBoxNest() const {
    return &NestListboxTemplates();
}

void WindowNest::ClearFind() {
    TextField& find = TextFieldFind();
    if (find.Text().isEmpty())
        TextFieldFind_TextChange(find); // no change of text, but the list is filled anew all the same
    else
        find.setText(QString());
}

void WindowNest::NestChanged() {
    CanvasNest().NestChanged();
    RefreshCutButton();
}

void WindowNest::RefreshCutButton() {
    CanvasCutNest().Invalidate(true);
}

// ---------------------------------------------------------------------------------------------------------
// The canvas's host

void WindowNest::scrollBarsChanged(const ScrollBarState& vertical, const ScrollBarState& horizontal) {
    const auto apply = [](ScrollBar& bar, const ScrollBarState& state, qint64& canvasLast, qint64& rulerLast) {
        // A notch of the wheel over the bar itself moves it as far as over the nest.
        bar.setSingleStep(state.lineStep);
        if (state.shown) {
            // A smaller range pulls the value in; the bar's handler then moves the offset by the difference.
            bar.setMaximum(state.maximum);
            bar.setEnabled(true);
            bar.setVisible(true);
            return;
        }
        // The canvas has put the offset back to 0 already: the bar goes back to 0 with it, as the new base of
        // the next difference, so that showing it again never scrolls the nest past its edge.
        canvasLast = 0;
        rulerLast = 0;
        bar.setValue(0);
        bar.setEnabled(false);
        bar.setVisible(false);
    };
    apply(VerticalScrollBar(), vertical, CanvasNest().mVerticalScrollBarLast,
          CanvasRulerWidth().mVerticalScrollBarLast);
    apply(HorizontalScrollBar(), horizontal, CanvasNest().mHorizontalScrollBarLast,
          CanvasRulerLength().mHorizontalScrollBarLast);
}

void WindowNest::footerBannerChanged() {
    if (host_)
        host_->footerBannerChanged();
}

void WindowNest::rulersChanged() {
    CanvasRulerWidth().Invalidate(true);
}

bool WindowNest::keyReachedWindow(const QString& key) {
    return host_ && host_->nestKeyDown(key);
}

void WindowNest::scrollVertically(int pixels) {
    ScrollBar& bar = VerticalScrollBar();
    bar.setValue(int(std::clamp<qint64>(qint64(bar.value()) + pixels, bar.minimum(), bar.maximum())));
}

void WindowNest::scrollBarsReset() {
    // Each bar's handler brings its offset back by the difference.
    HorizontalScrollBar().setValue(0);
    VerticalScrollBar().setValue(0);
    HorizontalScrollBar().update();
    VerticalScrollBar().update();
}

void WindowNest::refreshWindow() {
    NestChanged();
    CanvasRulerWidth().Invalidate(true);
    if (host_)
        host_->refreshWindow();
}

// ---------------------------------------------------------------------------------------------------------
// The Clear and Cut buttons: icon buttons that act on the release, wherever it is

void WindowNest::CanvasCutNest_Paint(Canvas&, Graphics& g, const QVector<QRect>&) {
    drawButtonFace(g, cutButtonColourOverlapped() ? Pictures::Cut_Nest_Red() : Pictures::Cut_Nest_Green());
}

bool WindowNest::CanvasCutNest_MouseDown(Canvas&, int, int) {
    return true;
}

void WindowNest::CanvasCutNest_MouseUp(Canvas&, int, int) {
    cutNest();
}

void WindowNest::CanvasClearCanvas_Paint(Canvas&, Graphics& g, const QVector<QRect>&) {
    drawButtonFace(g, Pictures::delete_cut_list());
}

bool WindowNest::CanvasClearCanvas_MouseDown(Canvas&, int, int) {
    return true;
}

void WindowNest::CanvasClearCanvas_MouseUp(Canvas&, int, int) {
    clearNest();
}

void WindowNest::clearNest() {
    NestCutController(*this).clearNest();
}

Nesting::NestCutResult WindowNest::cutNest() {
    return NestCutController(*this).cutNest();
}

bool WindowNest::cutButtonColourOverlapped() const {
    return NestCutController::cutButtonRed();
}

// ---------------------------------------------------------------------------------------------------------
// What the nest cut reads of the panel

QString WindowNest::filmWidthText() {
    return TextFieldWidth().Text();
}

void WindowNest::SetWinSize() {}
