// Forms as data: building, lookup by name, binding order, lock anchors, pages, stacking and failures.
#include "platform/widgets/Canvas.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/FormBuilder.h"
#include "platform/widgets/Listbox.h"
#include "platform/widgets/PagePanel.h"
#include "platform/widgets/PopupMenu.h"
#include "support/TestEnv.h"

#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A window with one control of every kind, built from its form the way the program's windows are.
class SampleWindow : public Window {
public:
    // The handlers below append to this list in the order they are called. Tests compare the whole
    // list, so a handler that runs too often, too early or not at all shows up as well as a wrong
    // value.
    QStringList calls;

    // The size is set before the form is built, because locks keep the distances a control has
    // when it is made; resizing to 600 x 400 afterwards would move or stretch controls. Open
    // events come last, when the controls exist and their handlers are bound.
    explicit SampleWindow(const Form<SampleWindow>& form) {
        ApplyProperties({{"Title", "Sample"}, {"Width", 600}, {"Height", 400}, {"Type", 0}});
        FormBuilder::build(*this, form);
        RaiseOpenEvents();
    }

    void Event_Open() override { calls << "Window.Open"; }

    void TextFieldWidth_TextChange(TextField& f) { calls << "TextChange " + f.Name() + " " + f.Text(); }
    void TextFieldWidth_Open(Control& c) { calls << "Open " + c.Name(); }
    void PopupMenuMake_Change(PopupMenu& p) { calls << "Change " + p.Name() + " " + p.SelectedRowValue(); }
    void ZoomSlider_ValueChanged(Slider& s) { calls << "ValueChanged " + QString::number(s.Value()); }
    // The fill covers the whole canvas before the text is drawn on it. The label is the last four
    // characters of the control's name, so CanvasIconCut shows "nCut".
    void CanvasIcon_Paint(Canvas& c, Graphics& g, const QVector<QRect>&) {
        g->fillRect(0, 0, g.Width(), g.Height(), QColor(0, 128, 0));
        g->setPen(Qt::white);
        g->drawText(QRect(0, 0, g.Width(), g.Height()), Qt::AlignCenter, c.Name().right(4));
    }
    // Returning true takes the press. Nothing is logged here, so a click leaves just the entry
    // that the release makes.
    bool CanvasIcon_MouseDown(Canvas&, int, int) { return true; }
    void CanvasIcon_MouseUp(Canvas& c, int x, int y) {
        calls << QString("MouseUp %1 %2 %3").arg(c.Name()).arg(x).arg(y);
    }
    void PushButtonCut_Action(PushButton& b) { calls << "Action " + b.Caption(); }
};

