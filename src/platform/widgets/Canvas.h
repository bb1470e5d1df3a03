#pragma once
// A control that draws what its Paint handler draws and reports the mouse and keyboard: the program's
// icon buttons, previews, banners, rulers and the nest canvas. Events as described in Control.h; a canvas
// class that handles its own events overrides the Event_* methods.
//
// Mouse: MouseDown's result decides whether the press is the canvas's: only then do MouseDrag (pointer moved
// with the button held) and MouseUp follow. MouseMove reports moves with no button held, MouseEnter and
// MouseExit the pointer crossing the canvas's edge. Positions are in canvas pixels.
#include "platform/widgets/Control.h"
#include "platform/widgets/DragItem.h"

#include <QImage>
#include <QVector>
#include <QWidget>

class QMenu;
class QAction;

class Canvas : public QWidget, public Control {
    Q_OBJECT
public:
    explicit Canvas(QWidget* parent = nullptr);

    QObject* object() override { return this; }
    static const ControlProperties& classProperties();
    const ControlProperties& properties() const override { return classProperties(); }

    // A picture drawn behind the Paint handler's drawing.
    QImage Backdrop() const { return backdrop_; }
    void setBackdrop(const QImage& picture);

    // Asks for a repaint at the next opportunity / at once.
    void Invalidate(bool eraseBackground = true);
    void Refresh(bool eraseBackground = true);
    // Inside Paint: whether code asked for this paint (Invalidate, Refresh) since the last one. False for a paint
    // the window system wants (the canvas uncovered, something behind a transparent canvas redrawn), which
    // should show what the canvas showed before.
    bool PaintAsked() const { return paintingAsked_; }
    // Moves the drawn contents and the controls on the canvas by dx, dy.
    void Scroll(int dx, int dy);

    // Drops that carry one of these kinds raise DropObject with every kind the drag carries; others are
    // refused.
    void AcceptPictureDrop() { acceptPicture_ = true, updateAcceptDrops(); }
    void AcceptTextDrop() { acceptText_ = true, updateAcceptDrops(); }
    void AcceptFileDrop() { acceptFile_ = true, updateAcceptDrops(); }

    std::function<void(Canvas&, Graphics& g, const QVector<QRect>& areas)> Paint;
    std::function<bool(Canvas&, int x, int y)> MouseDown;
    std::function<void(Canvas&, int x, int y)> MouseDrag;
    std::function<void(Canvas&, int x, int y)> MouseUp;
    std::function<void(Canvas&, int x, int y)> MouseMove;
    std::function<void(Canvas&)> MouseEnter;
    std::function<void(Canvas&)> MouseExit;
    // Horizontal and vertical wheel amounts in lines, positive for right and down. True: handled.
    std::function<bool(Canvas&, int x, int y, int deltaX, int deltaY)> MouseWheel;
    std::function<void(Canvas&, int x, int y)> DoubleClick;
    // The key as text (see keyText). True: handled.
    std::function<bool(Canvas&, const QString& key)> KeyDown;
    std::function<void(Canvas&, const QString& key)> KeyUp;
    std::function<void(Canvas&, DragItem& item, int action)> DropObject;
    // Fills the context menu for a press at x, y; True shows it.
    std::function<bool(Canvas&, QMenu& base, int x, int y)> ConstructContextualMenu;
    // The item chosen in that menu; True: handled.
    std::function<bool(Canvas&, QAction* hitItem)> ContextualMenuAction;

    virtual void Event_Paint(Graphics& g, const QVector<QRect>& areas);
    virtual bool Event_MouseDown(int x, int y);
    virtual void Event_MouseDrag(int x, int y);
    virtual void Event_MouseUp(int x, int y);
    virtual void Event_MouseMove(int x, int y);
    virtual void Event_MouseEnter();
    virtual void Event_MouseExit();
    virtual bool Event_MouseWheel(int x, int y, int deltaX, int deltaY);
    virtual void Event_DoubleClick(int x, int y);
    virtual bool Event_KeyDown(const QString& key);
    virtual void Event_KeyUp(const QString& key);
    virtual void Event_DropObject(DragItem& item, int action);
    virtual bool Event_ConstructContextualMenu(QMenu& base, int x, int y);
    virtual bool Event_ContextualMenuAction(QAction* hitItem);

protected:
    void transparencyChanged() override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    bool accepts(const QMimeData* data) const;
    void updateAcceptDrops();

    QImage backdrop_;
    bool pressTaken_ = false;
    bool paintAsked_ = false;
    bool paintingAsked_ = false;
    bool allowTabs_ = false;
    bool acceptPicture_ = false, acceptText_ = false, acceptFile_ = false;
};
