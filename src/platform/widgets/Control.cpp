/*
 * Implements what the controls share: a place in host coordinates, locks to the parent's edges,
 * properties set by name, and fonts. placeIn sets the host and the parent; setBounds then records
 * the geometry and parent size from which applyAnchor works out the place after the parent is
 * resized. Property lists go through the table of the control's class to its setters, with font
 * properties gathered so that the widget gets them in one step. keyText and wheelLines translate
 * Qt's keys and wheel angles for the event handlers.
 */
#include "platform/widgets/Control.h"

#include "platform/Exceptions.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QPalette>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QWidget>

// Follows the size of every widget that has anchored controls: a resize event (a shown widget, or a hidden
// one when it is first shown) re-applies their locks.
class AnchorWatcher : public QObject {
public:
    static AnchorWatcher& instance() {
        static AnchorWatcher* w = new AnchorWatcher; // lives as long as the program
        return *w;
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt has already given the widget its new size when this event arrives, so
        // relayoutChildren can read it from the widget. Returning false lets the widget handle the
        // event as well.
        if (event->type() == QEvent::Resize)
            if (auto* w = qobject_cast<QWidget*>(watched))
                Control::relayoutChildren(w);
        return false;
    }
};

Control::~Control() = default;

// Null for a control whose object is no widget, such as a timer; the callers have to test for it.
QWidget* Control::widget() {
    return qobject_cast<QWidget*>(object());
}

QString Control::ClassName() const {
    return QString::fromLatin1(object()->metaObject()->className());
}

QString Control::Name() const {
    return object()->objectName();
}

// The offset between the two coordinate systems: geometry() counts from the direct parent,
// Bounds() from the host surface. For a control at 5,5 in a panel that lies at 20,30 on the
// surface this gives 20,30, and Bounds() starts at 25,35. It is zero when the parent is the
// surface itself or does not lie inside it.
QPoint Control::parentOriginInHost() const {
    const QWidget* w = widget();
    if (!w || !w->parentWidget())
        return {};
    const QWidget* parent = w->parentWidget();
    if (!surface_ || parent == surface_)
        return {};
    if (surface_->isAncestorOf(parent))
        return parent->mapTo(surface_.data(), QPoint(0, 0));
    return {};
}

QRect Control::Bounds() const {
    const QWidget* w = widget();
    if (!w)
        return {};
    return w->geometry().translated(parentOriginInHost());
}

int Control::Left() const {
    return Bounds().left();
}
int Control::Top() const {
    return Bounds().top();
}
int Control::Width() const {
    return Bounds().width();
}
int Control::Height() const {
    return Bounds().height();
}

// The four setters change one value and keep the others: moveLeft keeps the width, where
// QRect::setLeft would keep the right edge and stretch the control. Going through setBounds also
// makes the new place the one the locks work from.
void Control::setLeft(int left) {
    QRect r = Bounds();
    r.moveLeft(left);
    setBounds(r);
}
void Control::setTop(int top) {
    QRect r = Bounds();
    r.moveTop(top);
    setBounds(r);
}
void Control::setWidth(int width) {
    QRect r = Bounds();
    r.setWidth(width);
    setBounds(r);
}
void Control::setHeight(int height) {
    QRect r = Bounds();
    r.setHeight(height);
    setBounds(r);
}

void Control::setBounds(const QRect& hostRect) {
    setGeometryFromHost(hostRect, true);
}

// With remember false the widget moves but its locks still work from the place recorded before.
void Control::setGeometryFromHost(const QRect& hostRect, bool remember) {
    QWidget* w = widget();
    if (!w)
        return;
    // The widget's real size is compared, not the one asked for, because a minimum or maximum size
    // may have limited it.
    const QSize before = w->size();
    w->setGeometry(hostRect.translated(-parentOriginInHost()));
    if (remember)
        rememberAnchor();
    // A hidden widget gets no resize event until it is shown; what lies inside it must follow now.
    if (w->size() != before)
        layoutInside();
}

// Recording the present place with the new locks keeps the control where it is; only later changes
// of the parent's size move it.
void Control::setLocks(unsigned locks) {
    locks_ = locks;
    rememberAnchor();
}

// Without a parent there is nothing to measure from, and what was recorded earlier stays as it
// was.
void Control::rememberAnchor() {
    QWidget* w = widget();
    if (!w || !w->parentWidget())
        return;
    anchorRect_ = w->geometry();
    anchorParentSize_ = w->parentWidget()->size();
    anchored_ = true;
}