// The form is built on the first call and then shared by the tests through a const reference. Each
// SampleWindow makes its own controls from it, so a test that changes a window does not affect the
// others.
const Form<SampleWindow>& sampleForm() {
    using W = SampleWindow;
    // Row order matters: a page panel has to stand before the rows that name it as parent, and a
    // later row lies above an earlier one. Positions on a page are given in window coordinates,
    // and .page counts from 1, while SelectedPanelIndex counts from 0.
    static const Form<W> form = {
        {.name = "LabelTitle",
         .kind = "Label",
         .left = 20,
         .top = 10,
         .width = 200,
         .height = 26,
         .properties = {{"Text", "Template List"}, {"FontSize", 18}, {"Bold", true}, {"TextColor", QColor(0, 0, 0)}}},
        {.name = "ListboxTemplates",
         .kind = "Listbox",
         .left = 20,
         .top = 40,
         .width = 260,
         .height = 300,
         .locks = Lock::Left | Lock::Top | Lock::Bottom,
         .properties = {{"ColumnCount", 3},
                        {"ColumnWidths", "50%,25%,25%"},
                        {"DefaultRowHeight", 26},
                        {"HasHeader", true},
                        {"InitialValue", "Name\tLength\tWidth\rHood\t60\t40\rFender\t30\t22"},
                        {"HasBorder", true}}},
        {.name = "SimpleAdvancedPagePanel",
         .kind = "PagePanel",
         .left = 300,
         .top = 40,
         .width = 280,
         .height = 300,
         .locks = Lock::Left | Lock::Top | Lock::Bottom,
         .properties = {{"PanelCount", 2}, {"SelectedPanelIndex", 0}, {"Transparent", false}}},
        {.name = "PopupMenuMake",
         .kind = "PopupMenu",
         .left = 310,
         .top = 50,
         .width = 150,
         .height = 24,
         .parent = "SimpleAdvancedPagePanel",
         .page = 1,
         .properties = {{"InitialValue", "Ford\rToyota"}},
         .events = {on("Change", &PopupMenu::Change, &W::PopupMenuMake_Change)}},
        {.name = "ListboxCutQ",
         .kind = "Listbox",
         .left = 310,
         .top = 100,
         .width = 260,
         .height = 230,
         .locks = Lock::Left | Lock::Top | Lock::Bottom,
         .parent = "SimpleAdvancedPagePanel",
         .page = 2,
         .properties = {{"ColumnCount", 2}, {"AllowRowReordering", true}}},
        {.name = "TextFieldWidth",
         .kind = "TextField",
         .left = 310,
         .top = 80,
         .width = 60,
         .height = 22,
         .parent = "SimpleAdvancedPagePanel",
         .page = 1,
         .properties = {{"Text", "60"}, {"TextAlignment", 2}},
         .events = {on("TextChange", &TextField::TextChange, &W::TextFieldWidth_TextChange),
                    on("Open", &Control::Open, &W::TextFieldWidth_Open)}},
        {.name = "ZoomSlider",
         .kind = "Slider",
         .left = 310,
         .top = 110,
         .width = 120,
         .height = 25,
         .parent = "SimpleAdvancedPagePanel",
         .page = 1,
         .properties = {{"MinimumValue", 1}, {"MaximumValue", 10}, {"Value", 3}, {"PageStep", 2}},
         .events = {on("ValueChanged", &Slider::ValueChanged, &W::ZoomSlider_ValueChanged)}},
        {.name = "ProgressBar1",
         .kind = "ProgressBar",
         .left = 310,
         .top = 150,
         .width = 200,
         .height = 18,
         .parent = "SimpleAdvancedPagePanel",
         .page = 1,
         .properties = {{"MaximumValue", 100}, {"Value", 40}}},
        {.name = "RectangleScale1",
         .kind = "Rectangle",
         .left = 310,
         .top = 180,
         .width = 36,
         .height = 6,
         .parent = "SimpleAdvancedPagePanel",
         .page = 1,
         .properties = {{"FillColor", QColor(206, 26, 32)}, {"BorderThickness", 0}}},
        {.name = "Line1",
         .kind = "Line",
         .properties = {{"X1", 20}, {"Y1", 350}, {"X2", 580}, {"Y2", 350}, {"LineColor", QColor(191, 191, 191)}}},
        {.name = "CanvasIconCut",
         .kind = "Canvas",
         .left = 20,
         .top = 355,
         .width = 40,
         .height = 40,
         .properties = {{"Transparent", true}},
         .events = {on("Paint", &Canvas::Paint, &W::CanvasIcon_Paint),
                    on("MouseDown", &Canvas::MouseDown, &W::CanvasIcon_MouseDown),
                    on("MouseUp", &Canvas::MouseUp, &W::CanvasIcon_MouseUp)}},
        {.name = "PushButtonCut",
         .kind = "PushButton",
         .left = 480,
         .top = 365,
         .width = 100,
         .height = 26,
         .locks = Lock::Right | Lock::Bottom,
         .properties = {{"Caption", "Cut"}, {"Default", true}},
         .events = {on("Action", &PushButton::Action, &W::PushButtonCut_Action)}},
        {.name = "VerticalScrollBar",
         .kind = "ScrollBar",
         .left = 282,
         .top = 40,
         .width = 15,
         .height = 300,
         .locks = Lock::Top | Lock::Right | Lock::Bottom,
         .properties = {{"MaximumValue", 100}, {"PageStep", 10}}},
        {.name = "TimerDaily", .kind = "Timer", .properties = {{"Period", 86400000}, {"RunMode", 0}}},
    };
    return form;
}

