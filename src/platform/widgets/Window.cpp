#include "platform/widgets/Window.h"
#include "platform/widgets/EarlyFonts.h"

#include "platform/Busy.h"
#include "platform/Exceptions.h"
#include "platform/Ui.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/PagePanel.h"

#include <QApplication>
#include <QCursor>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPalette>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <algorithm>

namespace {
const QString kIdleClose = QStringLiteral("Close");
// The frame around a window that draws its own title bar.
constexpr int kFrame = 1;
const QColor kFrameColour(0x8C, 0x8C, 0x8C);

// v + add without passing the largest size a widget may have.
int grown(int v, int add) {
    return v >= QWIDGETSIZE_MAX - add ? QWIDGETSIZE_MAX : v + add;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// FormHost

FormHost::~FormHost() = default;

void FormHost::AddControl(const QString& name, Control* control) {
    if (!control)
        throw NilObjectException(QStringLiteral("no control to add as %1").arg(name));
    if (QThread::currentThread() != qApp->thread())
        throw ThreadAccessingUIException(QStringLiteral("controls can only be added on the main thread"));
    if (byName_.contains(name))
        throw InvalidArgumentException(QStringLiteral("a control named %1 exists already").arg(name));
    control->object()->setObjectName(name);
    if (QWidget* w = control->widget()) {
        Control::reparent(w, surface());
    } else {
        control->object()->setParent(surface());
    }
    controls_.push_back(control);
    byName_.insert(name, control);
}

Control* FormHost::FindControl(const QString& name) const {
    return byName_.value(name, nullptr);
}

Control* FormHost::requireControl(const QString& name) const {
    Control* c = FindControl(name);
    if (!c)
        throw NilObjectException(QStringLiteral("no control named %1").arg(name));
    return c;
}

void FormHost::throwMismatch(const QString& name, Control* c) {
    throw TypeMismatchException(QStringLiteral("%1 is a %2").arg(name, c->ClassName()));
}

void FormHost::RaiseOpenEvents() {
    orderTabs();
    // A handler may add controls; only those made by the form get their Open here.
    const std::vector<Control*> controls = controls_;
    for (Control* c : controls)
        c->Event_Open();
    Event_Open();
}

void FormHost::orderTabs() {
    // Per parent, by TabIndex; the stable sort keeps creation order among equal numbers.
    std::vector<Control*> focusable;
    for (Control* c : controls_)
        if (c->widget())
            focusable.push_back(c);
    std::stable_sort(focusable.begin(), focusable.end(), [](Control* a, Control* b) {
        if (a->widget()->parentWidget() != b->widget()->parentWidget())
            return a->widget()->parentWidget() < b->widget()->parentWidget();
        return a->TabIndex() < b->TabIndex();
    });
    for (size_t i = 1; i < focusable.size(); ++i)
        if (focusable[i - 1]->widget()->parentWidget() == focusable[i]->widget()->parentWidget())
            QWidget::setTabOrder(focusable[i - 1]->widget(), focusable[i]->widget());
}

int FormHost::MouseX() const {
    return const_cast<FormHost*>(this)->surface()->mapFromGlobal(QCursor::pos()).x();
}

int FormHost::MouseY() const {
    return const_cast<FormHost*>(this)->surface()->mapFromGlobal(QCursor::pos()).y();
}

bool FormHost::Event_MouseDown(int, int) {
    return false;
}
void FormHost::Event_MouseDrag(int, int) {}
void FormHost::Event_MouseUp(int, int) {}
void FormHost::Event_MouseMove(int, int) {}
bool FormHost::Event_KeyDown(const QString&) {
    return false;
}

bool FormHost::handleHostEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint p = surface()->mapFromGlobal(me->globalPosition().toPoint());
        mouseTaken_ = Event_MouseDown(p.x(), p.y());
        return mouseTaken_;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint p = surface()->mapFromGlobal(me->globalPosition().toPoint());
        if (me->buttons() == Qt::NoButton)
            Event_MouseMove(p.x(), p.y());
        else if (mouseTaken_)
            Event_MouseDrag(p.x(), p.y());
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint p = surface()->mapFromGlobal(me->globalPosition().toPoint());
        if (!mouseTaken_)
            return false;
        mouseTaken_ = false;
        Event_MouseUp(p.x(), p.y());
        return true;
    }
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(event);
        return Event_KeyDown(keyText(ke->key(), ke->text()));
    }
    case QEvent::FocusIn:
        Event_GotFocus();
        return false;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Window

