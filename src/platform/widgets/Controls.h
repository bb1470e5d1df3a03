#pragma once
// The simple controls of the forms: labels, push buttons, text fields and areas, sliders, scroll bars, progress
// bars, rectangles, lines and timers. Events as described in Control.h.
#include "platform/widgets/Control.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QSlider>
#include <QTimer>
#include <optional>

class Label : public QLabel, public Control {
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);
    QObject* object() override { return this; }
    static const ControlProperties& classProperties();
    const ControlProperties& properties() const override { return classProperties(); }
    // The text as it was set: CR LF pairs and lone CRs are kept, and shown as line breaks.
    QString Text() const;
    void setText(const QString& text);
    // 0 default, 1 left, 2 centre, 3 right.
    int TextAlignment() const { return alignment_; }
    // The face the caption is drawn in once shown: a label that is hidden on purpose is measured when it is shown,
    // or when this is asked.
    QFont captionFont();

protected:
    void transparencyChanged() override;
    // A selectable label takes the focus on a click, as Qt gives it, and never by Tab.
    bool takesKeyboardFocus() const override { return false; }
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void propertiesApplied() override;

private:
    void updateAlignment();
    // A caption a little wider than its box is drawn that much narrower rather than losing its last letters.
    void fitCaption(bool evenIfHidden = false);
    void fitIfPending(bool evenIfHidden = false);
    int alignment_ = 0;
    QString text_, shown_;
    bool fitting_ = false;
    bool fitPending_ = false;
    // What the caption was last fitted to and the face it got: the same caption, face and room need no new
    // measuring (the first show delivers the size the label had all along).
    struct Fitted {
        QString text;
        QFont face;
        int room = 0;
        QFont fitted;
    };
    std::optional<Fitted> fitted_;
};

class PushButton : public QPushButton, public Control {
    Q_OBJECT
public:
    explicit PushButton(QWidget* parent = nullptr);
    QObject* object() override { return this; }
    static const ControlProperties& classProperties();
    const ControlProperties& properties() const override { return classProperties(); }
    QString Caption() const { return text(); }
    void setCaption(const QString& caption) { setText(caption); }
    // The Return key presses the Default button, the Escape key the Cancel button.
    bool Default() const { return isDefault(); }
    bool Cancel() const { return cancel_; }
    void setCancel(bool cancel) { cancel_ = cancel; }
    // Presses the button from code, as a click does.
    void Press() { click(); }

    std::function<void(PushButton&)> Action;

private:
    bool cancel_ = false;
};

class TextField : public QLineEdit, public Control {
    Q_OBJECT
public:
    explicit TextField(QWidget* parent = nullptr);
    QObject* object() override { return this; }
    static const ControlProperties& classProperties();
    const ControlProperties& properties() const override { return classProperties(); }
    QString Text() const { return text(); }

    // Raised on every change of the text, by the user or by code.
    std::function<void(TextField&)> TextChange;
    // True: the key is taken and not typed.
    std::function<bool(TextField&, const QString& key)> KeyDown;
    std::function<void(TextField&)> GotFocus;
    std::function<void(TextField&)> LostFocus;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    bool allowTabs_ = false;
};

// Text of many lines, wrapped at the control's width. Value is the text exactly as code set it (CR LF pairs
// and lone CRs included, shown as line breaks) or as the user typed it. A read-only area still scrolls and
// lets the user select and copy.
class TextArea : public QTextEdit, public Control {
    Q_OBJECT
public:
    explicit TextArea(QWidget* parent = nullptr);
    QObject* object() override { return this; }
    static const ControlProperties& classProperties();
    const ControlProperties& properties() const override { return classProperties(); }
    QString Value() const { return value_; }
    QString Text() const { return value_; }
    void setValue(const QString& text);
    bool ReadOnly() const { return isReadOnly(); }
    // 0 default, 1 left, 2 centre, 3 right.
    int TextAlignment() const { return alignment_; }
    // 0: no limit. An edit by the user that would go beyond it is refused whole; code may set any text.
    int MaximumCharactersAllowed() const { return maxChars_; }

    // Raised on every change of the text, by the user or by code.
    std::function<void(TextArea&)> TextChange;
    // True: the key is taken and not typed.
    std::function<bool(TextArea&, const QString& key)> KeyDown;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    // Puts text on screen without raising TextChange.
    void display(const QString& text);
    void textEdited();
    void applyBlockFormat();

    QString value_;
    bool settingValue_ = false;
    int alignment_ = 0;
    double lineSpacing_ = 1.0;
    int maxChars_ = 0;
};