TEST(WidgetForm, BuildsEveryRowInOrderAndFindsItByNameAndClass) {
    SampleWindow w(sampleForm());
    // The loop uses the same index for both lists, so a different length has to end the test here
    // rather than read past the end of one of them.
    ASSERT_EQ(w.Controls().size(), sampleForm().size());
    for (size_t i = 0; i < sampleForm().size(); ++i) {
        EXPECT_EQ(w.Controls()[i]->Name(), sampleForm()[i].name);
        EXPECT_EQ(w.Controls()[i]->ClassName(), sampleForm()[i].kind);
    }
    // In InitialValue \r separates rows and \t separates cells. The text has three rows, but
    // HasHeader turns the first into the heading, which leaves the two for Hood and Fender, and
    // column 1 of the heading is "Length".
    EXPECT_EQ(w.ControlNamed<Listbox>("ListboxTemplates").RowCount(), 2);
    EXPECT_EQ(w.ControlNamed<Listbox>("ListboxTemplates").HeaderAt(1), "Length");
    // A name that exists with another class and a name that does not exist raise different
    // exceptions. FindControl is the way to ask without an exception: it returns null for an
    // unknown name.
    EXPECT_THROW(w.ControlNamed<Canvas>("ListboxTemplates"), TypeMismatchException);
    EXPECT_THROW(w.ControlNamed<Label>("LabelMissing"), NilObjectException);
    EXPECT_EQ(w.FindControl("LabelMissing"), nullptr);

    const QString png = TestEnv::renderToPng(&w, "WidgetForm_sample");
    EXPECT_TRUE(QFile::exists(png));
}

TEST(WidgetForm, BuildingRaisesNoHandlerAndOpenEventsFollowInCreationOrder) {
    SampleWindow w(sampleForm());
    // The stored text "60", value 3 and popup rows were applied before the handlers were bound.
    EXPECT_EQ(w.calls, QStringList({"Open TextFieldWidth", "Window.Open"}));
    w.calls.clear();

    // The handlers are bound by now, so the same setters that were silent during the build each
    // add one entry. Row index 1 is the second row of "Ford\rToyota".
    w.ControlNamed<TextField>("TextFieldWidth").setText("72");
    w.ControlNamed<PopupMenu>("PopupMenuMake").setSelectedRowIndex(1);
    w.ControlNamed<Slider>("ZoomSlider").setValue(5);
    EXPECT_EQ(w.calls, QStringList({"TextChange TextFieldWidth 72", "Change PopupMenuMake Toyota", "ValueChanged 5"}));

    // Event names are reported in the order of the row's events. A control whose row binds nothing
    // reports an empty list.
    EXPECT_EQ(w.ControlNamed<Canvas>("CanvasIconCut").BoundEvents(), QStringList({"Paint", "MouseDown", "MouseUp"}));
    EXPECT_TRUE(w.ControlNamed<Label>("LabelTitle").BoundEvents().isEmpty());
}

// A stored value can be false and still be known: Transparent comes back as false because the form
// set it, while Tooltip, which the form leaves out, comes back as an invalid variant. Callers can
// tell "set to false" from "not set".
TEST(WidgetForm, StoredValuesStayReadable) {
    SampleWindow w(sampleForm());
    auto& panel = w.ControlNamed<PagePanel>("SimpleAdvancedPagePanel");
    EXPECT_EQ(panel.PanelCount(), 2);
    EXPECT_EQ(panel.StoredProperty("Transparent"), QVariant(false));
    EXPECT_FALSE(panel.StoredProperty("Tooltip").isValid());
    auto& timer = w.ControlNamed<Timer>("TimerDaily");
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(timer.Period(), 86400000);
}

// Locks keep the distances to the locked edges of the parent: both edges of a direction locked stretches,
// only the far edge locked moves.
TEST(WidgetForm, LocksFollowTheParentsSize) {
    struct Case {
        unsigned locks;
        QRect after; // the window grows from 600 x 400 to 700 x 450
    };
    // The window gains 100 in width and 50 in height. With Left and Right locked the width grows
    // from 50 to 150; with Right and Bottom alone the box moves from 100, 100 to 200, 150. No
    // locks at all behaves like Left and Top.
    const Case cases[] = {
        {Lock::Left | Lock::Top, QRect(100, 100, 50, 40)},
        {Lock::Left | Lock::Top | Lock::Right, QRect(100, 100, 150, 40)},
        {Lock::Left | Lock::Top | Lock::Bottom, QRect(100, 100, 50, 90)},
        {Lock::All, QRect(100, 100, 150, 90)},
        {Lock::Right | Lock::Bottom, QRect(200, 150, 50, 40)},
        {Lock::Left | Lock::Bottom, QRect(100, 150, 50, 40)},
        {Lock::None, QRect(100, 100, 50, 40)},
    };
    for (const Case& c : cases) {
        const Form<SampleWindow> form = {{.name = "CanvasBox",
                                          .kind = "Canvas",
                                          .left = 100,
                                          .top = 100,
                                          .width = 50,
                                          .height = 40,
                                          .locks = c.locks}};
        SampleWindow w(form);
        // Width and height change in separate steps, so each lock has to deal with a resize in one
        // direction while the other stays the same.
        w.setWidth(700);
        w.setHeight(450);
        EXPECT_EQ(w.ControlNamed<Canvas>("CanvasBox").Bounds(), c.after) << c.locks;
        // Going back to the first size must give back exactly the first rectangle. An error that
        // builds up with each resize would show here.
        w.setWidth(600);
        w.setHeight(400);
        EXPECT_EQ(w.ControlNamed<Canvas>("CanvasBox").Bounds(), QRect(100, 100, 50, 40)) << c.locks;
    }
}

