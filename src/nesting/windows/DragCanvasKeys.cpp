// The nest canvas's keys: arrow keys nudge the selection, with the rotate key they turn it about its centre; a
// series runs from the first press to the release, with the ghost where it began. Every key goes on to the
// window's own key handler.
#include "nesting/windows/DragCanvas.h"

#include "geometry/TemplateGroup.h"
#include "nesting/Nest.h"

#include <QCursor>
#include <QKeyEvent>
#include <algorithm>
#include <cmath>

namespace {

// Keys that only change what the others mean: pressed alone they are no key for the nest (the rotate key held
// before an arrow opens no series of its own, and letting it go commits nothing).
bool modifierOnly(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

} // namespace

void DragCanvas::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Menu) {
        // The keyboard's menu key opens the context menu at the pointer. Under X11 the window system sends
        // its own context-menu event first, which has opened it already.
        if (!menuKeyHandled_)
            openMenuAt(mapFromGlobal(QCursor::pos()));
        menuKeyHandled_ = false;
        e->accept();
        return;
    }
    if (modifierOnly(e->key())) {
        e->ignore();
        return;
    }
    if (keyUpPending_) {
        // An X server's auto-repeat sends a release and a press of the same key with one time stamp: the
        // series goes on. Any other press comes after a real release, which ends the series first.
        if (e->key() == pendingKey_ && e->timestamp() == pendingTime_) {
            keyUpTimer_->stop();
            keyUpPending_ = false;
        } else {
            finishKeyRelease();
        }
    }
    // An auto-repeated press is one more step of the series the first press opened.
    Canvasbase::keyPressEvent(e);
    if (host_ && host_->keyReachedWindow(keyText(e->key(), e->text())))
        e->accept();
}

void DragCanvas::keyReleaseEvent(QKeyEvent* e) {
    // X11 and Wayland send a release before every auto-repeated press: only the key really let go ends the
    // series. Qt marks most of those releases, but under X11 not the ones whose press it has not read yet, so a
    // release waits a moment for that press before it ends the series.
    if (modifierOnly(e->key()) || e->key() == Qt::Key_Menu || e->isAutoRepeat()) {
        e->ignore();
        return;
    }
    finishKeyRelease();
    keyUpPending_ = true;
    pendingKey_ = e->key();
    pendingTime_ = e->timestamp();
    pendingText_ = keyText(e->key(), e->text());
    keyUpTimer_->start();
}

void DragCanvas::focusOutEvent(QFocusEvent* e) {
    finishKeyRelease();
    Canvasbase::focusOutEvent(e);
}

void DragCanvas::finishKeyRelease() {
    if (!keyUpPending_)
        return;
    keyUpTimer_->stop();
    keyUpPending_ = false;
    Event_KeyUp(pendingText_);
}

bool DragCanvas::Event_KeyDown(const QString& key) {
    if (nest_.editing())
        return false;
    if (!mMoved || mMoved->Templates.empty()) {
        // The first key of a series: the ghost stays where the selection began, outline copies move.
        nest_.setPlaced(ghostSelection());
    }

    if (!KeyRotate()) {
        const RefArray<TemplateRef> candidate = rebuilt([&key](const TemplateRef& t) {
            if (!t->Selected)
                return t;
            TemplateRef moved = t->KeyMove(key);
            moved->Pic = t->Pic; // a copy carries no picture of its own
            return moved;
        });
        // A refused step is dropped: the selection stays at the last accepted place.
        if (nest_.borderCheck(candidate))
            nest_.setPlaced(candidate);
    } else if (const auto group = selectionGroup(); group && nest_.drawingScale() > 0) {
        const double scale = nest_.drawingScale();
        const double x = (double(group->Width) * 0.5 + double(group->Left)) / scale;
        const double y = (double(group->Height) * 0.5 + double(group->Top)) / scale;
        // A centre below one pixel on both axes gives the step no finite angle: the layout stays as it is.
        if (std::max(std::trunc(x), std::trunc(y)) >= 1) {
            const RefArray<TemplateRef> candidate =
                group->KeyRotation(key, qint64(std::trunc(x)), qint64(std::trunc(y)), nest_.placed());
            if (nest_.borderCheck(candidate))
                nest_.setPlaced(candidate);
        }
    }
    changed();
    return false;
}

void DragCanvas::Event_KeyUp(const QString&) {
    if (!KeyRotate()) {
        const RefArray<TemplateRef> committed = selectionCommitted();
        if (nest_.borderCheck(committed))
            nest_.setPlaced(committed);
    }
    mMoved = nest_.emptyGroup();
    nest_.detectOverlap();

    // Templates across the film's top or left edge are marked, and every marked or selected one outlined.
    RefArray<TemplateRef> marked;
    for (const TemplateRef& t : nest_.placed()) {
        TemplateRef now = t;
        // The marked copy has no picture of its own: its outline below is all it shows, as a template being
        // moved shows its outline alone.
        if (t->BoundaryCheck())
            now = t->OverlapTemplate(true);
        if (now->Overlapped || now->Selected)
            now->HasOutline();
        marked.append(now);
    }
    nest_.setPlaced(marked);
    changed();
}