// Slider and scroll bar share the range settings; both raise ValueChanged on every change of the value,
// by the user or by code (while the thumb is dragged only with AllowLiveScrolling).
class Slider : public QSlider, public Control {
    Q_OBJECT
public:
    explicit Slider(QWidget* parent = nullptr);
    QObject* object() override { return this; }
    static const ControlProperties& classProperties();
    const ControlProperties& properties() const override { return classProperties(); }
    int Value() const { return value(); }
    int MinimumValue() const { return minimum(); }
    int MaximumValue() const { return maximum(); }

    std::function<void(Slider&)> ValueChanged;

protected:
    void resizeEvent(QResizeEvent* e) override;
};

class ScrollBar : public QScrollBar, public Control {
    Q_OBJECT
public:
    explicit ScrollBar(QWidget* parent = nullptr);
    QObject* object() override { return this; }
    static const ControlProperties& classProperties();
    const ControlProperties& properties() const override { return classProperties(); }
    int Value() const { return value(); }
    int MinimumValue() const { return minimum(); }
    int MaximumValue() const { return maximum(); }
    int LineStep() const { return singleStep(); }
    int PageStep() const { return pageStep(); }

    std::function<void(ScrollBar&)> ValueChanged;
    // x, y of the pointer; horizontal and vertical wheel amounts (positive: right, down). True: handled,
    // the bar does not scroll by itself.
    std::function<bool(ScrollBar&, int x, int y, int deltaX, int deltaY)> MouseWheel;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
};

class ProgressBar : public QProgressBar, public Control {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);
    QObject* object() override { return this; }
    static const ControlProperties& classProperties();
    const ControlProperties& properties() const override { return classProperties(); }
    int Value() const { return value(); }
    // As set: a maximum of 0 or below (-1) shows the bar busy, without a value.
    int MaximumValue() const { return maximum_; }
    bool Indeterminate() const { return indeterminate_; }
    void setIndeterminate(bool on);
    void setMaximumValue(int max);

protected:
    bool takesKeyboardFocus() const override { return false; }

private:
    bool indeterminate_ = false;
    int maximum_ = 100;
};

class Rectangle : public QWidget, public Control {
    Q_OBJECT
public:
    explicit Rectangle(QWidget* parent = nullptr);
    QObject* object() override { return this; }
    static const ControlProperties& classProperties();
    const ControlProperties& properties() const override { return classProperties(); }
    QColor FillColor() const { return fill_; }
    void setFillColor(const QColor& c);

protected:
    void paintEvent(QPaintEvent* e) override;
    bool takesKeyboardFocus() const override { return false; }

private:
    QColor fill_ = Qt::white;
    QColor topLeft_ = Qt::black;
    QColor bottomRight_ = Qt::black;
    int border_ = 1;
};

// A line between two points in host coordinates. It has no locks and takes no mouse input.
class Line : public QWidget, public Control {
    Q_OBJECT
public:
    explicit Line(QWidget* parent = nullptr);
    QObject* object() override { return this; }
    static const ControlProperties& classProperties();
    const ControlProperties& properties() const override { return classProperties(); }
    double X1() const { return x1_; }
    double Y1() const { return y1_; }
    double X2() const { return x2_; }
    double Y2() const { return y2_; }
    double Thickness() const { return thickness_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    bool takesKeyboardFocus() const override { return false; }

private:
    void updateBounds();
    double x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0, thickness_ = 1;
    QColor colour_ = Qt::black;
};

// Fires Action after Period milliseconds: once (RunMode 1, which then drops to 0) or repeatedly (RunMode 2),
// while Enabled; RunMode 0 is off. An Action that comes due while a handler waits (platform/Busy.h) runs once
// the program is idle again; changing the timer meanwhile drops it.
class Timer : public QObject, public Control {
    Q_OBJECT
public:
    explicit Timer(QObject* parent = nullptr);
    QObject* object() override { return this; }
    static const ControlProperties& classProperties();
    const ControlProperties& properties() const override { return classProperties(); }

    int Period() const { return period_; }
    void setPeriod(int ms);
    int RunMode() const { return runMode_; }
    void setRunMode(int mode);
    bool Enabled() const override { return enabled_; }
    void setEnabled(bool enabled);
    // Starts the period again from now.
    void Reset();
    // True while the timer is counting down to its next Action.
    bool IsRunning() const { return timer_.isActive(); }

    std::function<void(Timer&)> Action;

private:
    void restart();
    void fire();

    QTimer timer_;
    int period_ = 1000;
    int runMode_ = 0;
    bool enabled_ = true;
};