TEST(WidgetForm, ControlsOnAPageUseWindowCoordinatesAndFollowTheirPanel) {
    SampleWindow w(sampleForm());
    auto& cutq = w.ControlNamed<Listbox>("ListboxCutQ");
    auto& panel = w.ControlNamed<PagePanel>("SimpleAdvancedPagePanel");
    EXPECT_EQ(cutq.Bounds(), QRect(310, 100, 260, 230));
    // The form's page 2 is page(1) of the panel, since the form counts from 1 and the panel from
    // 0.
    EXPECT_EQ(cutq.parentWidget(), panel.page(1));
    // Bounds() speaks in window coordinates and Qt's geometry() in those of the parent. The panel
    // starts at 300, 40, so the list at 310, 100 lies at 10, 60 on its page.
    EXPECT_EQ(cutq.geometry().topLeft(), QPoint(10, 60)); // on the page, relative to the panel

    w.setHeight(500); // taller by 100: the panel and the list on its page both grow, nothing moves
    // The panel grows by 100 because its top and bottom are locked, and the list on its page grows
    // by the same 100, from 230 to 330. The button, locked at right and bottom, keeps its size and
    // moves from 365 to 465.
    EXPECT_EQ(panel.Bounds(), QRect(300, 40, 280, 400));
    EXPECT_EQ(cutq.Bounds(), QRect(310, 100, 260, 330));
    EXPECT_EQ(w.ControlNamed<Listbox>("ListboxTemplates").Bounds(), QRect(20, 40, 260, 400));
    EXPECT_EQ(w.ControlNamed<PushButton>("PushButtonCut").Bounds(), QRect(480, 465, 100, 26));
    EXPECT_EQ(w.ControlNamed<Label>("LabelTitle").Bounds(), QRect(20, 10, 200, 26));
}

TEST(WidgetForm, OnlyTheSelectedPagesControlsShow) {
    SampleWindow w(sampleForm());
    w.show();
    auto& panel = w.ControlNamed<PagePanel>("SimpleAdvancedPagePanel");
    auto& cutq = w.ControlNamed<Listbox>("ListboxCutQ");
    auto& popup = w.ControlNamed<PopupMenu>("PopupMenuMake");
    // Visible() is the control's own setting and stays true on a page that is not selected. Qt's
    // isVisible() also takes the parents into account, so it is false until the page comes up.
    EXPECT_TRUE(cutq.Visible());
    EXPECT_FALSE(cutq.isVisible());
    EXPECT_TRUE(popup.isVisible());
    panel.setSelectedPanelIndex(1);
    EXPECT_TRUE(cutq.isVisible());
    EXPECT_FALSE(popup.isVisible());
    // With two panels the valid indexes are 0 and 1, so 2 is just past the end and is refused.
    EXPECT_THROW(panel.setSelectedPanelIndex(2), OutOfBoundsException);
}

TEST(WidgetForm, ALaterControlLiesAboveAnEarlierOne) {
    const Form<SampleWindow> form = {
        {.name = "CanvasBelow", .kind = "Canvas", .left = 0, .top = 0, .width = 100, .height = 100},
        {.name = "CanvasAbove", .kind = "Canvas", .left = 50, .top = 50, .width = 100, .height = 100},
    };
    SampleWindow w(form);
    // The point 75, 75 lies in both squares, as one reaches from 0 to 100 and the other from 50 to
    // 150; the one made later must be found there. The point 25, 25 lies in the first square alone
    // and shows that it is still reachable.
    EXPECT_EQ(w.surface()->childAt(75, 75), w.FindControl("CanvasAbove")->widget());
    EXPECT_EQ(w.surface()->childAt(25, 25), w.FindControl("CanvasBelow")->widget());
}