// Works from the recorded rectangle and never from the current one, so repeated calls give the
// same result and nothing is lost on the way. Take left 10 and width 100 recorded in a parent 400
// wide. At 500, Right alone moves left to 110, Left with Right widens to 200, and no Right lock
// changes nothing. At 280, Left with Right would give -20 and is held at 0; back at 400 the width
// is 100 again.
void Control::applyAnchor(const QSize& parentSize) {
    QWidget* w = widget();
    if (!w || !anchored_)
        return;
    const int dw = parentSize.width() - anchorParentSize_.width();
    const int dh = parentSize.height() - anchorParentSize_.height();
    QRect r = anchorRect_;
    if (locks_ & Lock::Right) {
        if (locks_ & Lock::Left)
            r.setWidth(std::max(0, r.width() + dw));
        else
            r.moveLeft(r.left() + dw);
    }
    if (locks_ & Lock::Bottom) {
        if (locks_ & Lock::Top)
            r.setHeight(std::max(0, r.height() + dh));
        else
            r.moveTop(r.top() + dh);
    }
    if (r != w->geometry()) {
        const QSize before = w->size();
        w->setGeometry(r);
        if (w->size() != before)
            layoutInside();
    }
}

void Control::layoutInside() {
    if (QWidget* w = widget())
        relayoutChildren(w);
}

// Handles direct children only. Deeper levels follow because applyAnchor calls layoutInside for a
// child whose size changed.
void Control::relayoutChildren(QWidget* parent) {
    if (!parent)
        return;
    const QSize size = parent->size();
    for (QObject* child : parent->children())
        if (Control* c = fromObject(child))
            c->applyAnchor(size);
}

// Control is not a QObject, so qobject_cast cannot find it. The result is null for an object that
// is no control, and for null.
Control* Control::fromObject(QObject* object) {
    return dynamic_cast<Control*>(object);
}

// The property marks a parent that already has the filter, since each control placed in it comes
// through here.
void Control::watchParent(QWidget* parent) {
    if (parent && !parent->property("sorbaneAnchors").toBool()) {
        parent->setProperty("sorbaneAnchors", true);
        parent->installEventFilter(&AnchorWatcher::instance());
    }
}

// A never shown widget is hidden too, but without the explicit flag, and so it becomes visible
// here. The state has to be read before setParent changes it.
void Control::reparent(QWidget* w, QWidget* parent) {
    // setParent hides a widget; a control keeps its own Visible flag (a new, never shown one is visible).
    const bool hidden = w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
    w->setParent(parent);
    w->setVisible(!hidden);
}

// The order matters: surface_ and the parent give setBounds its coordinates, and setBounds records
// the parent's size for the locks. The parent should therefore already have the size that hostRect
// was laid out for.
void Control::placeIn(QWidget* surface, QWidget* parent, const QRect& hostRect) {
    surface_ = surface;
    QWidget* w = widget();
    if (!w)
        return;
    if (w->parentWidget() != parent) {
        reparent(w, parent);
    }
    watchParent(parent);
    setBounds(hostRect);
}

// Tells the control's own flag: a control in a window not yet shown can still be Visible.
// Enabled() differs, being false also when a parent is disabled.
bool Control::Visible() const {
    const QWidget* w = widget();
    return w && !w->isHidden();
}

bool Control::Enabled() const {
    const QWidget* w = widget();
    return w && w->isEnabled();
}

void Control::setAllowFocus(bool allow) {
    allowFocus_ = allow;
    updateFocusPolicy();
}

// A control that does not take the keyboard keeps the policy its widget has. For the others
// AllowFocus false wins over TabStop; without TabStop a click still gives focus.
void Control::updateFocusPolicy() {
    if (!takesKeyboardFocus())
        return;
    if (QWidget* w = widget())
        w->setFocusPolicy(!allowFocus_ ? Qt::NoFocus : tabStop_ ? Qt::StrongFocus : Qt::ClickFocus);
}

void Control::Event_Open() {
    if (Open)
        Open(*this);
}

QString Control::describe() const {
    const QString name = Name();
    return name.isEmpty() ? ClassName() : QStringLiteral("%1 (%2)").arg(name, ClassName());
}

void Control::ApplyProperties(const PropertyList& values) {
    // The whole list is checked before the first value is set.
    properties().check(values, [this] { return describe(); });
    // While the list is set, font properties are gathered. Whatever stops it half-way, the font gathered so far
    // is what the widget shows, as it would have been property by property, and the control hears that the list
    // is over.
    struct Applying {
        Control& c;
        // True only for the outermost list. A setter that applies a list to the same control must
        // not end the gathering of the list around it. It is initialised before the constructor's
        // body sets the flag.
        const bool outer;
        explicit Applying(Control& control) : c(control), outer(!control.applying_) { c.applying_ = true; }
        ~Applying() {
            // The font goes first, so that propertiesApplied finds the widget in its final font.
            // This also runs while an exception is passing, and an exception leaving a destructor
            // ends the program, so fontApplied and propertiesApplied must not throw.
            c.flushFont();
            if (outer) {
                c.applying_ = false;
                c.propertiesApplied();
            }
        }
    } applying(*this);
    // FontName, FontSize, Bold, Left in this order set the widget's font once, just before Left,
    // instead of three times.
    for (const auto& [name, value] : values) {
        // A property that is not a font's may measure the text in the font gathered so far.
        if (gatheredFont_ && !fontProperties().find(name))
            flushFont();
        SetProperty(name, value);
    }
}

