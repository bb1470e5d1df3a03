#include "platform/widgets/Controls.h"

#include "platform/Busy.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QWheelEvent>
#include <climits>
#include <cmath>

namespace {
const QString kIdleAction = QStringLiteral("Action");

bool oneOf(const QString& name, std::initializer_list<const char16_t*> names) {
    for (const char16_t* n : names)
        if (name == n)
            return true;
    return false;
}

void setBaseColour(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

Label::Label(QWidget* parent) : QLabel(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    updateAlignment();
}

void Label::updateAlignment() {
    setAlignment(alignmentFromCode(alignment_, wordWrap() ? Qt::AlignTop : Qt::AlignVCenter));
}

bool Label::applyKindProperty(const QString& name, const QVariant& value) {
    if (name == u"Text" || name == u"Value") {
        setText(value.toString());
        return true;
    }
    if (name == u"TextAlignment") {
        alignment_ = value.toInt();
        updateAlignment();
        return true;
    }
    if (name == u"TextColor") {
        setTextColour(this, value.value<QColor>());
        return true;
    }
    if (name == u"Multiline") {
        setWordWrap(value.toBool());
        updateAlignment();
        return true;
    }
    if (name == u"Selectable") {
        setTextInteractionFlags(value.toBool() ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
        return true;
    }
    if (applyFontProperty(this, name, value))
        return true;
    return oneOf(name, {u"AllowFocusRing", u"HasBackgroundColor", u"BackgroundColor"});
}

void Label::transparencyChanged() {
    setAutoFillBackground(!Transparent());
}

// ---------------------------------------------------------------------------------------------------------

PushButton::PushButton(QWidget* parent) : QPushButton(parent) {
    // Only the button marked Default answers the Return key, never the one that happens to have the focus.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        if (Action)
            Action(*this);
    });
}

bool PushButton::applyKindProperty(const QString& name, const QVariant& value) {
    if (name == u"Caption") {
        setText(value.toString());
        return true;
    }
    if (name == u"Default") {
        setDefault(value.toBool());
        return true;
    }
    if (name == u"Cancel") {
        cancel_ = value.toBool();
        return true;
    }
    if (applyFontProperty(this, name, value))
        return true;
    return oneOf(name, {u"MacButtonStyle", u"AllowFocusRing", u"ButtonStyle"});
}

// ---------------------------------------------------------------------------------------------------------

TextField::TextField(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(INT_MAX);
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (TextChange)
            TextChange(*this);
    });
}

bool TextField::applyKindProperty(const QString& name, const QVariant& value) {
    if (name == u"Text" || name == u"Value") {
        setText(value.toString());
        return true;
    }
    if (name == u"TextAlignment") {
        setAlignment(alignmentFromCode(value.toInt(), Qt::AlignVCenter));
        return true;
    }
    if (name == u"TextColor") {
        setTextColour(this, value.value<QColor>());
        return true;
    }
    if (name == u"BackgroundColor") {
        setBaseColour(this, value.value<QColor>());
        return true;
    }
    if (name == u"HasBorder") {
        setFrame(value.toBool());
        return true;
    }
    if (name == u"Hint") {
        setPlaceholderText(value.toString());
        return true;
    }
    if (name == u"Password") {
        setEchoMode(value.toBool() ? QLineEdit::Password : QLineEdit::Normal);
        return true;
    }
    if (name == u"ReadOnly") {
        setReadOnly(value.toBool());
        return true;
    }
    if (name == u"MaximumCharactersAllowed") {
        setMaxLength(value.toInt() > 0 ? value.toInt() : INT_MAX);
        return true;
    }
    if (name == u"AllowTabs") {
        allowTabs_ = value.toBool();
        return true;
    }
    if (applyFontProperty(this, name, value))
        return true;
    return oneOf(name, {u"AllowFocusRing", u"AllowSpellChecking", u"Format", u"ValidationMask", u"HasBackgroundColor"});
}

void TextField::keyPressEvent(QKeyEvent* e) {
    if (KeyDown && KeyDown(*this, keyText(e->key(), e->text())))
        return;
    QLineEdit::keyPressEvent(e);
}

bool TextField::focusNextPrevChild(bool next) {
    if (allowTabs_) {
        insert(QStringLiteral("\t"));
        return true;
    }
    return QLineEdit::focusNextPrevChild(next);
}