TEST(WidgetForm, ACanvasIconButtonActsOnRelease) {
    SampleWindow w(sampleForm());
    // Building the window has already logged the Open events. They are dropped so that the list
    // holds the click alone.
    w.calls.clear();
    auto& icon = w.ControlNamed<Canvas>("CanvasIconCut");
    // The click is a press and a release at the same point, given in the canvas's own coordinates.
    // The handler receives 12 and 30 unchanged, with no window position added.
    QTest::mouseClick(&icon, Qt::LeftButton, {}, QPoint(12, 30));
    EXPECT_EQ(w.calls, QStringList({"MouseUp CanvasIconCut 12 30"}));
}

TEST(WidgetForm, AFailureStopsTheBuildAndKeepsWhatWasMade) {
    // A value a setter refuses (a control cannot be renamed) is found only while the form is built.
    const Form<SampleWindow> form = {
        {.name = "LabelOne", .kind = "Label", .properties = {{"Text", "one"}}},
        {.name = "TextFieldTwo",
         .kind = "TextField",
         .properties = {{"Text", "two"}, {"Name", "TextFieldOther"}, {"ReadOnly", true}},
         .events = {on("TextChange", &TextField::TextChange, &SampleWindow::TextFieldWidth_TextChange)}},
        {.name = "LabelThree", .kind = "Label"},
    };
    // The exception leaves the constructor, so no window is left to look at. This half can just
    // show that the error reaches the caller; the state after it needs a host that was constructed
    // before the build.
    try {
        SampleWindow w(form);
        FAIL() << "the build went through";
    } catch (const InvalidArgumentException&) {
    }

    // Built step by step to look at the host after the failure.
    SampleWindow host({});
    EXPECT_THROW(FormBuilder::build(host, form), InvalidArgumentException);
    // The control whose property was refused stays on the host beside the finished one before it.
    // A caller that catches the exception has to expect such a half-made control.
    ASSERT_EQ(host.Controls().size(), 2u);
    auto& two = host.ControlNamed<TextField>("TextFieldTwo");
    EXPECT_EQ(two.Text(), "two");   // applied before the failing entry
    EXPECT_FALSE(two.isReadOnly()); // not after it
    // Events are bound after a row's properties, so the refused Name leaves this field without its
    // handler.
    EXPECT_TRUE(two.BoundEvents().isEmpty());
    EXPECT_EQ(host.FindControl("LabelThree"), nullptr);
}