// The value is remembered only after its setter succeeded; if apply throws, the earlier one stays.
void Control::SetProperty(const QString& name, const QVariant& value) {
    properties().apply(*this, name, value, [this] { return describe(); });
    stored_.remember(name, value);
}

// Gives the value last set by name, not the present state: a control moved by its locks still
// reports the Left it was given.
QVariant Control::StoredProperty(const QString& name) const {
    return stored_.value(name);
}

const ControlProperties& Control::classProperties() {
    static const ControlProperties table = [] {
        ControlProperties t;
        // The name is fixed: setting the same one again is accepted, another one throws.
        t.add<Control>("Name", [](Control& c, const QVariant& v) {
            if (v.toString() != c.Name())
                throw InvalidArgumentException(QStringLiteral("a control cannot be renamed to %1").arg(v.toString()));
        });
        t.add<Control>("Enabled", [](Control& c, const QVariant& v) {
            if (QWidget* w = c.widget())
                w->setEnabled(v.toBool());
        });
        t.add<Control>("Visible", [](Control& c, const QVariant& v) {
            QWidget* w = c.widget();
            if (!w)
                return;
            // A control not yet placed in a host (a hosted dialog's panel before its host exists, or one that is
            // never hosted) would show as an undecorated window of its own at the screen's corner: it only
            // notes the flag, which its host honours once it embeds it (reparent).
            if (w->isWindow() && v.toBool()) {
                // Clears the mark that an earlier Visible = false left, so that reparent takes the
                // widget for one never shown and shows it.
                w->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
                return;
            }
            w->setVisible(v.toBool());
        });
        t.add<Control>("Tooltip", [](Control& c, const QVariant& v) {
            if (QWidget* w = c.widget())
                w->setToolTip(v.toString());
        });
        t.add<Control>("TabIndex", [](Control& c, const QVariant& v) { c.tabIndex_ = v.toInt(); });
        t.add<Control>("TabStop", [](Control& c, const QVariant& v) {
            c.tabStop_ = v.toBool();
            c.updateFocusPolicy();
        });
        t.add<Control>("AllowFocus", [](Control& c, const QVariant& v) { c.setAllowFocus(v.toBool()); });
        t.add<Control>("Transparent", [](Control& c, const QVariant& v) {
            c.transparent_ = v.toBool();
            c.transparencyChanged();
        });
        // A timer has a place in the form but none on screen.
        const std::pair<const char*, void (Control::*)(int)> place[] = {{"Left", &Control::setLeft},
                                                                        {"Top", &Control::setTop},
                                                                        {"Width", &Control::setWidth},
                                                                        {"Height", &Control::setHeight}};
        // The pair's parts are copied into the lambda by name because C++17 cannot capture a
        // structured binding directly, and the lambda outlives the loop.
        for (const auto& [name, set] : place)
            t.add<Control>(QString::fromLatin1(name), [set = set](Control& c, const QVariant& v) {
                if (c.widget())
                    (c.*set)(v.toInt());
            });
        const std::pair<const char*, unsigned> locks[] = {
            {"LockLeft", Lock::Left}, {"LockTop", Lock::Top}, {"LockRight", Lock::Right}, {"LockBottom", Lock::Bottom}};
        for (const auto& [name, bit] : locks)
            t.add<Control>(QString::fromLatin1(name), [bit = bit](Control& c, const QVariant& v) {
                // Changes one lock and keeps the other three. Places and locks may come in either
                // order, as both record the anchor anew.
                c.setLocks(v.toBool() ? (c.locks_ | bit) : (c.locks_ & ~bit));
            });
        return t;
    }();
    return table;
}

// ApplyProperties also uses this table to tell which properties can be gathered and which need the
// font applied first.
const ControlProperties& Control::fontProperties() {
    static const ControlProperties table = [] {
        ControlProperties t;
        for (const char* name : {"FontName", "FontSize", "FontUnit", "Bold", "Italic", "Underline"}) {
            const QString n = QString::fromLatin1(name);
            t.add<Control>(n, [n](Control& c, const QVariant& v) { c.applyFontProperty(n, v); });
        }
        return t;
    }();
    return table;
}

