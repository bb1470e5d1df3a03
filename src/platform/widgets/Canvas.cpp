/*
 * Turns Qt's paint, mouse, keyboard, menu and drop events into calls of the Event_* methods, whose
 * defaults forward to the bound handlers. For presses, key presses, the wheel and the context
 * menu, the handler's result decides whether the Qt event is used up or goes on to the parent
 * widget. pressTaken_ carries the answer to a press over to the moves and the release after it,
 * and paintAsked_ carries a repaint request over to the next paint. DragItem converts text,
 * picture and file to and from MIME data at the two ends of a drag.
 */
#include "platform/widgets/Canvas.h"

#include "platform/Busy.h"
#include "platform/Seams.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPaintEvent>
#include <QUrl>
#include <QWheelEvent>
#include <memory>
#include <utility>

// ---------------------------------------------------------------------------------------------------------
// DragItem

QMimeData* DragItem::toMimeData() const {
    // The caller owns the result: Drag gives it to the QDrag, or frees it itself once the seam
    // returns. An empty kind is left out, so that accepts() on the receiving canvas does not count
    // it.
    auto* data = new QMimeData;
    if (!Text.isEmpty())
        data->setText(Text);
    if (!Picture.isNull())
        data->setImageData(Picture);
    if (!FolderItem.isEmpty())
        data->setUrls({QUrl::fromLocalFile(FolderItem)});
    return data;
}

DragItem DragItem::fromMimeData(const QMimeData& data, QPoint dropPoint) {
    DragItem item;
    if (data.hasText())
        item.Text = data.text();
    if (data.hasImage())
        item.Picture = qvariant_cast<QImage>(data.imageData());
    // Only the first local file is kept. Web addresses alone also pass accepts() for a file drop
    // but set no FolderItem, so a handler has to check it.
    for (const QUrl& url : data.urls())
        if (url.isLocalFile()) {
            item.FolderItem = url.toLocalFile();
            break;
        }
    item.DropLeft = dropPoint.x();
    item.DropTop = dropPoint.y();
    return item;
}

void DragItem::Drag() {
    if (!source_)
        return;
    if (const auto& seam = Seams::active().drag) {
        const std::unique_ptr<QMimeData> data(toMimeData());
        Busy::Wait wait;
        seam(source_, *data, DragPicture);
        return;
    }
    // Not deleted here: Qt disposes of the QDrag after the drag, and the QDrag owns its MIME data.
    auto* drag = new QDrag(source_);
    drag->setMimeData(toMimeData());
    if (!DragPicture.isNull())
        drag->setPixmap(QPixmap::fromImage(DragPicture));
    // exec returns when the drag is over, and the wait has to last until then.
    Busy::Wait wait;
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

// ---------------------------------------------------------------------------------------------------------
// Canvas

Canvas::Canvas(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt reports moves only while a button is held, and MouseMove would never be
    // raised.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
    setAllowFocus(false);
    // A new QWidget does not fill its background, so the fill is set once here and not only when
    // Transparent changes.
    transparencyChanged();
}

// Leaves paintAsked_ alone: a paint caused by a new backdrop alone has PaintAsked() false.
void Canvas::setBackdrop(const QImage& picture) {
    backdrop_ = picture;
    update();
}

void Canvas::Invalidate(bool) {
    paintAsked_ = true;
    update();
}

// The flag is set first because repaint() runs paintEvent before it returns. On a hidden canvas
// nothing is painted, and the flag stays set for the next paint.
void Canvas::Refresh(bool) {
    paintAsked_ = true;
    repaint();
}

void Canvas::Scroll(int dx, int dy) {
    scroll(dx, dy);
}

void Canvas::transparencyChanged() {
    // An opaque canvas clears to its window's background before painting; a transparent one lets what
    // lies behind it show.
    setAutoFillBackground(!Transparent());
}

const ControlProperties& Canvas::classProperties() {
    static const ControlProperties table = [] {
        ControlProperties t = Control::classProperties();
        t.add<Canvas>("AllowTabs", [](Canvas& c, const QVariant& v) { c.allowTabs_ = v.toBool(); });
        t.add<Canvas>("Backdrop", [](Canvas& c, const QVariant& v) { c.setBackdrop(v.value<QImage>()); });
        return t;
    }();
    return table;
}

void Canvas::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    if (!backdrop_.isNull())
        p.drawImage(0, 0, backdrop_);
    Graphics g(p, width(), height());
    QVector<QRect> areas;
    for (const QRect& r : e->region())
        areas << r;
    // The request is cleared before the handler runs, so an Invalidate from inside Paint counts
    // for the following paint and is not lost.
    paintingAsked_ = std::exchange(paintAsked_, false);
    Event_Paint(g, areas);
    paintingAsked_ = false;
}

void Canvas::mousePressEvent(QMouseEvent* e) {
    if (focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    const QPoint p = e->position().toPoint();
    // No button is singled out: a second button pressed during a drag asks the handler again, and
    // its answer replaces the first.
    pressTaken_ = Event_MouseDown(p.x(), p.y());
    if (pressTaken_)
        e->accept();
    else
        e->ignore();
}

void Canvas::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (e->buttons() == Qt::NoButton) {
        Event_MouseMove(p.x(), p.y());
    } else if (pressTaken_) {
        Event_MouseDrag(p.x(), p.y());
    } else {
        e->ignore();
    }
}

void Canvas::mouseReleaseEvent(QMouseEvent* e) {
    if (!pressTaken_) {
        e->ignore();
        return;
    }
    // Cleared before the handler, so that events arriving while MouseUp runs a loop of its own (a
    // message box) do not count as part of this press. With two buttons held, the first release
    // ends the press.
    pressTaken_ = false;
    const QPoint p = e->position().toPoint();
    Event_MouseUp(p.x(), p.y());
}

