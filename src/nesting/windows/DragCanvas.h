#pragma once
// The nest canvas ("CanvasNest" of the nesting panel): draws the film and the placed templates and turns the
// mouse into selections and moves. It keeps only the gesture in progress, the last pointer position and its menu
// captions; the nest itself it reaches through Nesting::Nest, and the window around it through DragCanvasHost.
//
// Gesture state: idle (mMoved is the empty group, MouseClick false); pressed (MouseClick true, mLastX/mLastY the
// press); moving (mMoved holds the selection where it stood, the nest holds outline copies with pending moves);
// edit mode (the nest has pieces: drags, keys and the wheel do nothing, presses inside the first piece pick
// pieces). The release commits the pending moves, re-marks the overlaps and goes back to idle. A key series
// (arrow keys nudge, with the rotate key they turn) and the wheel with the button held (turns about the pointer)
// fill mMoved the same way; the key's release ends its series.
//
// One file per concern: DragCanvas.cpp (object, painting, scroll bars, press, drag and release),
// DragCanvasKeys.cpp, DragCanvasWheel.cpp, DragCanvasMenu.cpp, DragCanvasDrop.cpp, DragCanvasRings.cpp.
//
// Painting only copies the templates' own pictures; the scroll bars are sized on resize and after every change,
// never inside a paint, and the host hears of them only when their range, visibility or the offset changed.
#include "geometry/RefArray.h"
#include "geometry/Template.h"
#include "nesting/windows/Canvasbase.h"

#include <QImage>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class TemplateGroup;
namespace Nesting {
class Nest;
}

// What the nest canvas needs of the window around it (the nesting panel inside the main window). What the nest's
// own operations need of the windows (the resets of an emptied nest) goes through Nesting::NestView instead.
class DragCanvasHost {
public:
    // One scroll bar as the layout needs it. A hidden bar is disabled and its value is 0. lineStep is the
    // bar's single step, a fraction of the view, so that a wheel notch moves as far as in any other view.
    struct ScrollBarState {
        bool shown = false;
        int maximum = 0;
        int lineStep = 1;
        bool operator==(const ScrollBarState&) const = default;
    };
    virtual ~DragCanvasHost() = default;
    // The bars changed (called only on a change; the canvas has already moved a hidden bar's offset to 0).
    virtual void scrollBarsChanged(const ScrollBarState& vertical, const ScrollBarState& horizontal) = 0;
    // The footer banner's text (Module1::BottomBannerText) may have changed: repaint the banner.
    virtual void footerBannerChanged() = 0;
    // The width ruler must be repainted (the layout or the offsets changed).
    virtual void rulersChanged() = 0;
    // Every key the canvas gets goes on to the window's own key handler (Delete and Backspace delete the
    // selection there); the canvas claims none. True: the window handled it, and the key goes no further.
    virtual bool keyReachedWindow(const QString& key) = 0;
    // The wheel over the nest: move the vertical bar's value by this many pixels (the bar keeps it within its
    // range; its value-change handler moves the vertical offset and the width ruler with it). Called only while
    // the bar is shown.
    virtual void scrollVertically(int pixels) = 0;
};

class DragCanvas : public Canvasbase {
    Q_OBJECT
public:
    // How long a key's release waits for an auto-repeat's press of the same time stamp.
    static constexpr int kRepeatGraceMs = 30;
    // The host may be null (no panel around the canvas: nothing else is told).
    explicit DragCanvas(Nesting::Nest& nest, DragCanvasHost* host = nullptr, QWidget* parent = nullptr);

    static const ControlProperties& classProperties();
    const ControlProperties& properties() const override { return classProperties(); }
    // The window around the canvas (not owned; null: none).
    void setHost(DragCanvasHost* host) { host_ = host; }

    // Context-menu captions.
    const QString CMClear = QStringLiteral("Clear All");
    const QString CMDelete = QStringLiteral("Delete Selected");
    const QString CMEdit = QStringLiteral("Edit Template");

    // Laid over the whole nest when set; the release clears it.
    QImage FocusPic;
    // The last pointer position a mouse event handled, canvas pixels.
    qint64 mLastX = 0;
    qint64 mLastY = 0;
    // The ghost of the gesture in progress; the empty group when idle, null until the panel opened the nest.
    std::shared_ptr<TemplateGroup> mMoved;
    // The centre of the selection in canvas pixels, without the scroll offsets.
    qint64 oX = 0;
    qint64 oY = 0;

    // The rotate modifier is down: Alt, which is the Option key's place on these keyboards (read now, not
    // from the event being handled).
    bool KeyRotate() const;
    // A press is in progress.
    bool mouseClick() const { return MouseClick; }
    // A key's release waits briefly for the press an X server's auto-repeat sends with it (Qt does not always
    // see the pair); until then the series stays open.
    bool keyReleasePending() const { return keyUpPending_; }
    // The state the bars were last given.
    DragCanvasHost::ScrollBarState verticalBar() const { return vertical_; }
    DragCanvasHost::ScrollBarState horizontalBar() const { return horizontal_; }