// Weight, slant and underline stay those of base. A size of 12 gives 12 pixels, and 0.3 rounds to
// 0 and is raised to 1, since Qt refuses a pixel size of 0. With size 0 and a desktop font of 10
// points, SmallSystem gets 8; from 7 points it gets 6, not 5.
QFont fontFor(const QString& name, double size, const QFont& base) {
    QFont f = base;
    const QFont app = QApplication::font();
    if (name.isEmpty() || name == u"System" || name == u"SmallSystem")
        f.setFamilies(app.families());
    else
        f.setFamilies({name});
    // A size a form gives is in the same points as its places, one to a pixel of the window, so a caption fits
    // the box the form drew for it on any screen resolution. Size 0 is the desktop's own size.
    if (size > 0)
        f.setPixelSize(std::max(1, qRound(size)));
    else if (name == u"SmallSystem")
        f.setPointSizeF(std::max(6.0, app.pointSizeF() - 2));
    else
        f.setPointSizeF(app.pointSizeF());
    return f;
}

void Control::applyFontProperty(const QString& name, const QVariant& value) {
    QWidget* w = widget();
    if (!w)
        return;
    // Continues from the gathered font if there is one, so that Bold after FontSize does not lose
    // the size.
    QFont f = gatheredFont_ ? *gatheredFont_ : w->font();
    if (name == u"FontName") {
        // Name and size are kept on the widget because fontFor needs both while each arrives
        // alone. One not yet given reads as 0 or empty, which fontFor takes as the application's
        // own.
        const double size = w->property("sorbaneFontSize").toDouble();
        w->setProperty("sorbaneFontName", value.toString());
        f = fontFor(value.toString(), size, f);
    } else if (name == u"FontSize") {
        w->setProperty("sorbaneFontSize", value.toDouble());
        f = fontFor(w->property("sorbaneFontName").toString(), value.toDouble(), f);
    } else if (name == u"FontUnit") {
        return; // points are the only unit the forms use
    } else if (name == u"Bold") {
        f.setBold(value.toBool());
    } else if (name == u"Italic") {
        f.setItalic(value.toBool());
    } else if (name == u"Underline") {
        f.setUnderline(value.toBool());
    }
    gatheredFont_ = std::move(f);
    // Outside a property list nothing would apply the font later, so it is done at once.
    if (!applying_)
        flushFont();
}

void Control::flushFont() {
    if (!gatheredFont_)
        return;
    const QFont f = *gatheredFont_;
    // Emptied before setFont, whose change event or fontApplied may lead back here; the inner call
    // then finds nothing to do.
    gatheredFont_.reset();
    if (QWidget* w = widget()) {
        w->setFont(f);
        fontApplied();
    }
}

// Sets the roles that labels, text fields and buttons draw with, so the caller need not know the
// widget's kind. Each is set for all states, so disabled text has this colour too.
void Control::setTextColour(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    p.setColor(QPalette::ButtonText, colour);
    w->setPalette(p);
}

Qt::Alignment Control::alignmentFromCode(int code, Qt::Alignment vertical) {
    switch (code) {
    case 2:
        return Qt::AlignHCenter | vertical;
    case 3:
        return Qt::AlignRight | vertical;
    // Any other code, 0 and 1 included, aligns left.
    default:
        return Qt::AlignLeft | vertical;
    }
}

// Keys that type no letter get a control character so that handlers can compare one string. Return
// (13) and the keypad's Enter (3) stay distinct, while Tab and Shift+Tab do not. Other keys give
// what they typed, which may be empty, as for Shift alone.
QString keyText(int qtKey, const QString& typed) {
    switch (qtKey) {
    case Qt::Key_Backspace:
        return QString(QChar(8));
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return QString(QChar(9));
    case Qt::Key_Return:
        return QString(QChar(13));
    case Qt::Key_Enter:
        return QString(QChar(3));
    case Qt::Key_Escape:
        return QString(QChar(27));
    case Qt::Key_Left:
        return QString(QChar(28));
    case Qt::Key_Right:
        return QString(QChar(29));
    case Qt::Key_Up:
        return QString(QChar(30));
    case Qt::Key_Down:
        return QString(QChar(31));
    case Qt::Key_Delete:
        return QString(QChar(127));
    case Qt::Key_Home:
        return QString(QChar(1));
    case Qt::Key_End:
        return QString(QChar(4));
    case Qt::Key_PageUp:
        return QString(QChar(11));
    case Qt::Key_PageDown:
        return QString(QChar(12));
    default:
        return typed;
    }
}

// Qt counts 120 for one notch of a usual wheel, positive for up and left, hence the sign change:
// 120 gives -1 and -240 gives 2. A smaller step, such as 30 from a touchpad, would divide to 0 and
// is raised to one line in its direction.
QPoint wheelLines(const QWheelEvent* e) {
    auto lines = [](int eighths) {
        if (eighths == 0)
            return 0;
        const int n = -eighths / 120;
        return n != 0 ? n : (eighths > 0 ? -1 : 1);
    };
    return {lines(e->angleDelta().x()), lines(e->angleDelta().y())};
}
