#pragma once
// Windows and container controls: the hosts of a form's controls. A host keeps its controls by name in
// creation order (which is also their stacking order: a later control lies above an earlier one), finds
// them by name with a class check, and raises their Open events once its form has been built.
//
// A window class builds itself in its constructor: apply its own settings (the window's form), build its
// controls with FormBuilder, then RaiseOpenEvents(). The window's own events are the virtual Event_*
// methods, which a window class overrides.
//
// One Window class serves every window of the program. A dialog is shown with ShowModal (through the UI seam,
// so tests answer it) and belongs to its caller. A window the program opens and lets live on its own (the
// main window, About, the update window) is shown with Show, carries the shared menu bar
// (MainMenuBar::installOn) and is deleted when it closes (setDeleteOnClose).
#include "platform/widgets/Control.h"

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QVector>
#include <QWidget>
#include <vector>

class PagePanel;
class QMenuBar;
class Window;
class WindowTitleBar;
// The stored properties of a window's own (Properties.h).
using WindowProperties = PropertyTable<Window>;

class FormHost {
public:
    virtual ~FormHost();

    // The widget the controls directly on the host live in; the origin of the form's coordinates.
    virtual QWidget* surface() = 0;

    // Registers a new control under its name and makes the host its owner. Refused with
    // InvalidArgumentException for a name already in use and with ThreadAccessingUIException off the main
    // thread.
    void AddControl(const QString& name, Control* control);
    // The control of that name, or null.
    Control* FindControl(const QString& name) const;
    // The control of that name as class T: NilObjectException when there is none, TypeMismatchException when
    // it is of another class.
    template <class T> T& ControlNamed(const QString& name) const {
        Control* c = requireControl(name);
        if (auto* t = dynamic_cast<T*>(c))
            return *t;
        throwMismatch(name, c);
    }
    // Every control in creation order.
    const std::vector<Control*>& Controls() const { return controls_; }

    // Raises each control's Open event in creation order, then the host's own Event_Open.
    void RaiseOpenEvents();

    // The mouse pointer's place in the host's coordinates, wherever the pointer is (also outside the host).
    int MouseX() const;
    int MouseY() const;

    virtual void Event_Open() {}
    virtual bool Event_MouseDown(int x, int y);
    virtual void Event_MouseDrag(int x, int y);
    virtual void Event_MouseUp(int x, int y);
    virtual void Event_MouseMove(int x, int y);
    virtual bool Event_KeyDown(const QString& key);
    virtual void Event_GotFocus() {}

protected:
    // Routes the surface's mouse, key and focus-in events to the Event_* methods; true when the host took the
    // event (a mouse press its MouseDown answered True to, the drag's release, a key KeyDown took). Any other
    // event is left alone (false).
    bool handleHostEvent(QEvent* event);
    // Orders the keyboard focus chain by TabIndex (creation order among equals).
    void orderTabs();

private:
    Control* requireControl(const QString& name) const;
    [[noreturn]] static void throwMismatch(const QString& name, Control* c);

    std::vector<Control*> controls_;
    QHash<QString, Control*> byName_;
    bool mouseTaken_ = false;
};

class Window : public QDialog, public FormHost {
    Q_OBJECT
public:
    explicit Window(QWidget* parent = nullptr);
    ~Window() override;

    QWidget* surface() override { return content_; }

    // The window's own settings (Title, Width, Height, MinimumWidth..., Type, HasCloseButton,
    // HasMinimizeButton, HasMaximizeButton, Resizeable, DefaultLocation, HasBackgroundColor, BackgroundColor,
    // Visible...) through the window's table. Unknown names raise InvalidArgumentException; ApplyProperties
    // checks every name first, so with one unknown name nothing is applied.
    void SetProperty(const QString& name, const QVariant& value);
    void ApplyProperties(const PropertyList& values);
    QVariant StoredProperty(const QString& name) const;
    static const WindowProperties& classProperties();

    QString Title() const { return windowTitle(); }
    // The size of the content area, below the menu bar.
    int Width() const;
    int Height() const;
    void setWidth(int width);
    void setHeight(int height);
    int Type() const { return type_; }