void TextField::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    if (GotFocus)
        GotFocus(*this);
}

void TextField::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    if (e->reason() != Qt::PopupFocusReason && LostFocus)
        LostFocus(*this);
}

// ---------------------------------------------------------------------------------------------------------

namespace {
// The range settings shared by sliders and scroll bars.
bool applyRange(QAbstractSlider* s, const QString& name, const QVariant& value) {
    if (name == u"MinimumValue" || name == u"Minimum") {
        s->setMinimum(value.toInt());
    } else if (name == u"MaximumValue" || name == u"Maximum") {
        s->setMaximum(value.toInt());
    } else if (name == u"Value") {
        s->setValue(value.toInt());
    } else if (name == u"LineStep") {
        s->setSingleStep(value.toInt());
    } else if (name == u"PageStep") {
        s->setPageStep(value.toInt());
    } else if (name == u"AllowLiveScrolling" || name == u"LiveScroll") {
        s->setTracking(value.toBool());
    } else {
        return false;
    }
    return true;
}
} // namespace

Slider::Slider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    connect(this, &QSlider::valueChanged, this, [this] {
        if (ValueChanged)
            ValueChanged(*this);
    });
}

bool Slider::applyKindProperty(const QString& name, const QVariant& value) {
    if (applyRange(this, name, value))
        return true;
    if (name == u"TickMarkStyle" || name == u"TickStyle") {
        static const QSlider::TickPosition styles[] = {QSlider::NoTicks, QSlider::TicksBelow, QSlider::TicksAbove,
                                                       QSlider::TicksBothSides};
        setTickPosition(styles[std::clamp(value.toInt(), 0, 3)]);
        return true;
    }
    if (name == u"AllowFocus") {
        setAllowFocus(value.toBool());
        return true;
    }
    return oneOf(name, {u"AllowFocusRing"});
}

void Slider::resizeEvent(QResizeEvent* e) {
    setOrientation(width() >= height() ? Qt::Horizontal : Qt::Vertical);
    QSlider::resizeEvent(e);
}

ScrollBar::ScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    connect(this, &QScrollBar::valueChanged, this, [this] {
        if (ValueChanged)
            ValueChanged(*this);
    });
}

bool ScrollBar::applyKindProperty(const QString& name, const QVariant& value) {
    if (applyRange(this, name, value))
        return true;
    if (name == u"AllowFocus") {
        setAllowFocus(value.toBool());
        return true;
    }
    return oneOf(name, {u"AllowFocusRing"});
}

void ScrollBar::resizeEvent(QResizeEvent* e) {
    setOrientation(width() > height() ? Qt::Horizontal : Qt::Vertical);
    QScrollBar::resizeEvent(e);
}

void ScrollBar::wheelEvent(QWheelEvent* e) {
    if (MouseWheel) {
        const QPoint lines = wheelLines(e);
        const QPoint pos = e->position().toPoint();
        if (MouseWheel(*this, pos.x(), pos.y(), lines.x(), lines.y())) {
            e->accept();
            return;
        }
    }
    QScrollBar::wheelEvent(e);
}

// ---------------------------------------------------------------------------------------------------------

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(false);
    setRange(0, 100);
}

void ProgressBar::setIndeterminate(bool on) {
    indeterminate_ = on;
    setRange(0, on ? 0 : maximum_);
}

void ProgressBar::setMaximumValue(int max) {
    maximum_ = max;
    setRange(0, indeterminate_ ? 0 : max);
}

bool ProgressBar::applyKindProperty(const QString& name, const QVariant& value) {
    if (name == u"MaximumValue" || name == u"Maximum") {
        setMaximumValue(value.toInt());
        return true;
    }
    if (name == u"Value") {
        setValue(value.toInt());
        return true;
    }
    if (name == u"Indeterminate") {
        setIndeterminate(value.toBool());
        return true;
    }
    return oneOf(name, {u"AllowFocusRing"});
}

// ---------------------------------------------------------------------------------------------------------

Rectangle::Rectangle(QWidget* parent) : QWidget(parent) {}

void Rectangle::setFillColor(const QColor& c) {
    fill_ = c;
    update();
}

