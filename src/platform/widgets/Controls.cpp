/*
 * Implements the simple controls by wrapping a Qt widget, or a QTimer, and turning Qt's signals
 * and overridden event handlers into calls of the bound event members, each tested for being empty
 * first. A form's stored properties arrive through one static table per class, built on first use
 * from the common entries plus the class's own, whose setters change the widget or a field and
 * then refresh what depends on it. Text controls keep the text as given apart from what Qt shows,
 * since line ends are converted for display. Labels also narrow captions that are slightly too
 * wide, and timers hand their action to Busy while it holds them back.
 */
#include "platform/widgets/Controls.h"

#include "platform/Busy.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QWheelEvent>
#include <utility>
#include <climits>
#include <cmath>

namespace {
// The key under which a timer's delayed action waits in Busy. Queuing in fire and cancelling in
// restart must use the same key, or a restarted timer would still run its old action.
const QString kIdleAction = QStringLiteral("Action");

// Base is the palette role Qt fills text entry widgets with. The palette is copied and changed in
// that one role, so a text colour set earlier survives.
void setBaseColour(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
}

// A label on a page or panel that was hidden is measured when it is shown: a window opens with many such, some
// in faces nothing else uses yet, and loading a face costs more than the measuring.
bool hiddenOnPurpose(const QWidget* w) {
    // Qt also reports a widget as hidden when it has merely not been shown yet. The explicit
    // show/hide attribute tells the two apart, so labels of a window still being built count as
    // hidden only if they or a parent were hidden by a call.
    for (; w; w = w->parentWidget()) {
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return true;
        // The walk ends at the label's own window: whether a window that owns this one is hidden
        // has no bearing on it.
        if (w->isWindow())
            break;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

Label::Label(QWidget* parent) : QLabel(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    updateAlignment();
}

// Gives back the text with its original line ends: after setText("a\rb") the label shows "a\nb",
// but Text still returns "a\rb". The comparison with shown_ detects text set past this class, for
// which text_ is out of date.
QString Label::Text() const {
    // Text put in through QLabel itself is what it shows.
    return text() == shown_ ? text_ : text();
}

void Label::setText(const QString& text) {
    text_ = text;
    shown_ = text;
    // Pairs are replaced before lone CRs. In the other order each CR LF would become two line
    // breaks.
    shown_.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown_.replace(u'\r', u'\n');
    QLabel::setText(shown_);
    fitCaption();
}

void Label::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    fitCaption();
}

// A font change may come from a property, from a parent or from fitCaption itself; the last is
// stopped by the fitting_ flag.
void Label::changeEvent(QEvent* e) {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        fitCaption();
}

void Label::showEvent(QShowEvent* e) {
    QLabel::showEvent(e);
    fitIfPending();
}

void Label::propertiesApplied() {
    fitIfPending();
}

// For callers that need the final face, even of a label on a hidden page: a waiting fit is done
// now. While a property list is being applied the fit still waits, and the font returned is the
// one set so far.
QFont Label::captionFont() {
    fitIfPending(true);
    return font();
}

void Label::fitIfPending(bool evenIfHidden) {
    // A fit that must still wait (a list being applied, a hidden page) marks itself pending again.
    if (std::exchange(fitPending_, false))
        fitCaption(evenIfHidden);
}

// Measures the widest line in the unnarrowed face and, if it exceeds the room, looks for the
// largest stretch that fits. It runs after each change of text, size or font, so it must cope with
// being called again with nothing changed, and with being re-entered through its own setFont.
// Wrapped and rich text are left alone.
void Label::fitCaption(bool evenIfHidden) {
    // The forms were laid out for faces whose widths ours match only nearly (Tahoma Bold at 18 points needs 69
    // pixels for "Cut List", the form gives 65): such a caption is condensed, down to 85 % of its width; one that
    // needs more keeps its face and is clipped as before.
    if (fitting_ || wordWrap() || textFormat() == Qt::RichText)
        return;
    // A form's list gives the caption, then the face: the caption is measured once, in what the list ends with.
    if (applyingProperties() || (!evenIfHidden && hiddenOnPurpose(this))) {
        fitPending_ = true;
        return;
    }
    QFont face = font();
    // Start from the natural width, not from a face narrowed by an earlier fit. Otherwise a label
    // that grew or got a shorter text would stay condensed.
    face.setStretch(QFont::AnyStretch);
    // An indent of -1, Qt's value for "not set", counts as 0 here.
    const int room = contentsRect().width() - 2 * margin() - std::max(0, indent());
    // The last result holds only while text, face and room are the same and the label still has
    // the font that fit gave it. The last test catches a font set from outside that differs only
    // in its stretch.
    if (fitted_ && fitted_->room == room && fitted_->text == shown_ && fitted_->face == face &&
        fitted_->fitted == font())
        return;
    QFont f = face;
    // setFont below raises a FontChange, which leads back here through changeEvent. The flag makes
    // that inner call return at once and must be cleared on the way out.
    fitting_ = true;
    const auto widest = [this](const QFont& candidate) {
        const QFontMetrics fm(candidate);
        int w = 0;
        for (const QString& line : shown_.split(u'\n'))
            w = std::max(w, fm.horizontalAdvance(line));
        return w;
    };
    const int needed = widest(f);
    if (needed > room && room > 0) {
        constexpr int kNarrowest = 85;
        // With 69 pixels needed and 65 available the search starts at 100 * 65 / 69 = 94. Glyph
        // widths do not shrink exactly in proportion, so each step is measured again and lowered
        // by one until it fits or reaches 85.
        int stretch = std::max(kNarrowest, 100 * room / needed);
        for (;; --stretch) {
            f.setStretch(stretch);
            if (stretch <= kNarrowest || widest(f) <= room)
                break;
        }
        // Still too wide at the limit: with 100 needed and 80 available the start is raised from
        // 80 to 85, and if that does not fit the natural width is restored, since narrowing would
        // cost legibility and still clip.
        if (widest(f) > room)
            f.setStretch(QFont::AnyStretch);
    }
    fitted_ = Fitted{shown_, face, room, f};
    // Setting an equal font is skipped, which spares the label a needless font change.
    if (f != font())
        setFont(f);
    fitting_ = false;
}

// The vertical part depends on word wrap: wrapped text starts at the top, a single caption is
// centred. Setters of either the alignment code or Multiline must therefore call this.
void Label::updateAlignment() {
    setAlignment(alignmentFromCode(alignment_, wordWrap() ? Qt::AlignTop : Qt::AlignVCenter));
}

const ControlProperties& Label::classProperties() {
    static const ControlProperties table = [] {
        ControlProperties t = Control::classProperties();
        t.add(Control::fontProperties());
        t.add<Label>({"Text", "Value"}, [](Label& l, const QVariant& v) { l.setText(v.toString()); });
        t.add<Label>("TextAlignment", [](Label& l, const QVariant& v) {
            l.alignment_ = v.toInt();
            l.updateAlignment();
        });
        t.add<Label>("TextColor", [](Label& l, const QVariant& v) { setTextColour(&l, v.value<QColor>()); });
        t.add<Label>("Multiline", [](Label& l, const QVariant& v) {
            l.setWordWrap(v.toBool());
            l.updateAlignment();
        });
        t.add<Label>("Selectable", [](Label& l, const QVariant& v) {
            l.setTextInteractionFlags(v.toBool() ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
        });
        return t;
    }();
    return table;
}

void Label::transparencyChanged() {
    setAutoFillBackground(!Transparent());
}

// ---------------------------------------------------------------------------------------------------------

PushButton::PushButton(QWidget* parent) : QPushButton(parent) {
    // Only the button marked Default answers the Return key, never the one that happens to have the focus.
    setAutoDefault(false);
    // Action is looked up at each click, so it may be bound, replaced or cleared at any time after
    // construction.
    connect(this, &QPushButton::clicked, this, [this] {
        if (Action)
            Action(*this);
    });
}

const ControlProperties& PushButton::classProperties() {
    static const ControlProperties table = [] {
        ControlProperties t = Control::classProperties();
        t.add(Control::fontProperties());
        t.add<PushButton>("Caption", [](PushButton& b, const QVariant& v) { b.setText(v.toString()); });
        t.add<PushButton>("Default", [](PushButton& b, const QVariant& v) { b.setDefault(v.toBool()); });
        t.add<PushButton>("Cancel", [](PushButton& b, const QVariant& v) { b.cancel_ = v.toBool(); });
        return t;
    }();
    return table;
}

// ---------------------------------------------------------------------------------------------------------

TextField::TextField(QWidget* parent) : QLineEdit(parent) {
    // Lifts QLineEdit's own limit of 32767 characters, so that longer text is not cut unless a
    // form asks for a maximum.
    setMaxLength(INT_MAX);
    // textChanged is emitted for text set by code as well as for typing, so a TextChange handler
    // that sets the text to something else is called again.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (TextChange)
            TextChange(*this);
    });
}

const ControlProperties& TextField::classProperties() {
    static const ControlProperties table = [] {
        ControlProperties t = Control::classProperties();
        t.add(Control::fontProperties());
        t.add<TextField>({"Text", "Value"}, [](TextField& f, const QVariant& v) { f.setText(v.toString()); });
        t.add<TextField>("TextAlignment", [](TextField& f, const QVariant& v) {
            f.setAlignment(alignmentFromCode(v.toInt(), Qt::AlignVCenter));
        });
        t.add<TextField>("TextColor", [](TextField& f, const QVariant& v) { setTextColour(&f, v.value<QColor>()); });
        t.add<TextField>("BackgroundColor",
                         [](TextField& f, const QVariant& v) { setBaseColour(&f, v.value<QColor>()); });
        t.add<TextField>("HasBorder", [](TextField& f, const QVariant& v) { f.setFrame(v.toBool()); });
        t.add<TextField>("Hint", [](TextField& f, const QVariant& v) { f.setPlaceholderText(v.toString()); });
        t.add<TextField>("Password", [](TextField& f, const QVariant& v) {
            f.setEchoMode(v.toBool() ? QLineEdit::Password : QLineEdit::Normal);
        });
        t.add<TextField>("ReadOnly", [](TextField& f, const QVariant& v) { f.setReadOnly(v.toBool()); });
        // Zero or less means no limit. It is turned into INT_MAX because QLineEdit would take 0
        // literally and accept no text.
        t.add<TextField>("MaximumCharactersAllowed",
                         [](TextField& f, const QVariant& v) { f.setMaxLength(v.toInt() > 0 ? v.toInt() : INT_MAX); });
        t.add<TextField>("AllowTabs", [](TextField& f, const QVariant& v) { f.allowTabs_ = v.toBool(); });
        return t;
    }();
    return table;
}

// A handler that returns True has taken the key, and the field never sees it.
void TextField::keyPressEvent(QKeyEvent* e) {
    if (KeyDown && KeyDown(*this, keyText(e->key(), e->text())))
        return;
    QLineEdit::keyPressEvent(e);
}

// Qt asks here before a Tab or Shift+Tab press becomes a key event. With AllowTabs on, both insert
// a tab, and returning true keeps the focus in the field; such a press does not reach KeyDown.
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
    // Opening a popup, such as the field's context menu, takes the focus only for a while and does
    // not count as leaving the field.
    if (e->reason() != Qt::PopupFocusReason && LostFocus)
        LostFocus(*this);
}

