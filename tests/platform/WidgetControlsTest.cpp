// The simple controls: timer, text field, slider and scroll bar, progress bar, labels, rectangles, lines.
#include "platform/Exceptions.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/EarlyFonts.h"
#include "platform/widgets/FormBuilder.h"
#include "platform/widgets/FormDefaults.h"
#include "platform/widgets/Listbox.h"
#include "platform/widgets/PagePanel.h"
#include "platform/widgets/PopupMenu.h"
#include "platform/widgets/Window.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QTest>
#include <QWheelEvent>
#include <QApplication>
#include <QMenuBar>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The three properties are set with RunMode last, so a timer that is already disabled has to stay
// stopped when its run mode arrives. No events are processed here: the test reads the state the
// properties leave behind, not a firing.
TEST(WidgetTimer, RunsOnlyInARunModeAndWhileEnabled) {
    struct Case {
        int runMode;
        bool enabled;
        bool running;
    };
    // Mode 0 keeps an enabled timer stopped, modes 1 and 2 start it, and mode 2 with Enabled false
    // stays stopped. Running therefore needs both conditions, whichever of them is met first.
    for (const Case& c : {Case{0, true, false}, Case{1, true, true}, Case{2, true, true}, Case{2, false, false}}) {
        Timer t;
        t.SetProperty("Period", 86400000);
        t.SetProperty("Enabled", c.enabled);
        t.SetProperty("RunMode", c.runMode);
        EXPECT_EQ(t.IsRunning(), c.running) << c.runMode << c.enabled;
    }
}

// The same object is written and read both as a Control and as a Timer. If the base kept an
// enabled flag of its own, one of the two views would go stale and the pairs of checks below would
// disagree.
TEST(WidgetTimer, EnabledReadThroughTheControlIsTheTimers) {
    Timer t;
    Control& c = t;
    // The run mode is set first, so from here on Enabled alone decides whether the timer runs. The
    // next check also relies on a new timer being enabled.
    t.setRunMode(2);
    EXPECT_TRUE(c.Enabled());
    c.SetProperty("Enabled", false);
    EXPECT_FALSE(t.Enabled());
    EXPECT_FALSE(c.Enabled());
    EXPECT_FALSE(t.IsRunning());
    t.setEnabled(true);
    EXPECT_TRUE(c.Enabled());
    EXPECT_TRUE(t.IsRunning());
}

// A timer in mode 1 has to stop itself after its Action. The test sees this from two sides: the
// handler's count, and the run mode, which has gone back to 0 by itself.
TEST(WidgetTimer, ASingleRunFiresOnceAndTurnsItselfOff) {
    Timer t;
    int fired = 0;
    t.Action = [&](Timer&) { ++fired; };
    t.setPeriod(0);
    t.setRunMode(1);
    // With a period of 0 the timer is due as soon as events are processed. The first pass lets it
    // fire; the second would raise the count to 2 if the timer were still running.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(t.RunMode(), 0);
    EXPECT_FALSE(t.IsRunning());
}

// A change made by the program and one typed by the user go through the same handler. The handler
// reads the text back from the field, so the recorded values also show that the new text is in
// place before TextChange is raised.
TEST(WidgetTextField, TextChangeForEveryChangeOfTheText) {
    TextField f;
    QStringList seen;
    f.TextChange = [&](TextField& field) { seen << field.Text(); };
    f.setText("60");
    f.setText("60"); // unchanged: nothing
    // The typed key lands behind the existing text, so "60" becomes "605" and the handler adds
    // exactly one more entry.
    QTest::keyClicks(&f, "5");
    EXPECT_EQ(seen, QStringList({"60", "605"}));
    // A maximum of 0 has to mean unlimited, not empty. The 40000 characters are more than the
    // 32767 a Qt line edit takes by default, so passing the 0 on, or leaving Qt's default in
    // place, would both cut the text.
    f.SetProperty("MaximumCharactersAllowed", 0);
    f.setText(QString(40000, u'9'));
    EXPECT_EQ(f.Text().size(), 40000); // no length limit
}

// KeyDown is asked before the key reaches the text, and true means the key is used up. Of "axb"
// the handler takes the x, while a and b are declined and typed as usual, which leaves "ab".
TEST(WidgetTextField, KeyDownCanTakeAKey) {
    TextField f;
    f.KeyDown = [](TextField&, const QString& key) { return key == "x"; };
    QTest::keyClicks(&f, "axb");
    EXPECT_EQ(f.Text(), "ab");
}