    // Edit mode: picks pieces of the template under edit at a press inside its first piece. Always true.
    bool MouseDownEdit(int x, int y);
    // Focus pictures, laid over the nest by the next paint: a red ring on the selection centre as shown
    // (SetFocusPic), a black ellipse around the selected templates (DrawRing; x and y are not used). Each
    // leaves FocusPic as it was when there is nothing to draw or the picture would have no pixels.
    void SetFocusPic(const std::shared_ptr<TemplateGroup>& group);
    void DrawRing(int x, int y);
    // How far the pointer turned about the group's centre between the last position and (x, y): the
    // difference of the cosines of the two distance ratios, by quadrant; 0 where a ratio has no finite value.
    double ReturnDelta(const std::shared_ptr<TemplateGroup>& group, int x, int y) const;
    // Puts the banner text of the placed template under (x, y), the top-most, into Module1::BottomBannerText.
    void SetBanner(int x, int y);
    // Selects every placed template that the band between (oX, oY) and (mLastX, mLastY) touches.
    void SetSelected();
    // Steps the zoom by one within 1 to 5 (negative: in); a zoom outside that range is left alone. The bars
    // follow the new zoom and the canvas repaints.
    void AdjustZoom(int delta);
    // Sizes the scroll bars to the layout, the film and the canvas; tells the host and repaints only on a change.
    void AdjustScrollbars();
    // After a change of the nest from outside (the panel, the main window): the bars follow and the canvas
    // repaints.
    void NestChanged();

    void Event_Open() override;
    void Event_Paint(Graphics& g, const QVector<QRect>& areas) override;
    bool Event_MouseDown(int x, int y) override;
    void Event_MouseDrag(int x, int y) override;
    void Event_MouseUp(int x, int y) override;
    void Event_MouseMove(int x, int y) override;
    void Event_MouseEnter() override;
    // Arrow keys nudge the selection by 15 units (60 with Shift) or, with the rotate key, turn it about its
    // centre; the first key of a series puts the ghost in place. Never claims the key.
    bool Event_KeyDown(const QString& key) override;
    // Ends the series: commits the nudged places (unless the rotate key is down), re-marks the overlaps.
    void Event_KeyUp(const QString& key) override;
    // Without a press (or with the rotate key) the wheel scrolls the vertical bar, deltaY notches of the
    // desktop's wheel step each; with the button held it turns the selection about the pointer by deltaY.
    // False only in edit mode.
    bool Event_MouseWheel(int x, int y, int deltaX, int deltaY) override;
    // How far one notch of the wheel scrolls the nest: the desktop's wheel lines times the vertical bar's step.
    int wheelStep() const;
    // A library row dropped: its templates placed at the drop point, the only selected ones.
    void Event_DropObject(DragItem& item, int action) override;
    bool Event_ConstructContextualMenu(QMenu& base, int x, int y) override;
    bool Event_ContextualMenuAction(QAction* hitItem) override;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    // The top-most template of the list containing the canvas point, or null.
    TemplateRef hitAt(const RefArray<TemplateRef>& list, int x, int y, bool skipFirst = false) const;
    // A new array of the placed templates, each put through change (itself when unchanged).
    RefArray<TemplateRef> rebuilt(const std::function<TemplateRef(const TemplateRef&)>& change);
    // A copy with its selection set, drawn (and outlined when selected).
    TemplateRef selectedCopy(const TemplateRef& t, bool selected) const;
    // The placed templates with the selected ones' pending moves applied, redrawn with their outlines.
    RefArray<TemplateRef> selectionCommitted();
    // The group of the selected placed templates (their common box); null when none is selected.
    std::shared_ptr<TemplateGroup> selectionGroup() const;
    // The selection centre of the placed templates, when any is selected.
    void takeSelectionCentre();
    // Fills the ghost from the selection and answers the placed templates with outline copies in its place (the
    // first step of a gesture); the caller decides whether they replace the nest.
    RefArray<TemplateRef> ghostSelection();
    // The first drag step: the ghost, its copies placed when the film's limits allow.
    void startMoving();
    // The wheel: whole notches turn the selection, pixels scroll the vertical bar; which, the branch decides.
    bool wheel(int x, int y, int notches, qint64 pixels);
    // The wheel turns the selection now rather than scrolling (the button held without the rotate key).
    bool wheelTurns() const;
    // One step of the wheel with the button held, about the plotter point centre.
    void wheelRotation(const CutPoint& centre, int deltaY, int px, int py);
    // The context menu's commands.
    void editTemplateAt(const std::optional<CutPoint>& point);
    void deleteSelectedAt(const std::optional<CutPoint>& point);
    void clearAll();
    // Opens the context menu at a canvas point as a contextual click there would.
    void openMenuAt(const QPoint& at);
    // Runs the release that was waiting for a repeat's press now.
    void finishKeyRelease();
    // After a handler changed the nest: the bars follow, the canvas repaints.
    void changed();

    Nesting::Nest& nest_;
    DragCanvasHost* host_;
    bool KeyRotateOn = false;
    bool MouseClick = false;
    // The press being handled is a contextual click (the right button).
    bool contextualClick_ = false;
    DragCanvasHost::ScrollBarState vertical_, horizontal_;
    // The plotter point the open context menu was built for; its command acts there.
    std::optional<CutPoint> menuPoint_;
    // What the wheel turned that has not acted yet (touchpads send fractions of a notch): eighths of a degree
    // for turning the selection; pixels times 120 for scrolling.
    int turnRemainder_ = 0;
    qint64 scrollRemainder_ = 0;
    // The Menu key opened the menu through the window system already; its key press opens no second one.
    bool menuKeyHandled_ = false;
    // The release waiting for a possible auto-repeat press: its key, its time and its text.
    bool keyUpPending_ = false;
    int pendingKey_ = 0;
    quint64 pendingTime_ = 0;
    QString pendingText_;
    QTimer* keyUpTimer_ = nullptr;
};