// ---------------------------------------------------------------------------------------------------------

TextArea::TextArea(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QTextEdit::textChanged, this, [this] { textEdited(); });
}

// value_ keeps the text with its line ends as given; only the shown copy is converted. TextChange
// is raised here, once per call and also for an equal text, because display silences the widget's
// own signal.
void TextArea::setValue(const QString& text) {
    value_ = text;
    display(text);
    if (TextChange)
        TextChange(*this);
}

void TextArea::display(const QString& text) {
    // The document knows one kind of line break; CR LF pairs and lone CRs both end a line on screen.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(u'\r', u'\n');
    // Setting the text emits textChanged. Without the flag textEdited would take it for typing and
    // overwrite value_ with the converted text, losing the original line ends.
    settingValue_ = true;
    setPlainText(shown);
    applyBlockFormat();
    settingValue_ = false;
}

// Runs for edits made in the widget. An accepted edit replaces value_ by the document's text,
// whose line ends are all LF from then on.
void TextArea::textEdited() {
    if (settingValue_)
        return;
    const QString typed = toPlainText();
    // An edit that goes over the limit is refused as a whole, not cut to length, and raises no
    // TextChange. A limit of 0 means none.
    if (maxChars_ > 0 && typed.size() > maxChars_) {
        // Put back the text before the edit, with the cursor where the edit began.
        const qsizetype after = textCursor().position();
        display(value_);
        const qsizetype before = toPlainText().size();
        QTextCursor c = textCursor();
        // Pasting 2 characters at position 3 of a 6-character text with limit 6 leaves the cursor
        // at 5 and the length at 8: 5 - (8 - 6) = 3, where the paste began. The clamp keeps the
        // position inside the restored text.
        c.setPosition(static_cast<int>(std::clamp<qsizetype>(after - (typed.size() - before), 0, before)));
        setTextCursor(c);
        return;
    }
    value_ = typed;
    if (TextChange)
        TextChange(*this);
}

