// Hosting a container as a modal dialog: sizes, the answer, changing containers, and closing the host
// another way.
#include "dialogs/DialogUtilities.h"
#include "platform/Exceptions.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/FormBuilder.h"
#include "platform/widgets/PagePanel.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// A 500 x 300 container with a list and two buttons, like the plotter-setup panels.
class SamplePanel : public DialogContainer {
public:
    // The form is static, so it is built once and shared by each panel made later. The open events
    // come last, when the controls they may concern exist.
    SamplePanel() {
        ApplyProperties({{"Width", 500}, {"Height", 300}});
        static const Form<SamplePanel> form = {
            {.name = "ListboxDevices",
             .kind = "Listbox",
             .left = 20,
             .top = 20,
             .width = 460,
             .height = 220,
             .locks = Lock::All,
             .properties = {{"HasBorder", true}}},
            {.name = "PushButtonOK",
             .kind = "PushButton",
             .left = 380,
             .top = 260,
             .width = 100,
             .height = 24,
             .locks = Lock::Right | Lock::Bottom,
             .properties = {{"Caption", "OK"}, {"Default", true}},
             .events = {on("Action", &PushButton::Action, &SamplePanel::PushButtonOK_Action)}},
        };
        FormBuilder::build(*this, form);
        RaiseOpenEvents();
    }
    // EndDialog stores the answer in DialogReturn first and then closes the current host. It
    // throws when there is no host.
    void PushButtonOK_Action(PushButton&) { EndDialog("OK"); }
};

TEST(HostedDialog, TheHostTakesTheContainersSizeAndTheHandlersAnswer) {
    auto panel = std::make_shared<SamplePanel>();
    QRect containerPlace, panelPlace;
    QSize hostSize;
    int selectedPage = -1;
    // This handler runs in place of the modal loop, while the host is alive. Sizes and places are
    // copied out here because the host is gone once Host returns.
    testUi().modalHandler = [&](QDialog& d) {
        auto& host = dynamic_cast<CustomDialogs&>(d);
        EXPECT_EQ(DialogUtilities::GC.data(), &host);
        hostSize = QSize(host.Width(), host.Height());
        panelPlace = host.DialogPanel().Bounds();
        containerPlace = panel->geometry();
        selectedPage = host.DialogPanel().SelectedPanelIndex();
        EXPECT_EQ(panel->parentWidget(), host.DialogPanel().page(0));
        TestEnv::renderToPng(&host, "HostedDialog_sample");
        panel->ControlNamed<PushButton>("PushButtonOK").Press();
        // The handler reports Rejected although OK was pressed. Host must therefore take its
        // answer from the container and not from the dialog's result code.
        return int(QDialog::Rejected);
    };
    // The second argument receives the container being hosted, which lets the caller fill its
    // controls without knowing the host.
    const QString answer = DialogUtilities::Host(panel, [](DialogContainer& c) {
        DialogUtilities::FormatListBox(&c.ControlNamed<Listbox>("ListboxDevices"), "", "50%,50%", "CE7000|Graphtec", 0);
    });
    EXPECT_EQ(answer, "OK");
    EXPECT_EQ(hostSize, QSize(500, 300));
    // The host's form has a panel of 460 x 316. Being locked left, top and right, it gains the 40
    // by which the window grows to 500, and its height stays 316.
    EXPECT_EQ(panelPlace, QRect(0, 0, 500, 316)); // follows the width, keeps its height
    EXPECT_EQ(containerPlace, QRect(0, 0, 500, 300));
    EXPECT_EQ(selectedPage, 0);
    EXPECT_TRUE(DialogUtilities::GC.isNull());
    EXPECT_EQ(DialogUtilities::CCDialog, panel); // still the last container hosted
    // Qt deletes child widgets along with their parent. The container has to be taken off the
    // host's page before the host goes, or the shared pointer would be left with a deleted object.
    EXPECT_EQ(panel->parentWidget(), nullptr);   // and alive after its host has gone
    EXPECT_EQ(testUi().modalWindows, QStringList({"CustomDialogs"}));
}