// The content area: the window's background colour, then the window's own drawing, then the controls.
class WindowSurface : public QWidget {
public:
    explicit WindowSurface(Window* window) : QWidget(window), window_(window) {}

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        // The picture is stretched over the whole area, its proportions not kept.
        if (!window_->Backdrop().isNull())
            p.drawImage(QRect(0, 0, width(), height()), window_->Backdrop());
        Graphics g(p, width(), height());
        QVector<QRect> areas;
        for (const QRect& r : e->region())
            areas << r;
        window_->Event_Paint(g, areas);
    }

private:
    Window* window_;
};

// The title bar a window draws itself when the window manager would add buttons its form leaves out: the title
// centred, the form's buttons at the right (minimise, zoom, close), and a drag on it moves the window.
class WindowTitleBar : public QWidget {
public:
    explicit WindowTitleBar(Window* window) : QWidget(window), window_(window) {
        setObjectName(QStringLiteral("titleBar"));
        setMouseTracking(true);
        setFixedHeight(std::max(kButton + 8, fontMetrics().height() + 8));
    }

    QRect buttonBounds(Window::TitleButton which) const {
        const std::vector<Window::TitleButton> buttons = window_->TitleButtons();
        int right = width() - kMargin;
        for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
            const QRect r(right - kButton, (height() - kButton) / 2, kButton, kButton);
            if (*it == which)
                return r;
            right -= kButton + kSpacing;
        }
        return {};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xE8, 0xE8, 0xE8));
        p.setPen(QColor(0xC4, 0xC4, 0xC4));
        p.drawLine(0, height() - 1, width(), height() - 1);
        // The title centred over the whole bar, kept clear of the buttons on both sides.
        const std::vector<Window::TitleButton> buttons = window_->TitleButtons();
        const int reserved = kMargin + int(buttons.size()) * (kButton + kSpacing);
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(QColor(0x33, 0x33, 0x33));
        const QRect text = rect().adjusted(reserved, 0, -reserved, 0);
        p.drawText(text, Qt::AlignCenter,
                   QFontMetrics(bold).elidedText(window_->windowTitle(), Qt::ElideRight, std::max(0, text.width())));
        p.setRenderHint(QPainter::Antialiasing);
        for (Window::TitleButton b : buttons) {
            const QRect r = buttonBounds(b);
            if (b == pressed_ || (pressed_ == kNone && b == hovered_))
                p.fillRect(r, QColor(0xCC, 0xCC, 0xCC));
            p.setPen(QPen(QColor(0x33, 0x33, 0x33), 1.5));
            const QRectF g = QRectF(r).adjusted(4.5, 4.5, -4.5, -4.5);
            switch (b) {
            case Window::TitleButton::Minimize:
                p.drawLine(g.bottomLeft(), g.bottomRight());
                break;
            case Window::TitleButton::Maximize:
                p.drawRect(g);
                break;
            case Window::TitleButton::Close:
                p.drawLine(g.topLeft(), g.bottomRight());
                p.drawLine(g.topRight(), g.bottomLeft());
                break;
            }
        }
    }

    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton)
            return;
        pressed_ = buttonAt(e->position().toPoint());
        if (pressed_ != kNone) {
            update();
            return;
        }
        // The window manager moves the window when it can; elsewhere (no window system) the bar moves it.
        QWindow* handle = window_->windowHandle();
        dragging_ = !(handle && handle->startSystemMove());
        dragFrom_ = e->globalPosition().toPoint() - window_->pos();
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        if (dragging_) {
            window_->move(e->globalPosition().toPoint() - dragFrom_);
            return;
        }
        const Window::TitleButton over = buttonAt(e->position().toPoint());
        if (over != hovered_) {
            hovered_ = over;
            update();
        }
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        dragging_ = false;
        const Window::TitleButton pressed = pressed_;
        pressed_ = kNone;
        update();
        if (pressed != kNone && buttonAt(e->position().toPoint()) == pressed)
            press(pressed);
    }

    void mouseDoubleClickEvent(QMouseEvent* e) override {
        const std::vector<Window::TitleButton> buttons = window_->TitleButtons();
        if (buttonAt(e->position().toPoint()) == kNone &&
            std::find(buttons.begin(), buttons.end(), Window::TitleButton::Maximize) != buttons.end())
            press(Window::TitleButton::Maximize);
    }

    void leaveEvent(QEvent*) override {
        hovered_ = kNone;
        update();
    }

