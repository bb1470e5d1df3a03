/*
 * Puts the licence agreement before the user at program start and tells the start whether to go
 * on. AskAtStart runs the window modally and gets control back once a button has been pressed. The
 * buttons report through shared state, not through a return value: Accept writes Module1::Eula,
 * Decline asks the application to quit, and AskAtStart then reads both. Until AskAtStart has its
 * answer, the window refuses to close; CloseAnswered lifts that by setting mayClose_.
 */
#include "dialogs/WindowEULA.h"

#include "data/App.h"
#include "data/Module1.h"
#include "platform/Text.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/FormBuilder.h"
#include "platform/widgets/FormDefaults.h"
#include "platform/widgets/OneWindow.h"
#include "updater/UpdateChecker.h"

namespace {
// The one holder behind instance() and exists(). AskAtStart depends on it: its two possible
// showings and the final close all reach the same window.
OneWindow<WindowEULA> g_window;
} // namespace

// Builds the window on first need, so a start with a stored acceptance never creates it.
WindowEULA* WindowEULA::instance() {
    return g_window.instance([] { return new WindowEULA(); });
}

bool WindowEULA::exists() {
    return g_window.exists();
}

// The text is built on the first call and kept until the program ends, so the returned reference
// stays valid for callers.
const QString& WindowEULA::AgreementText() {
    // Lines run long: the text area wraps them.
    static const QString text = QStringLiteral(
        "SORBANE END-USER LICENCE AGREEMENT\r\n\r\n"
        "Please read this agreement carefully before you use Sorbane (the \"Software\"). By choosing \"Accept\" you "
        "agree to be bound by its terms. If you do not agree, choose \"Decline\": the Software will close and may not "
        "be used.\r\n\r\n"
        "1. Licence. The licensor grants you a non-exclusive, non-transferable licence to install and use the Software "
        "on computers that you own or control, for cutting vehicle paint-protection and window-tint film in the course "
        "of your own business.\r\n\r\n"
        "2. Templates. Cut templates, previews and calibration patterns that the Software downloads from the "
        "licensor's template service are licensed to you for cutting film with the Software only. You may not copy, "
        "publish, sell or pass them on, in whole or in part, nor use them with other software or devices except as the "
        "Software itself sends them to your cutter.\r\n\r\n"
        "3. Records. Each cut you make is recorded at the template service with the template, its size and any "
        "correction applied, the vehicle chosen and the version of the Software. These records serve billing, support "
        "and the improvement of the templates.\r\n\r\n"
        "4. Restrictions. You may not reverse engineer, decompile or disassemble the Software except as the law "
        "expressly permits, nor rent, lease or lend it, nor remove any notice of ownership from it.\r\n\r\n"
        "5. Updates. The Software may look for updates and offer to install them. Updates are covered by this "
        "agreement unless they come with terms of their own.\r\n\r\n"
        "6. No warranty. The Software and the templates are provided \"as is\". Film, cutters and vehicles differ: "
        "check every template against the vehicle before cutting, and cut a calibration pattern whenever you change "
        "film or cutter. The licensor does not warrant that the Software will be free of faults or that a template "
        "will fit a particular vehicle.\r\n\r\n"
        "7. Limitation of liability. To the extent the law allows, the licensor is not liable for lost film, lost "
        "time, lost profits or any indirect or consequential damage arising from the use of the Software or the "
        "templates, and its total liability shall not exceed the fees you paid for the Software in the twelve months "
        "before the claim.\r\n\r\n"
        "8. Termination. This licence ends automatically if you fail to comply with its terms. On termination you must "
        "stop using the Software and delete every copy of it and of the templates.\r\n\r\n"
        "9. Governing law. This agreement is governed by the law of the place where the licensor has its seat, unless "
        "the law of your country requires otherwise.");
    return text;
}

