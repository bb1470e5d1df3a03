#pragma once
// The controls of the program's windows: Qt widgets that carry the properties and events its forms and
// handlers are written against (list boxes, popup menus, canvases, page panels, labels, buttons...).
//
// Events. Every event a control raises is a public std::function member named after the event (Paint,
// MouseDown, CellClick, Change, Open...). Its first argument is the control that raises it, then the event's
// own arguments; an event with a result returns it (for MouseDown and CellClick, True = "taken, do nothing
// more"). An empty member means the control behaves as it does with no handler. Forms bind these members to
// window methods named Control_Event through FormBuilder's on(); code may also assign a lambda directly.
// Classes that handle their own events (a canvas subclass, a window) override the virtual Event_* methods
// instead; by default those call the bound member.
//
// Coordinates. Left, Top, Width and Height are in the coordinates of the control's form host (the window's
// content area or the container control), also for a control that lies on a page of a page panel: that is
// how the forms give them. Locks keep a control's distance to the locked edges of its parent when the parent
// is resized (both edges of a direction locked: the control stretches).
#include "platform/widgets/Properties.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QObject;
class QPainter;
class QWidget;
class QFont;
class QWheelEvent;

// The edges a control keeps its distance to when its parent is resized.
namespace Lock {
enum : unsigned { None = 0, Left = 1, Top = 2, Right = 4, Bottom = 8, All = 15 };
}

// A painter limited to one area, with that area's size: what a Paint event draws with.
class Graphics {
public:
    Graphics(QPainter& painter, int width, int height) : painter_(painter), width_(width), height_(height) {}
    QPainter& painter() const { return painter_; }
    QPainter* operator->() const { return &painter_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    QPainter& painter_;
    int width_;
    int height_;
};

class Control;
// The stored properties of a class of controls (Properties.h).
using ControlProperties = PropertyTable<Control>;

class Control {
public:
    Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control();

    // The Qt object behind the control; widget() is null for a control that is not drawn (Timer).
    virtual QObject* object() = 0;
    const QObject* object() const { return const_cast<Control*>(this)->object(); }
    QWidget* widget();
    const QWidget* widget() const { return const_cast<Control*>(this)->widget(); }
    // The control's class as the forms name it ("Listbox", "PopupMenu", a subclass's own name).
    QString ClassName() const;

    QString Name() const;

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void setLeft(int left);
    void setTop(int top);
    void setWidth(int width);
    void setHeight(int height);
    // Place and size in host coordinates.
    QRect Bounds() const;
    void setBounds(const QRect& hostRect);

    unsigned Locks() const { return locks_; }
    void setLocks(unsigned locks);

    // The control's own Visible flag: True also while the page it lies on is not shown.
    bool Visible() const;
    // A timer, which has no widget, keeps its own.
    virtual bool Enabled() const;
    int TabIndex() const { return tabIndex_; }
    bool TabStop() const { return tabStop_; }
    bool Transparent() const { return transparent_; }

    // Applies one stored property through the class's table. A name neither the table nor the list of
    // properties of no effect knows raises InvalidArgumentException naming the control and the property. Every
    // applied value stays readable through StoredProperty.
    void SetProperty(const QString& name, const QVariant& value);
    // Checks every name first: with one unknown name nothing is applied. Font properties that follow one another
    // reach the widget as one font, so a form's defaults and its own face do not each load a face of their own.
    void ApplyProperties(const PropertyList& properties);
    QVariant StoredProperty(const QString& name) const;

    // The properties of every control (place, locks, Enabled, Visible, Tooltip, TabIndex, TabStop, AllowFocus,
    // Transparent, Name); a class's table starts from it.
    static const ControlProperties& classProperties();
    // The table of the control's own class.
    virtual const ControlProperties& properties() const { return classProperties(); }
    // FontName, FontSize, FontUnit, Bold, Italic and Underline, for the classes that show text.
    static const ControlProperties& fontProperties();

    // The events a form has bound, in binding order.
    const QStringList& BoundEvents() const { return boundEvents_; }
    void noteBound(const QString& event) { boundEvents_ << event; }

    std::function<void(Control&)> Open;
    // Raised once after the form that made the control has been built.
    virtual void Event_Open();

    // --- for the form builder and the layout ---
    // Puts the control under parent at a place given in host coordinates and starts following the locks.
    void placeIn(QWidget* surface, QWidget* parent, const QRect& hostRect);
    QWidget* surface() const { return surface_; }
    // Re-applies the locks of every control directly under parent for the parent's present size, then
    // lays out what lies inside those controls in turn.
    static void relayoutChildren(QWidget* parent);
    static Control* fromObject(QObject* object);
    // Moves a widget under another parent, keeping its own Visible flag.
    static void reparent(QWidget* w, QWidget* parent);
    // A form's text alignment code (0 default, 1 left, 2 centre, 3 right) as Qt's.
    static Qt::Alignment alignmentFromCode(int code, Qt::Alignment vertical);

protected:
    // Lays out what lies inside the control after its size changed (pages of a panel, a container's controls).
    virtual void layoutInside();
    virtual void transparencyChanged() {}
    // False for a control that only shows something (a label, a shape, a bar, a panel of pages): TabStop and
    // AllowFocus leave its widget's own focus policy alone, so Tab and a window's activation never hand it the
    // keyboard focus.
    virtual bool takesKeyboardFocus() const { return true; }
    void setAllowFocus(bool allow);
    void updateFocusPolicy();
    // Called after a font from the font properties has reached the widget.
    virtual void fontApplied() {}
    // True while ApplyProperties sets its list: work that only needs the list's outcome (measuring a caption in
    // its final face and size) can wait for propertiesApplied, called once the list is set (also when a setter
    // stopped it half-way).
    bool applyingProperties() const { return applying_; }
    virtual void propertiesApplied() {}
    static void setTextColour(QWidget* w, const QColor& colour);

private:
    // The control as a message names it: its name and class.
    QString describe() const;
    QPoint parentOriginInHost() const;
    void setGeometryFromHost(const QRect& hostRect, bool remember);
    void rememberAnchor();
    void applyAnchor(const QSize& parentSize);
    static void watchParent(QWidget* parent);
    // FontName, FontSize, FontUnit, Bold, Italic or Underline: the widget's font with the one property changed,
    // or while ApplyProperties runs, the font it is gathering.
    void applyFontProperty(const QString& name, const QVariant& value);
    void flushFont();

    friend class AnchorWatcher;

    QPointer<QWidget> surface_;
    unsigned locks_ = Lock::Left | Lock::Top;
    QRect anchorRect_;
    QSize anchorParentSize_;
    bool anchored_ = false;
    int tabIndex_ = 0;
    bool tabStop_ = true;
    bool allowFocus_ = true;
    bool transparent_ = false;
    StoredProperties stored_;
    QStringList boundEvents_;
    bool applying_ = false; // while ApplyProperties sets its list (and gathers the font properties in it)
    std::optional<QFont> gatheredFont_;
};

// The Qt key event as the key text our handlers get: the typed character, or a control character for the keys
// that type none (8 backspace, 9 tab, 13 return, 27 escape, 28-31 left/right/up/down, 127 delete...).
QString keyText(int qtKey, const QString& typed);
// A wheel event's amounts as our handlers get them: lines, positive for right and down; a fine wheel's
// smaller step still counts as one line.
QPoint wheelLines(const QWheelEvent* e);
// The font a control shows for a form's font name ("System", "SmallSystem" or a family) and size: a size in
// the form's points, which are the window's pixels as its places are; 0 = the desktop's default size.
QFont fontFor(const QString& name, double size, const QFont& base);