private:
    static constexpr int kButton = 16;
    static constexpr int kSpacing = 4;
    static constexpr int kMargin = 6;
    static constexpr auto kNone = static_cast<Window::TitleButton>(-1);

    Window::TitleButton buttonAt(const QPoint& p) const {
        for (Window::TitleButton b : window_->TitleButtons())
            if (buttonBounds(b).contains(p))
                return b;
        return kNone;
    }

    void press(Window::TitleButton b) {
        switch (b) {
        case Window::TitleButton::Minimize:
            window_->showMinimized();
            break;
        case Window::TitleButton::Maximize:
            if (window_->isMaximized())
                window_->showNormal();
            else
                window_->showMaximized();
            break;
        case Window::TitleButton::Close:
            // A close request like the window manager's: the window may refuse it or put it off.
            window_->Close();
            break;
        }
    }

    Window* window_;
    Window::TitleButton pressed_ = kNone;
    Window::TitleButton hovered_ = kNone;
    bool dragging_ = false;
    QPoint dragFrom_;
};

Window::Window(QWidget* parent) : QDialog(parent), content_(new WindowSurface(this)) {
    // A window measures its captions as it is built: in the faces the application set up.
    EarlyFonts::finish();
    content_->setObjectName(QStringLiteral("content"));
    content_->setMouseTracking(true);
    setMouseTracking(true);
    setSizeGripEnabled(false);
    applyFlags();
    layoutContent();
}

Window::~Window() = default;

int Window::menuBarHeight() const {
    return menuBar_ && !menuBar_->isHidden() ? menuBar_->sizeHint().height() : 0;
}

WindowTitleBar* Window::ownTitleBar() const {
    return titleBar_ && !titleBar_->isHidden() ? titleBar_ : nullptr;
}

QMargins Window::chrome() const {
    const WindowTitleBar* bar = ownTitleBar();
    const int frame = bar ? kFrame : 0;
    return {frame, frame + (bar ? bar->height() : 0) + menuBarHeight(), frame, frame};
}

QSize Window::withChrome(QSize content) const {
    const QMargins c = chrome();
    return {grown(content.width(), c.left() + c.right()), grown(content.height(), c.top() + c.bottom())};
}

void Window::applySizeLimits() {
    setMinimumSize(withChrome(minimumContent_));
    setMaximumSize(withChrome(maximumContent_));
}

int Window::Width() const {
    return content_->width();
}
int Window::Height() const {
    return content_->height();
}

void Window::setWidth(int width) {
    resize(withChrome(QSize(width, Height())));
    layoutContent();
}

void Window::setHeight(int height) {
    resize(withChrome(QSize(Width(), height)));
    layoutContent();
}