TEST(WidgetRange, ValueChangedFollowsTheValue) {
    Slider s;
    ScrollBar b;
    int sliderChanges = 0, barChanges = 0;
    s.ValueChanged = [&](Slider&) { ++sliderChanges; };
    b.ValueChanged = [&](ScrollBar&) { ++barChanges; };
    // The loop holds the widgets as QAbstractSlider to read Qt's own value and page step. Control
    // is a separate base of the same objects, so getting to it needs a dynamic_cast across the
    // class, not a plain conversion.
    for (QAbstractSlider* w : std::initializer_list<QAbstractSlider*>{&s, &b}) {
        Control* c = dynamic_cast<Control*>(w);
        c->ApplyProperties({{"MinimumValue", 1}, {"MaximumValue", 10}, {"LineStep", 1}, {"PageStep", 2}});
        c->SetProperty("Value", 4);
        c->SetProperty("Value", 4);
        c->SetProperty("Value", 40); // kept in range
        EXPECT_EQ(w->value(), 10);
        EXPECT_EQ(w->pageStep(), 2);
    }
    // The minimum of 1 moved the value from 0; then 4; then 10. The repeated 4 changed nothing.
    EXPECT_EQ(sliderChanges, 3);
    EXPECT_EQ(barChanges, 3);
}

// The handler's return value decides who moves the bar. True has to keep the bar's own wheel step
// from running as well: if both ran, the value would end at 4 and not at 1.
TEST(WidgetRange, AScrollBarsWheelHandlerCanTakeTheWheel) {
    for (bool take : {true, false}) {
        ScrollBar b;
        b.resize(15, 200);
        // A LineStep of 1 makes the value equal to the number of lines scrolled, so the handler's
        // move and the bar's own can be told apart by the value alone.
        b.ApplyProperties({{"MaximumValue", 100}, {"LineStep", 1}});
        b.MouseWheel = [&](ScrollBar& bar, int, int, int, int dy) {
            if (take)
                bar.setValue(bar.Value() + dy);
            return take;
        };
        // An angle delta of 120 is one notch of a usual wheel. The -120 here turns the wheel
        // towards the user, and the handler receives it as a dy of +1, so a positive dy moves the
        // bar towards its maximum.
        QWheelEvent e(QPointF(5, 5), b.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&b, &e);
        EXPECT_EQ(b.Value(), take ? 1 : 3) << take; // the bar's own wheel step is three lines
    }
}

// The bar takes its direction from its longer side each time it is resized: 905 x 15 lies flat, 15
// x 662 stands. The second half shows that the choice is made again and not just once.
TEST(WidgetRange, OrientationFollowsTheShape) {
    ScrollBar b;
    b.resize(905, 15);
    // Qt holds back the resize event of a widget that has not been shown, so the test sends the
    // event itself. Without it the bar would not yet have heard of its new shape.
    QResizeEvent e(QSize(905, 15), QSize());
    QCoreApplication::sendEvent(&b, &e);
    EXPECT_EQ(b.orientation(), Qt::Horizontal);
    b.resize(15, 662);
    QResizeEvent e2(QSize(15, 662), QSize());
    QCoreApplication::sendEvent(&b, &e2);
    EXPECT_EQ(b.orientation(), Qt::Vertical);
}

// Qt shows a busy bar when the range is 0 to 0, so turning Indeterminate on overwrites the
// widget's maximum. The control has to remember the 100 it was given, or it could not put it back
// when Indeterminate is turned off.
TEST(WidgetProgressBar, IndeterminateAndMaximum) {
    ProgressBar p;
    p.ApplyProperties({{"MaximumValue", 100}, {"Value", 0}, {"Indeterminate", false}});
    p.setValue(40);
    EXPECT_EQ(p.Value(), 40);
    p.setIndeterminate(true);
    EXPECT_EQ(p.maximum(), 0);
    p.setIndeterminate(false);
    EXPECT_EQ(p.MaximumValue(), 100);
}