// Qt sends press, release, double click, release. With both presses taken, the handlers see
// MouseDown, MouseUp, MouseDown, DoubleClick, MouseUp. DoubleClick is raised even when MouseDown
// refused the press.
void Canvas::mouseDoubleClickEvent(QMouseEvent* e) {
    // The second press of a double click is a press as well.
    mousePressEvent(e);
    const QPoint p = e->position().toPoint();
    Event_DoubleClick(p.x(), p.y());
}

void Canvas::enterEvent(QEnterEvent*) {
    Event_MouseEnter();
}

void Canvas::leaveEvent(QEvent*) {
    Event_MouseExit();
}

void Canvas::wheelEvent(QWheelEvent* e) {
    const QPoint p = e->position().toPoint();
    const QPoint lines = wheelLines(e);
    if (Event_MouseWheel(p.x(), p.y(), lines.x(), lines.y()))
        e->accept();
    else
        e->ignore();
}

void Canvas::keyPressEvent(QKeyEvent* e) {
    if (!Event_KeyDown(keyText(e->key(), e->text())))
        e->ignore();
}

void Canvas::keyReleaseEvent(QKeyEvent* e) {
    // A held key can send repeated releases; KeyUp is meant for the real one. KeyDown does repeat.
    if (e->isAutoRepeat())
        return;
    Event_KeyUp(keyText(e->key(), e->text()));
}

bool Canvas::focusNextPrevChild(bool next) {
    // With AllowTabs the Tab key is input for the canvas, not a move to the next control.
    if (allowTabs_ && hasFocus()) {
        // Shift+Tab comes here too and gives the same character, and the key is used up whatever
        // the handler answers. The hasFocus() test matters because a child widget passes its own
        // Tab up to its parent.
        Event_KeyDown(QString(QChar(9)));
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void Canvas::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    if (!Event_ConstructContextualMenu(menu, e->pos().x(), e->pos().y()) || menu.isEmpty()) {
        e->ignore();
        return;
    }
    QAction* hit = nullptr;
    {
        Busy::Wait wait;
        const auto& run = Seams::active().popupMenu;
        hit = run ? run(menu, e->globalPos()) : menu.exec(e->globalPos());
    }
    // Runs after the wait has ended but while the menu still lives, since the menu owns the
    // actions made through it. A dismissed menu gives null and raises nothing.
    if (hit)
        Event_ContextualMenuAction(hit);
}

bool Canvas::accepts(const QMimeData* data) const {
    return data && ((acceptPicture_ && data->hasImage()) || (acceptText_ && data->hasText()) ||
                    (acceptFile_ && data->hasUrls()));
}

void Canvas::updateAcceptDrops() {
    setAcceptDrops(acceptPicture_ || acceptText_ || acceptFile_);
}

void Canvas::dragEnterEvent(QDragEnterEvent* e) {
    if (accepts(e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void Canvas::dragMoveEvent(QDragMoveEvent* e) {
    if (accepts(e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void Canvas::dropEvent(QDropEvent* e) {
    if (!accepts(e->mimeData())) {
        e->ignore();
        return;
    }
    // An accepted drop hands over everything the drag carries: a canvas that takes picture drops still reads
    // the drag's text (the nesting canvas names the dropped templates from it).
    DragItem item = DragItem::fromMimeData(*e->mimeData(), e->position().toPoint());
    e->acceptProposedAction();
    // Accepting the proposed action first makes it the event's drop action, which is read here: 1
    // for a move, 0 for anything else. The item lives only for this call.
    Event_DropObject(item, e->dropAction() == Qt::MoveAction ? 1 : 0);
}

// The default event methods call the bound handlers.
void Canvas::Event_Paint(Graphics& g, const QVector<QRect>& areas) {
    if (Paint)
        Paint(*this, g, areas);
}
// Without a handler the answer is false, so the press goes to the parent and neither MouseDrag nor
// MouseUp follows.
bool Canvas::Event_MouseDown(int x, int y) {
    return MouseDown && MouseDown(*this, x, y);
}
void Canvas::Event_MouseDrag(int x, int y) {
    if (MouseDrag)
        MouseDrag(*this, x, y);
}
void Canvas::Event_MouseUp(int x, int y) {
    if (MouseUp)
        MouseUp(*this, x, y);
}
void Canvas::Event_MouseMove(int x, int y) {
    if (MouseMove)
        MouseMove(*this, x, y);
}
void Canvas::Event_MouseEnter() {
    if (MouseEnter)
        MouseEnter(*this);
}
void Canvas::Event_MouseExit() {
    if (MouseExit)
        MouseExit(*this);
}
bool Canvas::Event_MouseWheel(int x, int y, int dx, int dy) {
    return MouseWheel && MouseWheel(*this, x, y, dx, dy);
}
void Canvas::Event_DoubleClick(int x, int y) {
    if (DoubleClick)
        DoubleClick(*this, x, y);
}
bool Canvas::Event_KeyDown(const QString& key) {
    return KeyDown && KeyDown(*this, key);
}
void Canvas::Event_KeyUp(const QString& key) {
    if (KeyUp)
        KeyUp(*this, key);
}
void Canvas::Event_DropObject(DragItem& item, int action) {
    if (DropObject)
        DropObject(*this, item, action);
}
bool Canvas::Event_ConstructContextualMenu(QMenu& base, int x, int y) {
    return ConstructContextualMenu && ConstructContextualMenu(*this, base, x, y);
}
bool Canvas::Event_ContextualMenuAction(QAction* hit) {
    return ContextualMenuAction && ContextualMenuAction(*this, hit);
}