void Window::layoutContent() {
    const QMargins c = chrome();
    const int inner = std::max(0, width() - c.left() - c.right());
    int top = c.left(); // the frame, as wide on every side
    if (WindowTitleBar* bar = ownTitleBar()) {
        bar->setGeometry(c.left(), top, inner, bar->height());
        top += bar->height();
    }
    const int mb = menuBarHeight();
    if (menuBar_)
        menuBar_->setGeometry(c.left(), top, inner, mb);
    const QSize before = content_->size();
    content_->setGeometry(c.left(), c.top(), inner, std::max(0, height() - c.top() - c.bottom()));
    // A window that is not shown gets no resize events; its controls follow its size all the same.
    if (content_->size() != before)
        Control::relayoutChildren(content_);
}

void Window::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    layoutContent();
}

void Window::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    if (!DrawsOwnTitleBar())
        return;
    QPainter p(this);
    p.setPen(kFrameColour);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void Window::setMenuBar(QMenuBar* bar) {
    const QSize content = content_->size();
    menuBar_ = bar;
    if (bar) {
        bar->setParent(this);
        bar->show();
    }
    applySizeLimits();
    resize(withChrome(content));
    layoutContent();
}

std::vector<Window::TitleButton> Window::TitleButtons() const {
    std::vector<TitleButton> buttons;
    if (minimizeButton_)
        buttons.push_back(TitleButton::Minimize);
    if (maximizeButton_)
        buttons.push_back(TitleButton::Maximize);
    if (closeButton_)
        buttons.push_back(TitleButton::Close);
    return buttons;
}

bool Window::DrawsOwnTitleBar() const {
    // A window of fixed size gets no zoom button from the window manager: leaving it out needs no bar of its own.
    return !closeButton_ || !minimizeButton_ || (resizeable_ && !maximizeButton_);
}

QRect Window::TitleButtonBounds(TitleButton button) const {
    const WindowTitleBar* bar = ownTitleBar();
    return bar ? bar->buttonBounds(button).translated(bar->pos()) : QRect();
}

bool Window::isDialogType() const {
    // Movable modal, modal dialog and sheet windows close on Escape as a dialog does.
    return type_ == 1 || type_ == 2 || type_ == 8;
}

void Window::applyFlags() {
    const bool own = DrawsOwnTitleBar();
    Qt::WindowFlags f = isDialogType() ? Qt::Dialog : Qt::Window;
    if (own) {
        // The button hints only become Motif hints, which a window manager may overrule; without its frame the
        // window shows the buttons of its own title bar, and those alone. (Qt drops the frameless hint when
        // button hints come with it.)
        f |= Qt::FramelessWindowHint;
    } else {
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
        if (closeButton_)
            f |= Qt::WindowCloseButtonHint;
        if (minimizeButton_)
            f |= Qt::WindowMinimizeButtonHint;
        if (maximizeButton_)
            f |= Qt::WindowMaximizeButtonHint;
    }
    const QSize content = content_->size();
    const QMargins before = chrome();
    if (own && !titleBar_)
        titleBar_ = new WindowTitleBar(this);
    if (titleBar_)
        titleBar_->setVisible(own);
    setSizeGripEnabled(own && resizeable_);
    const bool visible = isVisible();
    setWindowFlags(f);
    if (chrome() != before) {
        // The content area keeps its size; the window grows or shrinks around it.
        applySizeLimits();
        resize(withChrome(content));
    }
    layoutContent();
    if (titleBar_)
        titleBar_->update();
    if (visible)
        show();
}