// The label keeps two texts: Text() returns what was stored, with its original line ends, and Qt's
// text() returns what is drawn. Code that reads Text() back must not find its carriage returns
// changed.
TEST(WidgetLabel, CarriageReturnsEndLinesOnScreenAndStayInTheText) {
    Label l;
    l.SetProperty("Text", "First line\rSecond line\r\nThird");
    EXPECT_EQ(l.Text(), "First line\rSecond line\r\nThird");
    // A lone \r and the pair \r\n each become a single \n. If the pair were replaced character by
    // character, an empty line would appear before "Third".
    EXPECT_EQ(l.text(), "First line\nSecond line\nThird");
    Label one;
    one.SetProperty("Text", "One line");
    // The height of a one-line label is the yardstick, so the check does not depend on the font in
    // use. Three lines must come out higher than two such labels; a label that ignored the line
    // ends would stay at about one.
    const int oneLine = one.sizeHint().height();
    EXPECT_GT(l.sizeHint().height(), 2 * oneLine);
    // Text put in through the label's own base is what Text gives back.
    static_cast<QLabel&>(l).setText("plain");
    EXPECT_EQ(l.Text(), "plain");
}

TEST(WidgetControls, UnknownPropertiesAreRefusedAndAppliedOnesKept) {
    Label l;
    l.setObjectName("LabelScaling");
    l.ApplyProperties({{"Text", "SCALED"},
                       {"FontName", "Tahoma"},
                       {"FontSize", 14},
                       {"Bold", true},
                       {"TextAlignment", 2},
                       {"TextColor", QColor(206, 26, 32)},
                       {"Multiline", false},
                       {"DataField", ""}});
    // The list mixes properties that change the look with ones that are just kept, such as
    // DataField. The checks read the result from the Qt widget where there is one to read, and
    // from StoredProperty for the colour.
    EXPECT_EQ(l.Text(), "SCALED");
    EXPECT_TRUE(l.font().bold());
    // A form's font size is in the points of its places, one to a pixel, whatever the screen's resolution.
    EXPECT_EQ(l.font().pixelSize(), 14);
    // Qt's alignment is a set of flags that holds a vertical part too, so the horizontal one is
    // tested with a mask and not by equality. A TextAlignment of 2 is the centred one.
    EXPECT_TRUE(l.alignment() & Qt::AlignHCenter);
    EXPECT_EQ(l.StoredProperty("TextColor").value<QColor>(), QColor(206, 26, 32));
    // These two are refused for different reasons. A label has no Caption at all, while Name is a
    // known property whose setter turns down a rename. Callers see the same exception type for
    // both.
    EXPECT_THROW(l.SetProperty("Caption", "x"), InvalidArgumentException);
    EXPECT_THROW(l.SetProperty("Name", "Other"), InvalidArgumentException);
}

// The face name and the size work together, and the label has to combine them again whenever one
// of them changes. Each step below sets one part and relies on the other part being remembered
// from before.
TEST(WidgetControls, FontSizeZeroIsTheDesktopsAndSmallSystemIsSmaller) {
    Label l;
    l.ApplyProperties({{"FontName", "System"}, {"FontSize", 0}});
    EXPECT_EQ(l.font().pointSizeF(), QApplication::font().pointSizeF());
    // Only the name is given here, so the size of 0 from the first list still holds. SmallSystem
    // then takes its size from the desktop's font and makes it smaller.
    l.ApplyProperties({{"FontName", "SmallSystem"}});
    EXPECT_LT(l.font().pointSizeF(), QApplication::font().pointSizeF());
    // A size other than 0 wins over the smaller size that SmallSystem brings, and it counts in
    // pixels. The face stays the desktop's, as the comparison of families shows.
    l.ApplyProperties({{"FontSize", 11}});
    EXPECT_EQ(l.font().pixelSize(), 11);
    EXPECT_EQ(l.font().families(), QApplication::font().families());
}

namespace {

// Counts the font changes a widget is told of.
class FontChanges : public QObject {
public:
    explicit FontChanges(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    // Returning false lets the event travel on to the widget, so counting does not alter how the
    // control handles its font change.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::FontChange)
            ++count;
        return false;
    }
};

// The size is set before any property is applied, so a label already knows its room when its
// caption is first measured. The caller owns the control.
template <typename C> std::unique_ptr<C> sized() {
    auto c = std::make_unique<C>();
    c->resize(64, 22); // narrower than the caption, so a label condenses it
    return c;
}

} // namespace