WindowEULA::WindowEULA() {
    setObjectName(QStringLiteral("WindowEULA"));
    // The minimum size equals the starting size, 600 by 400, so the window can grow but not shrink
    // below the layout of the form. The missing close button goes together with Event_CancelClose,
    // which turns down close requests that arrive by other ways.
    ApplyProperties({{"Title", "EULA"},
                     {"Width", 600},
                     {"Height", 400},
                     {"MinimumWidth", 600},
                     {"MinimumHeight", 400},
                     {"MaximumWidth", 32000},
                     {"MaximumHeight", 32000},
                     {"Resizeable", true},
                     {"Type", 1},
                     {"HasCloseButton", false},
                     {"HasMinimizeButton", false},
                     {"HasMaximizeButton", false},
                     {"HasFullScreenButton", false},
                     {"Visible", true},
                     {"MenuBarVisible", true},
                     {"HasBackgroundColor", false},
                     {"BackgroundColor", QColor(255, 255, 255)},
                     {"FullScreen", false},
                     {"Composite", false},
                     {"DefaultLocation", 0},
                     {"MacProcID", 0}});
    // Shown, in the tab order, on the window itself.
    const PropertyList placed = {{"Visible", true}, {"TabStop", true}, {"TabPanelIndex", 0}};
    using W = WindowEULA;
    // The measures fit the 600 by 400 window: the text area ends at 20 + 560 = 580, and so does
    // Accept at 500 + 80, which leaves a margin of 20. Decline ends at 408 + 80 = 488, 12 before
    // Accept. The text area is locked on all sides and so stretches with the window, while the
    // buttons are locked right and bottom and keep their distance from that corner. A change of
    // one measure or of the window size needs the others checked.
    const Form<W> form = {
        {.name = "TextAreaEULA_Text",
         .kind = "TextArea",
         .left = 20,
         .top = 20,
         .width = 560,
         .height = 340,
         .locks = Lock::All,
         .properties = FormDefaults::textArea(FormDefaults::join(placed, {{"TabIndex", 0},
                                                                          {"ReadOnly", true},
                                                                          {"Multiline", true},
                                                                          {"HasVerticalScrollbar", true},
                                                                          {"HasHorizontalScrollbar", false},
                                                                          {"AllowStyledText", true},
                                                                          {"BackgroundColor", QColor(255, 255, 255)},
                                                                          {"TextColor", QColor(0, 0, 0)},
                                                                          {"TextAlignment", 2},
                                                                          {"LineSpacing", 1.0},
                                                                          {"LineHeight", 0.0},
                                                                          {"HideSelection", true},
                                                                          {"UnicodeMode", 0},
                                                                          {"Format", ""}})),
         .events = {on("Open", &Control::Open, &W::TextAreaEULA_Text_Open)}},
        {.name = "PushButtonEULA_decline",
         .kind = "PushButton",
         .left = 408,
         .top = 372,
         .width = 80,
         .height = 20,
         .locks = Lock::Right | Lock::Bottom,
         .properties = FormDefaults::button(FormDefaults::join(
             placed, {{"TabIndex", 1}, {"Caption", "Decline"}, {"Cancel", true}, {"InitialParent", ""}})),
         .events = {on("Action", &PushButton::Action, &W::PushButtonEULA_decline_Action)}},
        {.name = "PushButtonEULA_accept",
         .kind = "PushButton",
         .left = 500,
         .top = 372,
         .width = 80,
         .height = 20,
         .locks = Lock::Right | Lock::Bottom,
         .properties = FormDefaults::button(FormDefaults::join(
             placed, {{"TabIndex", 2}, {"Caption", "Accept"}, {"Cancel", false}, {"InitialParent", ""}})),
         .events = {on("Action", &PushButton::Action, &W::PushButtonEULA_accept_Action)}},
    };
    // Building comes first: the Open events go to controls that must already exist, and the text
    // area receives the agreement from its Open handler.
    FormBuilder::build(*this, form);
    RaiseOpenEvents();
}

// This and the two button getters find their control by the name given in the form; renaming one
// there means renaming it here.
TextArea& WindowEULA::TextAreaEULA_Text() const {
    return ControlNamed<TextArea>(QStringLiteral("TextAreaEULA_Text"));
}

PushButton& WindowEULA::PushButtonEULA_decline() const {
    return ControlNamed<PushButton>(QStringLiteral("PushButtonEULA_decline"));
}

PushButton& WindowEULA::PushButtonEULA_accept() const {
    return ControlNamed<PushButton>(QStringLiteral("PushButtonEULA_accept"));
}

// Runs while the window is being constructed, so the agreement is in place before ShowModalWithin
// first shows it.
void WindowEULA::TextAreaEULA_Text_Open(TextArea& area) {
    area.setValue(Text::replaceAll(AgreementText(), QStringLiteral("<C13>"), QStringLiteral("\r")));
}

// The answer is stored before the window hides, because AskAtStart tests Module1::Eula again as
// soon as the modal run returns. "Accepted" fails the test for "Declined", so the window is not
// shown a second time.
void WindowEULA::PushButtonEULA_accept_Action(PushButton&) {
    Module1::Eula = QStringLiteral("Accepted");
    // Hiding ends the modal run; the start then closes the window.
    hide();
}

// The stored answer is not touched here. AskAtStart learns of the refusal from App::quitRequested
// and not from Module1::Eula.
void WindowEULA::PushButtonEULA_decline_Action(PushButton&) {
    Module1::CloseWindows();
    App::Quit();
}

// 27 is the character code of Escape. True marks the key as dealt with, which matters because
// Decline is the form's Cancel button; other keys give false and take their usual course.
bool WindowEULA::Event_KeyDown(const QString& key) {
    // Only the buttons answer the agreement: Escape neither declines nor dismisses it.
    return key == QString(QChar(27));
}

// True refuses the close. The argument is ignored, so the answer rests on mayClose_ alone, also
// while the application is quitting.
bool WindowEULA::Event_CancelClose(bool) {
    return !mayClose_;
}

void WindowEULA::ShowModalWithin(QWidget* parent) {
    // The window flags are passed along because Qt's setParent with a parent alone resets them and
    // would turn the window into a child embedded in the parent. Without a parent, or with the
    // same one as before, the window stays where it is.
    if (parent && parentWidget() != parent)
        setParent(parent, windowFlags());
    ShowModal();
}

// The flag must be set before Close(), or Event_CancelClose would refuse this close too.
void WindowEULA::CloseAnswered() {
    mayClose_ = true;
    Close();
}

// With "Accepted" stored, both tests fail, no window is built and the result is true. With an
// empty answer the first test shows the window, and Accept then makes the second one fail. With
// "declined" stored only the second test shows it. Decline in either showing leads to false.
bool WindowEULA::AskAtStart(QWidget* parent) {
    // A quit may already be under way when the start gets here; no question is asked then.
    if (App::quitRequested)
        return false;
    if (Module1::Eula.isEmpty())
        instance()->ShowModalWithin(parent);
    // The quit flag is tested again because the first showing may have ended in Decline, and the
    // window must not come back while the program is quitting.
    if (!App::quitRequested && Text::equalsCI(Module1::Eula, QStringLiteral("Declined")))
        instance()->ShowModalWithin(parent);
    // Without the exists() test, instance() would build a window just to close it when no question
    // was asked.
    if (exists())
        instance()->CloseAnswered();
    return !App::quitRequested;
}