const WindowProperties& Window::classProperties() {
    static const WindowProperties table = [] {
        WindowProperties t;
        t.add<Window>("Title", [](Window& w, const QVariant& v) { w.setWindowTitle(v.toString()); });
        t.add<Window>("Width", [](Window& w, const QVariant& v) { w.setWidth(v.toInt()); });
        t.add<Window>("Height", [](Window& w, const QVariant& v) { w.setHeight(v.toInt()); });
        // Limits of the content area: the window's own limits add what lies around it, now and when that changes.
        const std::pair<const char*, void (*)(Window&, int)> limits[] = {
            {"MinimumWidth", [](Window& w, int v) { w.minimumContent_.setWidth(std::max(0, v)); }},
            {"MinimumHeight", [](Window& w, int v) { w.minimumContent_.setHeight(std::max(0, v)); }},
            {"MaximumWidth", [](Window& w, int v) { w.maximumContent_.setWidth(std::clamp(v, 0, QWIDGETSIZE_MAX)); }},
            {"MaximumHeight",
             [](Window& w, int v) { w.maximumContent_.setHeight(std::clamp(v, 0, QWIDGETSIZE_MAX)); }}};
        for (const auto& [name, set] : limits)
            t.add<Window>(QString::fromLatin1(name), [set = set](Window& w, const QVariant& v) {
                set(w, v.toInt());
                w.applySizeLimits();
            });
        t.add<Window>("Type", [](Window& w, const QVariant& v) {
            w.type_ = v.toInt();
            w.applyFlags();
        });
        const std::pair<const char*, bool Window::*> buttons[] = {{"HasCloseButton", &Window::closeButton_},
                                                                  {"HasMinimizeButton", &Window::minimizeButton_},
                                                                  {"HasMaximizeButton", &Window::maximizeButton_}};
        for (const auto& [name, member] : buttons)
            t.add<Window>(QString::fromLatin1(name), [member = member](Window& w, const QVariant& v) {
                w.*member = v.toBool();
                w.applyFlags();
            });
        t.add<Window>("Resizeable", [](Window& w, const QVariant& v) {
            w.resizeable_ = v.toBool();
            w.applyFlags();
        });
        t.add<Window>("DefaultLocation", [](Window& w, const QVariant& v) { w.defaultLocation_ = v.toInt(); });
        t.add<Window>("HasBackgroundColor",
                      [](Window& w, const QVariant& v) { w.content_->setAutoFillBackground(v.toBool()); });
        t.add<Window>("BackgroundColor", [](Window& w, const QVariant& v) {
            QPalette p = w.content_->palette();
            p.setColor(QPalette::Window, v.value<QColor>());
            w.content_->setPalette(p);
        });
        t.add<Window>("Backdrop", [](Window& w, const QVariant& v) { w.setBackdrop(v.value<QImage>()); });
        // A window's form marks it visible; it appears when it is shown.
        t.add<Window>("Visible", [](Window&, const QVariant&) {});
        return t;
    }();
    return table;
}

QString Window::describe() const {
    return QString::fromLatin1(metaObject()->className());
}

void Window::SetProperty(const QString& name, const QVariant& value) {
    classProperties().apply(*this, name, value, [this] { return describe(); });
    stored_.remember(name, value);
}

void Window::ApplyProperties(const PropertyList& values) {
    classProperties().check(values, [this] { return describe(); });
    for (const auto& [name, value] : values)
        SetProperty(name, value);
}

QVariant Window::StoredProperty(const QString& name) const {
    return stored_.value(name);
}

void Window::showEvent(QShowEvent* e) {
    if (!resizeable_)
        setFixedSize(size());
    if (!placed_) {
        placed_ = true;
        if (defaultLocation_ == 2 || defaultLocation_ == 1) {
            if (QScreen* s = QGuiApplication::primaryScreen())
                move(s->availableGeometry().center() - rect().center());
        }
    }
    QDialog::showEvent(e);
}

void Window::Show() {
    show();
    raise();
    activateWindow();
}

int Window::ShowModal() {
    return Ui::runModal(*this);
}

void Window::Close() {
    close();
}

void Window::setBackdrop(const QImage& picture) {
    backdrop_ = picture;
    content_->update();
}