// Property names, kinds, duplicate names and parents can be judged from the rows alone, and that
// is done before the first control is made. What a setter thinks of a value is found out later,
// during the build.
TEST(WidgetForm, TheWholeFormIsCheckedBeforeAnyControlIsMade) {
    using W = SampleWindow;
    struct Case {
        const char* name;
        Form<W> form;
        QString message;
    };
    // These two rows are correct and are reused in several cases, so the fault in each case comes
    // from the other row, from the order or from the repetition.
    const FormRow<W> label = {.name = "LabelOne", .kind = "Label", .properties = {{"Text", "one"}}};
    const FormRow<W> panel = {.name = "PagePanelModes", .kind = "PagePanel", .properties = {{"PanelCount", 2}}};
    // In the first case two good rows stand before the misspelt one; a check made row by row while
    // building would have left two controls behind. The message names the control, its class and
    // the property, so the faulty row can be found.
    const Case cases[] = {
        {"misspelt property in the last row",
         {label,
          panel,
          {.name = "ListboxCutQ",
           .kind = "Listbox",
           .parent = "PagePanelModes",
           .page = 2,
           .properties = {{"ColumnCount", 2}, {"DefaultRowHieght", 32}}}},
         "ListboxCutQ (Listbox) has no property DefaultRowHieght"},
        {"property of another class",
         {label, {.name = "LabelTwo", .kind = "Label", .properties = {{"Caption", "x"}}}},
         "LabelTwo (Label) has no property Caption"},
        {"unknown kind", {label, {.name = "GaugeOne", .kind = "Gauge"}}, "GaugeOne: no control class Gauge"},
        {"name twice", {label, label}, "a control named LabelOne exists already"},
        {"name the host has", {{.name = "LabelHost", .kind = "Label"}}, "a control named LabelHost exists already"},
        {"parent made later",
         {{.name = "LabelOnPage", .kind = "Label", .parent = "PagePanelModes", .page = 1}, panel},
         "LabelOnPage: no page panel named PagePanelModes before it"},
        {"parent not a page panel",
         {label, {.name = "LabelOnLabel", .kind = "Label", .parent = "LabelOne", .page = 1}},
         "LabelOnLabel: no page panel named LabelOne before it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleWindow host({});
        // The host already owns one control. It supplies the name clash for one case, and in each
        // case the count must still be 1 after the refusal.
        host.AddControl("LabelHost", new Label);
        try {
            FormBuilder::build(host, c.form);
            ADD_FAILURE() << "the form was built";
        } catch (const InvalidArgumentException& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(host.Controls().size(), 1u) << "a control was made";
    }
}

TEST(WidgetForm, WindowPropertiesAreCheckedBeforeAnyIsApplied) {
    SampleWindow w({});
    // Title is valid and stands first, so it would be changed if names were checked while
    // applying. It keeps the "Sample" that the constructor gave it.
    EXPECT_THROW(w.ApplyProperties({{"Title", "Changed"}, {"Widht", 300}}), InvalidArgumentException);
    EXPECT_EQ(w.Title(), "Sample");
    EXPECT_FALSE(w.StoredProperty("Widht").isValid());
    // Window properties of no effect here are kept as given.
    w.ApplyProperties({{"MacProcID", 0}, {"FullScreen", false}});
    EXPECT_EQ(w.StoredProperty("MacProcID"), QVariant(0));
}

TEST(WidgetForm, RefusesDuplicateNamesUnknownKindsAndOtherThreads) {
    SampleWindow w({});
    w.AddControl("LabelA", new Label);
    auto* second = new Label;
    EXPECT_THROW(w.AddControl("LabelA", second), InvalidArgumentException);
    // A refused control is not taken over by the window, so the caller still owns it and has to
    // delete it. The same holds for the label refused on the other thread.
    delete second;
    EXPECT_THROW(ControlFactory::create("Gauge"), InvalidArgumentException);

    // The label is made on the main thread, as Qt requires for widgets. That leaves AddControl as
    // the one call made from the wrong thread.
    Label* offThread = new Label;
    bool refused = false;
    // The exception is caught inside the thread, because one that escaped from it would end the
    // program. The flag can be a plain bool, since it is read after join().
    std::thread t([&] {
        try {
            w.AddControl("LabelB", offThread);
        } catch (const ThreadAccessingUIException&) {
            refused = true;
        }
    });
    t.join();
    EXPECT_TRUE(refused);
    EXPECT_EQ(w.FindControl("LabelB"), nullptr);
    delete offThread;
}

TEST(WidgetForm, EscapeAndReturnPressTheCancelAndDefaultButtons) {
    const Form<SampleWindow> form = {
        {.name = "btnOK", .kind = "PushButton", .properties = {{"Caption", "Install Update"}, {"Default", true}}},
        {.name = "btnCancel", .kind = "PushButton", .properties = {{"Caption", "Remind Me Later"}, {"Cancel", true}}},
    };
    SampleWindow w(form);
    w.show();
    QStringList pressed;
    for (const char* name : {"btnOK", "btnCancel"}) {
        auto& b = w.ControlNamed<PushButton>(name);
        // The row binds no Action, so the test sets the handler directly on each control. Both
        // write to one list, which shows which button was pressed and in what order.
        b.Action = [&pressed](PushButton& button) { pressed << button.Name(); };
    }
    // The keys go to the window and not to a button, so the window has to find the Default button
    // for Return and the Cancel button for Escape.
    QTest::keyClick(&w, Qt::Key_Return);
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_EQ(pressed, QStringList({"btnOK", "btnCancel"}));
    EXPECT_TRUE(w.isVisible());
}

// Type 1 is the dialog that Escape closes and type 0 the document window that stays open. The form
// is empty, so there is no Cancel button that could take the key first.
TEST(WidgetForm, EscapeClosesADialogButNotADocumentWindow) {
    for (int type : {0, 1}) {
        SampleWindow w({});
        // The constructor has already set Type to 0, so this changes the type of a finished window
        // before it is shown.
        w.SetProperty("Type", type);
        w.show();
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_EQ(w.isVisible(), type == 0) << type;
    }
}

} // namespace