void TextArea::applyBlockFormat() {
    // The default option covers the document as a whole, while the block format below reaches the
    // paragraphs it has now. New text needs this applied again, which is why display calls it.
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(alignmentFromCode(alignment_, {}));
    document()->setDefaultTextOption(option);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    QTextBlockFormat f;
    f.setAlignment(alignmentFromCode(alignment_, {}));
    // Proportional height is in percent: a spacing of 1.5 becomes 150, and zero or less gives
    // normal lines.
    f.setLineHeight(lineSpacing_ > 0 ? lineSpacing_ * 100 : 100, QTextBlockFormat::ProportionalHeight);
    // The earlier value is put back rather than false, because display calls this with the flag
    // already set.
    const bool wasSetting = settingValue_;
    settingValue_ = true;
    all.mergeBlockFormat(f);
    settingValue_ = wasSetting;
    // Formatting must not be something the user can undo, so the history is emptied; edits made
    // before a format change can no longer be undone either.
    document()->clearUndoRedoStacks();
    document()->setModified(false);
}

void TextArea::keyPressEvent(QKeyEvent* e) {
    if (KeyDown && KeyDown(*this, keyText(e->key(), e->text())))
        return;
    QTextEdit::keyPressEvent(e);
}

const ControlProperties& TextArea::classProperties() {
    static const ControlProperties table = [] {
        ControlProperties t = Control::classProperties();
        t.add(Control::fontProperties());
        t.add<TextArea>({"Text", "Value"}, [](TextArea& a, const QVariant& v) { a.setValue(v.toString()); });
        t.add<TextArea>("ReadOnly", [](TextArea& a, const QVariant& v) { a.setReadOnly(v.toBool()); });
        t.add<TextArea>("Multiline", [](TextArea& a, const QVariant& v) {
            a.setLineWrapMode(v.toBool() ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
        });
        t.add<TextArea>("HasVerticalScrollbar", [](TextArea& a, const QVariant& v) {
            a.setVerticalScrollBarPolicy(v.toBool() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        });
        t.add<TextArea>("HasHorizontalScrollbar", [](TextArea& a, const QVariant& v) {
            a.setHorizontalScrollBarPolicy(v.toBool() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        });
        // The text is shown as plain text whatever this says: nothing the program puts here carries styles.
        t.add<TextArea>("AllowStyledText", [](TextArea&, const QVariant&) {});
        t.add<TextArea>("HasBorder", [](TextArea& a, const QVariant& v) {
            a.setFrameShape(v.toBool() ? QFrame::StyledPanel : QFrame::NoFrame);
        });
        t.add<TextArea>("BackgroundColor",
                        [](TextArea& a, const QVariant& v) { setBaseColour(&a, v.value<QColor>()); });
        t.add<TextArea>("TextColor", [](TextArea& a, const QVariant& v) { setTextColour(&a, v.value<QColor>()); });
        t.add<TextArea>("TextAlignment", [](TextArea& a, const QVariant& v) {
            a.alignment_ = v.toInt();
            a.applyBlockFormat();
        });
        t.add<TextArea>("LineSpacing", [](TextArea& a, const QVariant& v) {
            a.lineSpacing_ = v.toDouble();
            a.applyBlockFormat();
        });
        // A fixed line height of 0 means the font's own, the only one the forms use.
        t.add<TextArea>("LineHeight", [](TextArea&, const QVariant&) {});
        // Qt shows the selection of an area without the focus as the platform does.
        t.add<TextArea>("HideSelection", [](TextArea&, const QVariant&) {});
        // The sense is reversed: Qt's setting says that Tab leaves the area, AllowTabs that it
        // types a tab.
        t.add<TextArea>("AllowTabs", [](TextArea& a, const QVariant& v) { a.setTabChangesFocus(!v.toBool()); });
        t.add<TextArea>("MaximumCharactersAllowed",
                        [](TextArea& a, const QVariant& v) { a.maxChars_ = std::max(0, v.toInt()); });
        // Text is Unicode throughout.
        t.add<TextArea>("UnicodeMode", [](TextArea&, const QVariant&) {});
        return t;
    }();
    return table;
}

// ---------------------------------------------------------------------------------------------------------

namespace {
// The range settings shared by sliders and scroll bars.
template <class S> void addRangeProperties(ControlProperties& t) {
    // Qt keeps the value inside the present range, so the range has to be set before Value: with
    // Qt's initial maximum of 99, a Value of 150 set first becomes 99 and stays there when the
    // maximum is raised.
    t.add<S>({"MinimumValue", "Minimum"}, [](S& s, const QVariant& v) { s.setMinimum(v.toInt()); });
    t.add<S>({"MaximumValue", "Maximum"}, [](S& s, const QVariant& v) { s.setMaximum(v.toInt()); });
    t.add<S>("Value", [](S& s, const QVariant& v) { s.setValue(v.toInt()); });
    t.add<S>("LineStep", [](S& s, const QVariant& v) { s.setSingleStep(v.toInt()); });
    t.add<S>("PageStep", [](S& s, const QVariant& v) { s.setPageStep(v.toInt()); });
    // With live scrolling off, dragging the handle reports a new value only when it is released.
    t.add<S>({"AllowLiveScrolling", "LiveScroll"}, [](S& s, const QVariant& v) { s.setTracking(v.toBool()); });
}
} // namespace

Slider::Slider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    connect(this, &QSlider::valueChanged, this, [this] {
        if (ValueChanged)
            ValueChanged(*this);
    });
}

const ControlProperties& Slider::classProperties() {
    static const ControlProperties table = [] {
        ControlProperties t = Control::classProperties();
        addRangeProperties<Slider>(t);
        t.add<Slider>({"TickMarkStyle", "TickStyle"}, [](Slider& s, const QVariant& v) {
            static const QSlider::TickPosition styles[] = {QSlider::NoTicks, QSlider::TicksBelow, QSlider::TicksAbove,
                                                           QSlider::TicksBothSides};
            // Codes 0 to 3 mean none, below, above and both sides; other codes are brought to the
            // nearest end, so 7 gives both sides.
            s.setTickPosition(styles[std::clamp(v.toInt(), 0, 3)]);
        });
        return t;
    }();
    return table;
}

void Slider::resizeEvent(QResizeEvent* e) {
    // Direction follows shape, as no property sets it. A square slider is horizontal, whereas a
    // square scroll bar below is vertical.
    setOrientation(width() >= height() ? Qt::Horizontal : Qt::Vertical);
    QSlider::resizeEvent(e);
}

ScrollBar::ScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    connect(this, &QScrollBar::valueChanged, this, [this] {
        if (ValueChanged)
            ValueChanged(*this);
    });
}

const ControlProperties& ScrollBar::classProperties() {
    static const ControlProperties table = [] {
        ControlProperties t = Control::classProperties();
        addRangeProperties<ScrollBar>(t);
        return t;
    }();
    return table;
}

void ScrollBar::resizeEvent(QResizeEvent* e) {
    setOrientation(width() > height() ? Qt::Horizontal : Qt::Vertical);
    QScrollBar::resizeEvent(e);
}

// The handler gets the position in the bar's own coordinates and the amounts in lines. True ends
// the event there; otherwise the bar scrolls as Qt does.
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

// A range of 0 to 0 is how Qt shows a busy bar. The real maximum stays in maximum_, so switching
// back restores it: 250 becomes 0 while on and 250 again when off.
void ProgressBar::setIndeterminate(bool on) {
    indeterminate_ = on;
    setRange(0, on ? 0 : std::max(0, maximum_));
}

// While the bar is indeterminate the new maximum is only remembered, since setting it as the range
// would end the busy display.
void ProgressBar::setMaximumValue(int max) {
    maximum_ = max;
    setRange(0, indeterminate_ ? 0 : std::max(0, max));
}

const ControlProperties& ProgressBar::classProperties() {
    static const ControlProperties table = [] {
        ControlProperties t = Control::classProperties();
        t.add<ProgressBar>({"MaximumValue", "Maximum"},
                           [](ProgressBar& p, const QVariant& v) { p.setMaximumValue(v.toInt()); });
        t.add<ProgressBar>("Value", [](ProgressBar& p, const QVariant& v) { p.setValue(v.toInt()); });
        t.add<ProgressBar>("Indeterminate", [](ProgressBar& p, const QVariant& v) { p.setIndeterminate(v.toBool()); });
        return t;
    }();
    return table;
}

// ---------------------------------------------------------------------------------------------------------

Rectangle::Rectangle(QWidget* parent) : QWidget(parent) {}

void Rectangle::setFillColor(const QColor& c) {
    fill_ = c;
    update();
}

const ControlProperties& Rectangle::classProperties() {
    static const ControlProperties table = [] {
        ControlProperties t = Control::classProperties();
        t.add<Rectangle>("FillColor", [](Rectangle& r, const QVariant& v) { r.setFillColor(v.value<QColor>()); });
        t.add<Rectangle>({"BorderThickness", "BorderWidth"}, [](Rectangle& r, const QVariant& v) {
            r.border_ = v.toInt();
            r.update();
        });
        t.add<Rectangle>("TopLeftColor", [](Rectangle& r, const QVariant& v) {
            r.topLeft_ = v.value<QColor>();
            r.update();
        });
        t.add<Rectangle>("BottomRightColor", [](Rectangle& r, const QVariant& v) {
            r.bottomRight_ = v.value<QColor>();
            r.update();
        });
        t.add<Rectangle>("BorderColor", [](Rectangle& r, const QVariant& v) {
            // Sets both edge colours at once, so a TopLeftColor or BottomRightColor applied later
            // overrides its half.
            r.topLeft_ = r.bottomRight_ = v.value<QColor>();
            r.update();
        });
        return t;
    }();
    return table;
}

void Rectangle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), fill_);
    if (border_ <= 0)
        return;
    const int b = border_;
    // The strips overlap at the corners and later ones win: the bottom-right colour covers the
    // bottom-left and top-right corners.
    p.fillRect(QRect(0, 0, width(), b), topLeft_);
    p.fillRect(QRect(0, 0, b, height()), topLeft_);
    p.fillRect(QRect(0, height() - b, width(), b), bottomRight_);
    p.fillRect(QRect(width() - b, 0, b, height()), bottomRight_);
}