void Window::Invalidate(bool) {
    content_->update();
}

void Window::Refresh(bool) {
    content_->repaint();
}

void Window::ClearFocus() {
    if (QWidget* f = focusWidget(); f && f != content_)
        f->clearFocus();
    // The focus rests on the content area, which is no control: a window left without any focus widget gets
    // one from Qt when it is activated (the first control that takes Tab), after its Activate handler ran.
    // Keys still reach the window, the content area passing them on.
    content_->setFocus(Qt::OtherFocusReason);
}

void Window::Event_Paint(Graphics&, const QVector<QRect>&) {}

bool Window::Event_CancelClose(bool) {
    return false;
}

void Window::closeEvent(QCloseEvent* e) {
    if (Busy::holds(this)) {
        // A handler is waiting (a send, a request): the close takes effect once it has ended, so the window (and
        // one deleted on close) outlives every handler still running on it.
        e->ignore();
        Busy::whenIdle(this, kIdleClose, [this] { close(); });
        return;
    }
    if (Event_CancelClose(false)) {
        e->ignore();
        return;
    }
    // Closed now: a close still waiting for the program to be idle has nothing left to do.
    Busy::cancel(this, kIdleClose);
    Event_Close();
    QDialog::closeEvent(e);
}

void Window::keyPressEvent(QKeyEvent* e) {
    if (handleHostEvent(e))
        return;
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // Escape presses the button marked Cancel; without one only a dialog closes.
        for (Control* c : Controls())
            if (auto* b = dynamic_cast<PushButton*>(c); b && b->Cancel() && b->isVisible() && b->isEnabled()) {
                b->click();
                return;
            }
        if (!isDialogType()) {
            e->ignore();
            return;
        }
    }
    QDialog::keyPressEvent(e);
}

bool Window::event(QEvent* e) {
    if (e->type() == QEvent::WindowTitleChange && titleBar_)
        titleBar_->update();
    if (e->type() == QEvent::WindowActivate)
        Event_Activate();
    else if (e->type() == QEvent::WindowDeactivate)
        Event_Deactivate();
    // Keys go through keyPressEvent, which also presses the Cancel button on Escape.
    if (e->type() != QEvent::KeyPress && handleHostEvent(e))
        return true;
    return QDialog::event(e);
}

// ---------------------------------------------------------------------------------------------------------
// ContainerControl

ContainerControl::ContainerControl(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setLocks(Lock::Left | Lock::Top);
}

void ContainerControl::EmbedWithinPanel(PagePanel& panel, int page, int left, int top, int width, int height) {
    QWidget* pageWidget = panel.page(page);
    const int w = width < 0 ? this->width() : width;
    const int h = height < 0 ? this->height() : height;
    // The container's own coordinates start at its corner; its place is given relative to the page.
    reparent(this, pageWidget);
    placeIn(pageWidget, pageWidget, QRect(left, top, w, h));
}

bool ContainerControl::event(QEvent* e) {
    if (handleHostEvent(e))
        return true;
    return QWidget::event(e);
}

const ControlProperties& ContainerControl::classProperties() {
    static const ControlProperties table = [] {
        ControlProperties t = Control::classProperties();
        t.add<ContainerControl>("BackgroundColor", [](ContainerControl& c, const QVariant& v) {
            QPalette p = c.palette();
            p.setColor(QPalette::Window, v.value<QColor>());
            c.setPalette(p);
        });
        t.add<ContainerControl>("HasBackgroundColor", [](ContainerControl& c, const QVariant& v) {
            c.setAutoFillBackground(v.toBool() && !c.Transparent());
        });
        return t;
    }();
    return table;
}

void ContainerControl::transparencyChanged() {
    if (Transparent())
        setAutoFillBackground(false);
    else if (StoredProperty(QStringLiteral("HasBackgroundColor")).toBool())
        setAutoFillBackground(true);
}