bool Rectangle::applyKindProperty(const QString& name, const QVariant& value) {
    if (name == u"FillColor") {
        setFillColor(value.value<QColor>());
    } else if (name == u"BorderThickness" || name == u"BorderWidth") {
        border_ = value.toInt();
    } else if (name == u"TopLeftColor") {
        topLeft_ = value.value<QColor>();
    } else if (name == u"BottomRightColor") {
        bottomRight_ = value.value<QColor>();
    } else if (name == u"BorderColor") {
        topLeft_ = bottomRight_ = value.value<QColor>();
    } else {
        return false;
    }
    update();
    return true;
}

void Rectangle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), fill_);
    if (border_ <= 0)
        return;
    const int b = border_;
    p.fillRect(QRect(0, 0, width(), b), topLeft_);
    p.fillRect(QRect(0, 0, b, height()), topLeft_);
    p.fillRect(QRect(0, height() - b, width(), b), bottomRight_);
    p.fillRect(QRect(width() - b, 0, b, height()), bottomRight_);
}

// ---------------------------------------------------------------------------------------------------------

Line::Line(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setLocks(Lock::None);
}

bool Line::applyKindProperty(const QString& name, const QVariant& value) {
    if (name == u"X1") {
        x1_ = value.toDouble();
    } else if (name == u"Y1") {
        y1_ = value.toDouble();
    } else if (name == u"X2") {
        x2_ = value.toDouble();
    } else if (name == u"Y2") {
        y2_ = value.toDouble();
    } else if (name == u"Thickness" || name == u"BorderWidth") {
        thickness_ = value.toDouble();
    } else if (name == u"LineColor" || name == u"BorderColor") {
        colour_ = value.value<QColor>();
        update();
        return true;
    } else {
        return false;
    }
    updateBounds();
    return true;
}

void Line::updateBounds() {
    // The widget covers the line's box, widened by its thickness so that the stroke fits.
    const int pad = static_cast<int>(std::ceil(thickness_));
    const int left = static_cast<int>(std::floor(std::min(x1_, x2_)));
    const int top = static_cast<int>(std::floor(std::min(y1_, y2_)));
    const int right = static_cast<int>(std::ceil(std::max(x1_, x2_)));
    const int bottom = static_cast<int>(std::ceil(std::max(y1_, y2_)));
    setBounds(QRect(left, top, right - left + pad, bottom - top + pad));
    update();
}

void Line::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPointF origin(std::floor(std::min(x1_, x2_)), std::floor(std::min(y1_, y2_)));
    const double half = thickness_ / 2;
    p.setPen(QPen(colour_, thickness_, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(x1_, y1_) - origin + QPointF(half, half), QPointF(x2_, y2_) - origin + QPointF(half, half));
}

// ---------------------------------------------------------------------------------------------------------

Timer::Timer(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(false);
    connect(&timer_, &QTimer::timeout, this, [this] { fire(); });
}

void Timer::setPeriod(int ms) {
    period_ = std::max(0, ms);
    restart();
}

void Timer::setRunMode(int mode) {
    runMode_ = std::clamp(mode, 0, 2);
    restart();
}

void Timer::setEnabled(bool enabled) {
    enabled_ = enabled;
    restart();
}

void Timer::Reset() {
    restart();
}

void Timer::restart() {
    timer_.stop();
    // A changed timer starts afresh: an Action still waiting for the program to be idle is dropped.
    Busy::cancel(this, kIdleAction);
    if (runMode_ == 0 || !enabled_)
        return;
    timer_.setSingleShot(runMode_ == 1);
    timer_.start(period_);
}

void Timer::fire() {
    if (runMode_ == 1)
        runMode_ = 0;
    if (Busy::holds(this)) {
        // Work a timer starts must not run inside another handler's wait: it runs once the program is idle
        // (once, however often the timer came due meanwhile).
        Busy::whenIdle(this, kIdleAction, [this] {
            if (Action)
                Action(*this);
        });
        return;
    }
    if (Action)
        Action(*this);
}

bool Timer::applyKindProperty(const QString& name, const QVariant& value) {
    if (name == u"Period") {
        setPeriod(value.toInt());
        return true;
    }
    if (name == u"RunMode" || name == u"Mode") {
        setRunMode(value.toInt());
        return true;
    }
    if (name == u"Enabled") {
        setEnabled(value.toBool());
        return true;
    }
    return false;
}