// ---------------------------------------------------------------------------------------------------------

Line::Line(QWidget* parent) : QWidget(parent) {
    // The widget's box is larger than the stroke, above all for a slanted line, so the mouse goes
    // through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Place and size are computed from the end points, which resizing the parent does not change,
    // so the line is not tied to any edge.
    setLocks(Lock::None);
}

const ControlProperties& Line::classProperties() {
    static const ControlProperties table = [] {
        ControlProperties t = Control::classProperties();
        const std::pair<const char*, double Line::*> coordinates[] = {
            {"X1", &Line::x1_}, {"Y1", &Line::y1_}, {"X2", &Line::x2_}, {"Y2", &Line::y2_}};
        for (const auto& [name, member] : coordinates)
            t.add<Line>(QString::fromLatin1(name), [member = member](Line& l, const QVariant& v) {
                l.*member = v.toDouble();
                l.updateBounds();
            });
        t.add<Line>({"Thickness", "BorderWidth"}, [](Line& l, const QVariant& v) {
            l.thickness_ = v.toDouble();
            l.updateBounds();
        });
        t.add<Line>({"LineColor", "BorderColor"}, [](Line& l, const QVariant& v) {
            l.colour_ = v.value<QColor>();
            l.update();
        });
        return t;
    }();
    return table;
}