// A container locked to the right edge keeps its own width in the sized host, and follows the window after.
TEST(HostedDialog, AContainerLockedRightStaysInsideItsHost) {
    auto panel = std::make_shared<SamplePanel>();
    // The host starts 460 wide and grows to 500 for this container. If the right lock followed
    // that growth too, the container would come out 540 wide. Only the later step from 500 to 600
    // may widen it, by 100.
    panel->setLocks(Lock::Left | Lock::Top | Lock::Right);
    QRect placed, widened;
    testUi().modalHandler = [&](QDialog& d) {
        auto& host = dynamic_cast<CustomDialogs&>(d);
        placed = panel->geometry();
        host.setWidth(600);
        widened = panel->geometry();
        // Ends the dialog after both measurements, since it closes the host they depend on.
        panel->EndDialog("OK");
        return int(QDialog::Rejected);
    };
    DialogUtilities::Host(panel);
    EXPECT_EQ(placed, QRect(0, 0, 500, 300));
    EXPECT_EQ(widened, QRect(0, 0, 600, 300));
}

TEST(HostedDialog, ChangingContainersFromInsideAHostedOne) {
    auto first = std::make_shared<SamplePanel>();
    auto second = std::make_shared<SamplePanel>();
    // Hosting the second container calls the same handler again from within itself. The depth
    // tells the two calls apart; without it the first branch would run each time and nest without
    // end.
    int depth = 0;
    testUi().modalHandler = [&](QDialog&) {
        if (++depth == 1) {
            // The first container closes its host with "Cancel" and hosts the second from its handler.
            first->EndDialog("Cancel");
            EXPECT_EQ(DialogUtilities::Host(second), "Cancel");
        } else {
            second->EndDialog("Cancel");
        }
        return int(QDialog::Rejected);
    };
    // The outer call still answers from its own container after the inner one has finished. It
    // does not put CCDialog back, so that keeps pointing to the second container.
    EXPECT_EQ(DialogUtilities::Host(first), "Cancel");
    EXPECT_TRUE(DialogUtilities::GC.isNull());
    EXPECT_EQ(DialogUtilities::CCDialog, second);
    EXPECT_EQ(testUi().modalWindows.size(), 2);
}

// However the user closes the host, no reference to it stays behind, and no answer reads as "Cancel".
TEST(HostedDialog, ClosingTheHostAnotherWayLeavesNoHostAndACancel) {
    const std::function<void(QDialog&)> ways[] = {
        [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](QDialog& d) { d.close(); },
        [](QDialog& d) { d.reject(); },
    };
    for (const auto& closeIt : ways) {
        auto panel = std::make_shared<SamplePanel>();
        testUi().modalHandler = [&](QDialog& d) {
            // The host must be visible first: otherwise the check that it is hidden afterwards
            // would pass without the close having done anything.
            d.show();
            closeIt(d);
            EXPECT_TRUE(DialogUtilities::GC.isNull());
            EXPECT_FALSE(d.isVisible());
            return int(QDialog::Rejected);
        };
        EXPECT_EQ(DialogUtilities::Host(panel), "Cancel");
        // The container's own field stays empty. The "Cancel" is supplied by Host when no answer
        // was given.
        EXPECT_EQ(panel->DialogReturn, "");
    }
}

TEST(HostedDialog, NothingToEmbedOrNoHostToClose) {
    // CCDialog is static and keeps the last container hosted, so an earlier test may have left
    // one. The constructor embeds whatever it holds and throws when it is empty.
    DialogUtilities::CCDialog.reset();
    EXPECT_THROW(CustomDialogs host, NilObjectException);
    SamplePanel orphan;
    EXPECT_THROW(orphan.EndDialog("OK"), NilObjectException);
    EXPECT_EQ(orphan.DialogReturn, "OK"); // written before the host was looked for
    EXPECT_THROW(DialogUtilities::Host(nullptr), NilObjectException);
}

TEST(HostedDialog, TheHostsOwnForm) {
    // The constructor takes its container from CCDialog, so this has to be set before the host is
    // made.
    DialogUtilities::CCDialog = std::make_shared<SamplePanel>();
    CustomDialogs host;
    EXPECT_EQ(host.Title(), "");
    EXPECT_EQ(host.Type(), 1);
    EXPECT_EQ(host.Controls().size(), 1u);
    auto& panel = host.DialogPanel();
    EXPECT_EQ(panel.PanelCount(), 1);
    EXPECT_EQ(panel.Locks(), unsigned(Lock::Left | Lock::Top | Lock::Right));
    // Constructing the host does not fit it to the 500 x 300 container: it keeps the 460 x 300 of
    // its own form. The fitting seen in the other tests belongs to hosting through Host.
    EXPECT_EQ(QSize(host.Width(), host.Height()), QSize(460, 300));
    EXPECT_EQ(panel.Bounds(), QRect(0, 0, 460, 316));
}

} // namespace
