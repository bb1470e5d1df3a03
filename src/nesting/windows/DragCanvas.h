#pragma once
// The nest canvas ("CanvasNest" of the nesting panel): draws the film and the placed templates and turns the
// mouse into selections and moves. It keeps only the gesture in progress, the last pointer position and its menu
// captions; the nest itself it reaches through Nesting::Nest, and the window around it through DragCanvasHost.
//
// Gesture state: idle (mMoved is the empty group, MouseClick false); pressed (MouseClick true, mLastX/mLastY the
// press); moving (mMoved holds the selection where it stood, the nest holds outline copies with pending moves);
// edit mode (the nest has pieces: drags do nothing, presses inside the first piece pick pieces). The release
// commits the pending moves, re-marks the overlaps and goes back to idle.
//
// Painting only copies the templates' own pictures; the scroll bars are sized on resize and after every change,
// never inside a paint, and the host hears of them only when their range, visibility or the offset changed.
#include "geometry/RefArray.h"
#include "geometry/Template.h"
#include "nesting/windows/Canvasbase.h"

#include <QImage>
#include <functional>
#include <memory>

class TemplateGroup;
namespace Nesting {
class Nest;
}

// What the nest canvas needs of the window around it (the nesting panel inside the main window).
class DragCanvasHost {
public:
    // One scroll bar as the layout needs it. A hidden bar is disabled and its value is 0.
    struct ScrollBarState {
        bool shown = false;
        int maximum = 0;
        bool operator==(const ScrollBarState&) const = default;
    };
    virtual ~DragCanvasHost() = default;
    // The bars changed (called only on a change; the canvas has already moved a hidden bar's offset to 0).
    virtual void scrollBarsChanged(const ScrollBarState& vertical, const ScrollBarState& horizontal) = 0;
    // The footer banner's text (Module1::BottomBannerText) may have changed: repaint the banner.
    virtual void footerBannerChanged() = 0;
    // The width ruler must be repainted (the layout or the offsets changed).
    virtual void rulersChanged() = 0;
};

class DragCanvas : public Canvasbase {
    Q_OBJECT
public:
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

    QImage DropPic;
    bool Editing = false;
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
    bool Selected = false;

    // The rotate modifier is down: Alt, which is the Option key's place on these keyboards (read now, not
    // from the event being handled).
    bool KeyRotate() const;
    // A press is in progress.
    bool mouseClick() const { return MouseClick; }
    // The state the bars were last given.
    DragCanvasHost::ScrollBarState verticalBar() const { return vertical_; }
    DragCanvasHost::ScrollBarState horizontalBar() const { return horizontal_; }

    // Edit mode: picks pieces of the template under edit at a press inside its first piece. Always true.
    bool MouseDownEdit(int x, int y);
    // Puts the banner text of the placed template under (x, y), the top-most, into Module1::BottomBannerText.
    void SetBanner(int x, int y);
    // Selects every placed template that the band between (oX, oY) and (mLastX, mLastY) touches.
    void SetSelected();
    // Steps the zoom by one within 1 to 5 (negative: in); a zoom outside that range is left alone.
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

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // The top-most template of the list containing the canvas point, or null.
    TemplateRef hitAt(const RefArray<TemplateRef>& list, int x, int y, bool skipFirst = false) const;
    // A new array of the placed templates, each put through change (itself when unchanged).
    RefArray<TemplateRef> rebuilt(const std::function<TemplateRef(const TemplateRef&)>& change);
    // A copy with its selection set, drawn (and outlined when selected).
    TemplateRef selectedCopy(const TemplateRef& t, bool selected) const;
    // The selection centre of the placed templates, when any is selected.
    void takeSelectionCentre();
    // Fills the ghost from the selection and puts outline copies in its place (the first step of a gesture).
    void startMoving();
    // After a handler changed the nest: the bars follow, the canvas repaints.
    void changed();

    Nesting::Nest& nest_;
    DragCanvasHost* host_;
    bool KeyRotateOn = false;
    bool MouseClick = false;
    // The press being handled is a contextual click (the right button).
    bool contextualClick_ = false;
    DragCanvasHost::ScrollBarState vertical_, horizontal_;
};