void Line::updateBounds() {
    // The widget covers the line's box, widened by its thickness so that the stroke fits.
    const int pad = static_cast<int>(std::ceil(thickness_));
    const int left = static_cast<int>(std::floor(std::min(x1_, x2_)));
    const int top = static_cast<int>(std::floor(std::min(y1_, y2_)));
    const int right = static_cast<int>(std::ceil(std::max(x1_, x2_)));
    const int bottom = static_cast<int>(std::ceil(std::max(y1_, y2_)));
    // A line from (10, 20) to (50, 20) of thickness 1 gets the box 10, 20 with size 41 by 1.
    // Without the padding a level or upright line would have no height or width and could not be
    // seen.
    setBounds(QRect(left, top, right - left + pad, bottom - top + pad));
    // Needed even when the box stays the same: (0, 0)-(10, 10) and (0, 10)-(10, 0) share a box but
    // slope in opposite ways.
    update();
}

void Line::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The end points are in host coordinates. Subtracting the same rounded-down corner that
    // updateBounds uses turns them into the widget's own; the two must stay in step.
    const QPointF origin(std::floor(std::min(x1_, x2_)), std::floor(std::min(y1_, y2_)));
    // Half the thickness moves the stroke's centre inwards, so a level line of thickness 1 is
    // drawn at 0.5 and fills the pixel row from 0 to 1.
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
    // The modes are 0 for off, 1 for one firing and 2 for repeated firing; values outside are
    // brought to the nearest.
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