    // A menu bar shown above the content area; the window takes it over.
    void setMenuBar(QMenuBar* bar);
    QMenuBar* MenuBar() const { return menuBar_; }

    // The title bar's buttons, as the form asks for them. Window managers may keep buttons a window asks them to
    // leave out (Openbox always offers minimise and close, whatever the Motif hints say), so a window whose form
    // leaves out a button the window manager would draw asks it for no frame at all and draws its own title bar,
    // a thin frame and, when resizable, a size grip: its title bar then has exactly the form's buttons.
    enum class TitleButton { Minimize, Maximize, Close };
    std::vector<TitleButton> TitleButtons() const;
    bool DrawsOwnTitleBar() const;
    // Where a button of the window's own title bar lies, in the window's coordinates; empty when it has none.
    QRect TitleButtonBounds(TitleButton button) const;

    void Show();
    // Shows the window modally through the UI seam and returns once it has closed.
    int ShowModal();
    void Close();
    // A window that is deleted once it has closed (the program keeps no reference to it, or a guarded one).
    void setDeleteOnClose(bool on) { setAttribute(Qt::WA_DeleteOnClose, on); }
    bool DeleteOnClose() const { return testAttribute(Qt::WA_DeleteOnClose); }

    // A picture stretched over the whole content area, above its background colour and below Event_Paint's
    // drawing and the controls (transparent controls show it through); a null image is none. Setting it, also to
    // the same picture, repaints the area.
    QImage Backdrop() const { return backdrop_; }
    void setBackdrop(const QImage& picture);

    // Repaints the window's own background drawing (Event_Paint) at the next opportunity / at once.
    void Invalidate(bool eraseBackground = true);
    void Refresh(bool eraseBackground = true);
    // Takes the keyboard focus away from every control of the window; it rests on the content area, which passes
    // keys on to the window, and stays there when the window is activated again.
    void ClearFocus();

    // Draws on the content area, above its background colour and below every control; areas are the parts to
    // repaint, in content coordinates. Raised for every repaint of the content area.
    virtual void Event_Paint(Graphics& g, const QVector<QRect>& areas);
    // The window has become the active one / has stopped being it.
    virtual void Event_Activate() {}
    virtual void Event_Deactivate() {}

    // True to keep the window open. A close asked for while a handler waits (platform/Busy.h) is put off until
    // the program is idle; these events run then.
    virtual bool Event_CancelClose(bool appQuitting);
    virtual void Event_Close() {}

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

    void paintEvent(QPaintEvent* e) override;

private:
    friend class WindowSurface;
    QString describe() const;
    void layoutContent();
    int menuBarHeight() const;
    // The window's own title bar while it shows one; null while the window manager draws the title bar.
    WindowTitleBar* ownTitleBar() const;
    // What the window adds around its content area: its own frame and title bar, and the menu bar.
    QMargins chrome() const;
    // Window size for a content size, and the size limits the form gave for the content area.
    QSize withChrome(QSize content) const;
    void applySizeLimits();
    void applyFlags();
    bool isDialogType() const;

    QWidget* content_;
    WindowTitleBar* titleBar_ = nullptr; // made when the form first asks for a title bar of the window's own
    QImage backdrop_;
    QMenuBar* menuBar_ = nullptr;
    QSize minimumContent_{0, 0};
    QSize maximumContent_{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    int type_ = 0;
    bool closeButton_ = true, minimizeButton_ = true, maximizeButton_ = true, resizeable_ = true;
    int defaultLocation_ = 0;
    bool placed_ = false;
    StoredProperties stored_;
};

class ContainerControl : public QWidget, public Control, public FormHost {
    Q_OBJECT
public:
    explicit ContainerControl(QWidget* parent = nullptr);

    QObject* object() override { return this; }
    static const ControlProperties& classProperties();
    const ControlProperties& properties() const override { return classProperties(); }
    QWidget* surface() override { return this; }

    // Puts the container on a page of a page panel at left, top; a width or height of -1 keeps the
    // container's own. The container then follows the page's size by its locks.
    void EmbedWithinPanel(PagePanel& panel, int page, int left, int top, int width = -1, int height = -1);

protected:
    bool event(QEvent* e) override;
    void transparencyChanged() override;
};