// Each case makes two equal controls. One gets its properties as a list, where neighbouring font
// properties are gathered into a single font; the other gets them one at a time. The end result
// must match, and just the number of font changes may differ.
TEST(WidgetControls, AFormsFontPropertiesInARowReachTheWidgetAsOneFontTheSameAsOneByOne) {
    const PropertyList own = {{"Text", "Cut List"}, {"FontName", "Tahoma"}, {"FontSize", 18},
                              {"Bold", true},       {"Italic", false},      {"TabIndex", 3}};
    struct Case {
        const char* kind;
        std::function<std::unique_ptr<Control>()> make;
        PropertyList properties;
        int changes; // the defaults' run, the form's own and, for a label, its condensing
    };
    const std::vector<Case> cases = {
        {"Label", [] { return sized<Label>(); }, FormDefaults::label(own), 3},
        {"PushButton", [] { return sized<PushButton>(); },
         FormDefaults::button({{"Caption", "Cut"}, {"FontName", "Tahoma"}, {"FontSize", 18}, {"Bold", true}}), 2},
        {"PopupMenu", [] { return sized<PopupMenu>(); },
         FormDefaults::popup({{"FontName", "Tahoma"}, {"FontSize", 18}, {"Bold", true}}), 2},
        {"Listbox", [] { return sized<Listbox>(); },
         FormDefaults::listbox({{"FontName", "Tahoma"}, {"FontSize", 30}, {"Bold", true}}), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Two fresh controls per case, so neither starts with a font that the other's properties
        // have set.
        const std::unique_ptr<Control> gathered = c.make(), single = c.make();
        QWidget* gatheredWidget = gathered->widget();
        QWidget* singleWidget = single->widget();
        // The counters are attached after construction and before the first property. Font changes
        // made while a control is constructed stay out of the count, and those caused by the
        // properties are in it.
        FontChanges gatheredChanges(gatheredWidget), singleChanges(singleWidget);
        gathered->ApplyProperties(c.properties);
        for (const auto& [name, value] : c.properties)
            single->SetProperty(name, value);
        EXPECT_EQ(gatheredWidget->font(), singleWidget->font());
        EXPECT_EQ(gatheredWidget->font().family(), QStringLiteral("Tahoma"));
        EXPECT_TRUE(gatheredWidget->font().bold());
        // One change per run of font properties, where one by one makes one per property.
        EXPECT_LE(gatheredChanges.count, c.changes);
        // This guards the check before it: if setting properties one by one were just as quiet,
        // the low count would say nothing about the gathering.
        EXPECT_GT(singleChanges.count, gatheredChanges.count);
        if (std::string(c.kind) == "Label") {
            // The caption is measured in the font the label ends with, and condensed to fit its 64 pixels.
            EXPECT_GE(gatheredWidget->font().stretch(), 85);
            EXPECT_LT(gatheredWidget->font().stretch(), 100);
        }
        if (auto* list = dynamic_cast<Listbox*>(gathered.get())) {
            // The rows follow the font's height.
            auto* one = dynamic_cast<Listbox*>(single.get());
            EXPECT_EQ(list->DefaultRowHeight(), one->DefaultRowHeight());
            // The default row height is a setting, while rowHeight(0) is the height of a row that
            // exists. A row is added to each list so both can be compared after the font change.
            list->AddRow(QStringLiteral("row"));
            one->AddRow(QStringLiteral("row"));
            EXPECT_EQ(list->rowHeight(0), one->rowHeight(0));
        }
    }
}

// Gathering means that the font is not on the widget while the list is still being worked through.
// When the refused Name ends the list by an exception, the face and the size before it must still
// be delivered, and Bold, which comes after it, must not.
TEST(WidgetControls, AListStoppedHalfWayLeavesTheFontGatheredSoFarOnTheWidget) {
    Label l;
    EXPECT_THROW(l.ApplyProperties({{"FontName", "Tahoma"}, {"FontSize", 17}, {"Name", "Other"}, {"Bold", true}}),
                 InvalidArgumentException);
    EXPECT_EQ(l.font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(l.font().pixelSize(), 17);
    EXPECT_FALSE(l.font().bold());
    // Ending on font properties: they are on the widget when ApplyProperties returns, and later single ones at once.
    l.ApplyProperties({{"Text", "x"}, {"FontSize", 21}, {"Bold", true}});
    EXPECT_EQ(l.font().pixelSize(), 21);
    EXPECT_TRUE(l.font().bold());
    l.SetProperty("FontSize", 9);
    EXPECT_EQ(l.font().pixelSize(), 9);
}

// A caption is fitted to what a form's list ends with, also when a setter stops the list; afterwards each change
// of caption, face or room fits it again.
TEST(WidgetControls, ACaptionIsFittedToWhatTheListEndsWithAndRefittedOnEachChange) {
    Label l;
    l.resize(64, 22);
    l.show(); // a shown label hears of each new size at once
    EXPECT_THROW(l.ApplyProperties({{"Text", "Cut List"},
                                    {"FontName", "Tahoma"},
                                    {"FontSize", 18},
                                    {"Bold", true},
                                    {"Name", "Other"},
                                    {"Italic", true}}),
                 InvalidArgumentException);
    // QFont reports a stretch of 0 when none has been asked for, so 0 is not counted as condensed.
    // A narrowed caption has a value between 1 and 99.
    const auto condensed = [&l] { return l.font().stretch() > 0 && l.font().stretch() < 100; };
    EXPECT_TRUE(l.font().bold());
    EXPECT_TRUE(condensed()) << "fitted when the list stopped";

    // The next five changes each touch one thing, first the room, then the caption, then the size,
    // and alternate between fitting and not fitting. A fit left over from the step before would
    // therefore be caught each time.
    l.resize(400, 22);
    EXPECT_FALSE(condensed()) << "room enough: the face's own width";
    l.resize(64, 22);
    EXPECT_TRUE(condensed());
    l.SetProperty("Text", "Cut");
    EXPECT_FALSE(condensed()) << "a shorter caption";
    l.SetProperty("Text", "Cut List");
    EXPECT_TRUE(condensed());
    l.SetProperty("FontSize", 10);
    EXPECT_FALSE(condensed()) << "a smaller face";
}

// A caption on a hidden page is measured when the page is shown, in the face and room it has then.
TEST(WidgetControls, ACaptionOnAHiddenPageIsFittedWhenThePageIsShown) {
    QWidget window;
    window.resize(300, 100);
    auto* page = new QWidget(&window);
    page->hide();
    auto* l = new Label(page);
    l->resize(64, 22);
    l->ApplyProperties({{"Text", "Cut List"}, {"FontName", "Tahoma"}, {"FontSize", 18}, {"Bold", true}});
    const auto condensed = [l] { return l->font().stretch() > 0 && l->font().stretch() < 100; };
    // Setting the properties while the page is hidden leaves the font at its normal width, so the
    // measuring is put off and not done twice.
    EXPECT_FALSE(condensed()) << "measured while hidden";
    // Showing the window does not show a child that was hidden explicitly, so the label still has
    // no reason to measure.
    window.show();
    EXPECT_FALSE(condensed()) << "the page is still hidden";
    page->show();
    EXPECT_TRUE(condensed());
    page->hide();
    // The label was already fitted to "Cut List" at the first showing. The shorter caption set
    // while hidden has to mark that fit as out of date, or the label would come back condensed for
    // no reason.
    l->SetProperty("Text", "Cut");
    page->show();
    EXPECT_FALSE(condensed()) << "a caption changed while hidden is measured again";
    page->hide();
    l->SetProperty("Text", "Cut List");
    // captionFont() gives the fitted font without waiting for the page to be shown. Code that
    // needs the final face of a hidden label can ask for it here, where font() may still hold the
    // earlier one.
    const QFont shown = l->captionFont();
    EXPECT_TRUE(shown.stretch() > 0 && shown.stretch() < 100) << "the face it will be shown in, asked for";
}

// The program's style hands a menu bar's overflow button the desktop style's own picture, read when first drawn.
TEST(ProgramStyle, TheMenuBarsOverflowPictureIsTheDesktopStylesOwn) {
    // The test needs the program's style to be a proxy, because the proxy's base style gives the
    // name from which a second, independent copy of the desktop style is made. The pictures are
    // then compared with that copy.
    auto* program = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_TRUE(program);
    const std::unique_ptr<QStyle> desktop(QStyleFactory::create(program->baseStyle()->name()));
    ASSERT_TRUE(desktop);
    QMenuBar bar;
    // Qt's menu bar makes its overflow button as a tool button child when it is constructed, so it
    // can be found here without filling or showing the bar.
    auto* overflow = bar.findChild<QToolButton*>();
    ASSERT_TRUE(overflow);
    for (const auto which : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon ours = QApplication::style()->standardIcon(which);
        const QIcon theirs = desktop->standardIcon(which);
        // A missing picture on the desktop side ends the test, since two empty icons would compare
        // equal and prove nothing.
        ASSERT_FALSE(theirs.isNull());
        EXPECT_FALSE(ours.isNull());
        // The sizes are compared before the pixels. An icon that reads its picture late must
        // report the right sizes too, not just draw the right image.
        EXPECT_EQ(ours.availableSizes(), theirs.availableSizes());
        for (const int size : {16, 32})
            EXPECT_EQ(ours.pixmap(size).toImage(), theirs.pixmap(size).toImage()) << size;
    }
    EXPECT_EQ(overflow->icon().pixmap(16).toImage(),
              desktop->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(16).toImage());
}

// The faces' set-up goes on, on fontconfig's thread, beside the start; the first window waits for it and then takes
// what must be done on its own thread.
TEST(EarlyFonts, TheFaceStepRunsOnItsOwnThreadAndTheFirstWindowWaitsForIt) {
    // The test thread stands for the program's main thread. The ids noted inside the two steps are
    // compared with this one to tell where each step ran.
    const auto main = std::this_thread::get_id();
    // This flag is atomic because the test reads it while the other thread may be writing. The
    // thread id written by that thread can be plain, since it is read after the window has waited
    // for the step to end.
    std::atomic<bool> loaded{false};
    std::thread::id loadedOn, appliedOn;
    bool appliedAfterLoad = false;
    EarlyFonts::start();
    EarlyFonts::continueWith(
        [&] {
            loadedOn = std::this_thread::get_id();
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // longer than the window's own making
            loaded = true;
        },
        [&] {
            appliedOn = std::this_thread::get_id();
            appliedAfterLoad = loaded;
        });
    // The step sleeps for 100 milliseconds before it sets the flag, so a false here means that
    // continueWith returned while the step was still to be finished.
    EXPECT_FALSE(loaded) << "the caller does not wait at the hand-over";
    {
        // Constructing the window is what waits for the first step and then runs the second one on
        // the calling thread. No explicit call to finish() is needed before it.
        Window window;
        EXPECT_TRUE(loaded) << "the window was made before the faces were ready";
    }
    EXPECT_NE(loadedOn, main);
    EXPECT_EQ(appliedOn, main);
    EXPECT_TRUE(appliedAfterLoad);

    // Once waited for, there is no thread: a later hand-over runs at once, in order; waiting again does nothing.
    std::vector<int> order;
    EarlyFonts::continueWith([&] { order.push_back(1); }, [&] { order.push_back(2); });
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EarlyFonts::finish();
    EXPECT_EQ(order.size(), 2U);

    // A start that ends before the application hands anything over is waited for without running anything.
    EarlyFonts::start();
    // No step has been handed over yet, so finish() must not wait for one, or it would hang. The
    // hand-over that follows then finds no thread and runs straight away; a null first step is
    // skipped.
    EarlyFonts::finish();
    EarlyFonts::continueWith(nullptr, [&] { order.push_back(3); });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// Work handed over to go on beside the program runs on the faces' thread after its step; the first window does not
// wait for it, but the application object's end does.
TEST(EarlyFonts, WorkBesideTheProgramIsNotWaitedForByTheWindowButByTheEnd) {
    const auto main = std::this_thread::get_id();
    // The promise works as a gate: the work beside stays blocked until the test opens it. That
    // keeps the work unfinished for certain while the window is made, with no guess at how long
    // either takes.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> stepped{false}, besideStarted{false}, besideEnded{false}, besideAfterStep{false};
    std::thread::id besideOn;
    EarlyFonts::start();
    EarlyFonts::continueWith(
        [&] { stepped = true; }, nullptr,
        [&] {
            besideOn = std::this_thread::get_id();
            besideAfterStep = stepped.load();
            besideStarted = true;
            // The wait is limited, so a window that did wait for this work would be made after
            // five seconds and fail the check on besideEnded, where an unlimited wait would hang
            // the whole run.
            released.wait_for(std::chrono::seconds(5)); // a window that waited for this would be made only after it
            besideEnded = true;
        });
    {
        Window window;
        EXPECT_TRUE(stepped) << "the window was made before the faces' step";
        EXPECT_FALSE(besideEnded) << "the window waited for the work beside";
    }
    // The work has to start on its own, before anything asks for the end. The gate is still closed
    // here, so it cannot have got past its wait unless the five seconds have run out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return besideStarted.load(); }));
    release.set_value();
    // stop() returns after the work beside has ended. The checks that follow depend on this, as
    // besideOn is a plain variable written by the other thread.
    EarlyFonts::stop();
    EXPECT_TRUE(besideEnded) << "stop() returned before the work beside ended";
    EXPECT_TRUE(besideAfterStep);
    EXPECT_NE(besideOn, main);

    // Without a thread all three run at once, in order.
    std::vector<int> order;
    EarlyFonts::continueWith([&] { order.push_back(1); }, [&] { order.push_back(2); }, [&] { order.push_back(3); });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// The controls come from the factory by class name, the way a form makes them, so one loop holds
// each listed class to the same two rules: known properties without effect are kept, and a list
// with an unknown name is refused as a whole.
TEST(WidgetControls, EveryClassKeepsPropertiesOfNoEffectAndRefusesUnknownOnesWhole) {
    for (const char* kind : {"Label", "PushButton", "TextField", "Slider", "ScrollBar", "ProgressBar", "Rectangle",
                             "Line", "Timer", "Canvas", "Listbox", "PopupMenu", "PagePanel", "TextArea"}) {
        SCOPED_TRACE(kind);
        std::unique_ptr<Control> control(ControlFactory::create(kind));
        // The LL suffix makes the number 64 bits wide, because 2147483648 does not fit an int
        // before the minus is applied. The value is the lowest 32-bit integer.
        control->ApplyProperties({{"AllowFocusRing", false}, {"DataField", ""}, {"Index", -2147483648LL}});
        EXPECT_EQ(control->StoredProperty("AllowFocusRing"), QVariant(false));

        control->object()->setObjectName("Probe");
        try {
            // The valid Tooltip stands before the unknown name on purpose. If names were checked
            // one at a time while applying, the tooltip would already be set when the exception
            // came.
            control->ApplyProperties({{"Tooltip", "applied?"}, {"NoSuchProperty", 1}});
            ADD_FAILURE() << "accepted";
        } catch (const InvalidArgumentException& e) {
            EXPECT_EQ(e.message(), QString("Probe (%1) has no property NoSuchProperty").arg(kind));
        }
        EXPECT_FALSE(control->StoredProperty("Tooltip").isValid()) << "applied before the unknown name";
        // The null check is for a control without a widget, which has no tooltip to look at. Its
        // stored property has been checked just before.
        if (control->widget()) {
            EXPECT_TRUE(control->widget()->toolTip().isEmpty());
        }
    }
}

// Two properties are folded into one Qt focus policy. AllowFocus false gives no focus even with
// TabStop true, as the PopupMenu case shows. Otherwise TabStop false leaves focus by click, and
// TabStop true adds the Tab key.
TEST(WidgetControls, FocusFollowsTabStopAndAllowFocus) {
    struct Case {
        const char* kind;
        PropertyList props;
        Qt::FocusPolicy policy;
    };
    const Case cases[] = {
        {"Canvas", {{"AllowFocus", false}}, Qt::NoFocus},
        {"Canvas", {{"AllowFocus", true}, {"TabStop", true}}, Qt::StrongFocus},
        {"Listbox", {{"TabStop", false}}, Qt::ClickFocus},
        {"ScrollBar", {{"AllowFocus", false}}, Qt::NoFocus},
        {"TextField", {{"TabStop", true}}, Qt::StrongFocus},
        {"TextField", {{"AllowFocus", false}}, Qt::NoFocus},
        {"PopupMenu", {{"AllowFocus", false}, {"TabStop", true}}, Qt::NoFocus},
        {"Listbox", {{"AllowFocus", true}, {"TabStop", false}}, Qt::ClickFocus},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Control> control(ControlFactory::create(c.kind));
        control->ApplyProperties(c.props);
        EXPECT_EQ(control->widget()->focusPolicy(), c.policy) << c.kind;
    }
}

// Every kind of control, drawn once, so their look can be checked by eye.
TEST(WidgetControls, RenderEachKind) {
    struct Gallery : Window {
        Gallery() {
            ApplyProperties({{"Width", 420}, {"Height", 230}});
            // Fields left out of a row keep their defaults. The two filled rectangles at left 240
            // form an L: one runs from 60 down to 88, the other from 82 to 88, so their lower
            // edges meet.
            const Form<Gallery> form = {
                {.name = "Label1",
                 .kind = "Label",
                 .left = 10,
                 .top = 10,
                 .width = 120,
                 .height = 20,
                 .properties = {{"Text", "Release Notes:"}, {"Bold", true}, {"FontName", "SmallSystem"}}},
                {.name = "LabelScaling",
                 .kind = "Label",
                 .left = 140,
                 .top = 10,
                 .width = 80,
                 .height = 20,
                 .properties = {{"Text", "SCALED"},
                                {"FontName", "Tahoma"},
                                {"FontSize", 14},
                                {"Bold", true},
                                {"TextAlignment", 2},
                                {"TextColor", QColor(206, 26, 32)}}},
                {.name = "btnOK",
                 .kind = "PushButton",
                 .left = 260,
                 .top = 195,
                 .width = 150,
                 .height = 24,
                 .properties = {{"Caption", "Install Update"}, {"Default", true}}},
                {.name = "TextFieldWidth",
                 .kind = "TextField",
                 .left = 10,
                 .top = 40,
                 .width = 50,
                 .height = 22,
                 .properties = {{"Text", "60"}, {"TextAlignment", 2}}},
                {.name = "TextFieldFind",
                 .kind = "TextField",
                 .left = 70,
                 .top = 40,
                 .width = 140,
                 .height = 22,
                 .properties = {{"Hint", "Filter"}}},
                {.name = "ZoomSlider",
                 .kind = "Slider",
                 .left = 10,
                 .top = 75,
                 .width = 150,
                 .height = 25,
                 .properties = {{"MinimumValue", 1}, {"MaximumValue", 10}, {"Value", 4}, {"TickMarkStyle", 2}}},
                {.name = "HorizontalScrollBar",
                 .kind = "ScrollBar",
                 .left = 10,
                 .top = 110,
                 .width = 200,
                 .height = 15,
                 .properties = {{"MaximumValue", 100}, {"Value", 30}}},
                {.name = "VerticalScrollBar",
                 .kind = "ScrollBar",
                 .left = 395,
                 .top = 10,
                 .width = 15,
                 .height = 170,
                 .properties = {{"MaximumValue", 100}}},
                {.name = "pbProgress",
                 .kind = "ProgressBar",
                 .left = 10,
                 .top = 140,
                 .width = 117,
                 .height = 20,
                 .properties = {{"Value", 65}}},
                {.name = "RectangleScale3",
                 .kind = "Rectangle",
                 .left = 240,
                 .top = 60,
                 .width = 7,
                 .height = 28,
                 .properties = {{"FillColor", QColor(206, 26, 32)}, {"BorderThickness", 0}}},
                {.name = "RectangleScale4",
                 .kind = "Rectangle",
                 .left = 240,
                 .top = 82,
                 .width = 36,
                 .height = 6,
                 .properties = {{"FillColor", QColor(206, 26, 32)}, {"BorderThickness", 0}}},
                {.name = "RectangleFramed",
                 .kind = "Rectangle",
                 .left = 300,
                 .top = 60,
                 .width = 60,
                 .height = 40,
                 .properties = {{"FillColor", QColor(255, 255, 255)},
                                {"BorderThickness", 2},
                                {"TopLeftColor", QColor(0, 0, 0)},
                                {"BottomRightColor", QColor(128, 128, 128)}}},
                {.name = "LineVertical",
                 .kind = "Line",
                 .properties =
                     {{"X1", 230}, {"Y1", 40}, {"X2", 230}, {"Y2", 1170}, {"LineColor", QColor(0xBF, 0xBF, 0xBF)}}},
                {.name = "Line1",
                 .kind = "Line",
                 .properties = {{"X1", 10},
                                {"Y1", 180},
                                {"X2", 380},
                                {"Y2", 180},
                                {"Thickness", 2},
                                {"LineColor", QColor(0, 0, 0)}}},
                {.name = "PopupMenuYear",
                 .kind = "PopupMenu",
                 .left = 250,
                 .top = 130,
                 .width = 120,
                 .height = 24,
                 .properties = {{"InitialValue", "2024\r2023"}, {"SelectedRowIndex", 0}}},
            };
            FormBuilder::build(*this, form);
        }
    } gallery;
    const QString png = TestEnv::renderToPng(&gallery, "WidgetControls_gallery");
    EXPECT_TRUE(QFile::exists(png));
    // The row gives this line no left or height; both follow from its end points. Left is X1, and
    // 1170 - 40 is 1130, to which a stroke of one pixel adds 1.
    auto& line = gallery.ControlNamed<Line>("LineVertical");
    EXPECT_EQ(line.Left(), 230);
    EXPECT_EQ(line.Height(), 1131); // from 40 to 1170, past the window's bottom edge, plus the stroke
}

} // namespace