// Every change of period, mode or enabling ends here, so each begins a whole new period. A
// one-shot timer that has fired is in mode 0 and stays stopped until its mode is set again.
void Timer::restart() {
    timer_.stop();
    // A changed timer starts afresh: an Action still waiting for the program to be idle is dropped.
    Busy::cancel(this, kIdleAction);
    if (runMode_ == 0 || !enabled_)
        return;
    timer_.setSingleShot(runMode_ == 1);
    timer_.start(period_);
}

// A one-shot timer is switched off before its action runs, not after, so that an action which sets
// the mode to 1 again really starts it anew.
void Timer::fire() {
    if (runMode_ == 1)
        runMode_ = 0;
    if (Busy::holds(this)) {
        // Work a timer starts must not run inside another handler's wait: it runs once the program is idle
        // (once, however often the timer came due meanwhile).
        Busy::whenIdle(this, kIdleAction, [this] {
            // Action is tested when the delayed call runs, since it may have been cleared while
            // waiting.
            if (Action)
                Action(*this);
        });
        return;
    }
    if (Action)
        Action(*this);
}

const ControlProperties& Timer::classProperties() {
    static const ControlProperties table = [] {
        ControlProperties t = Control::classProperties();
        t.add<Timer>("Period", [](Timer& timer, const QVariant& v) { timer.setPeriod(v.toInt()); });
        t.add<Timer>({"RunMode", "Mode"}, [](Timer& timer, const QVariant& v) { timer.setRunMode(v.toInt()); });
        // The timer's own: it has no widget to enable.
        t.add<Timer>("Enabled", [](Timer& timer, const QVariant& v) { timer.setEnabled(v.toBool()); });
        return t;
    }();
    return table;
}
