// The licence-agreement window: its form and text, the start's agreement step, Accept, Decline, and that
// nothing else dismisses it.
#include "support/EventLoop.h"
#include "support/QtPrint.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"
#include "support/TitleBar.h"

#include "data/App.h"
#include "data/Module1.h"
#include "dialogs/WindowEULA.h"
#include "platform/Busy.h"
#include "platform/Seams.h"
#include "platform/widgets/Controls.h"
#include "updater/windows/RoreUpdateWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using EventLoop::settle;

// Runs modal windows as the program does, in their own event loop, so a test sees what really ends them.
class ModalLoopUi : public RecordingUi {
public:
    // What the user does once the licence window is up, run from inside its modal loop.
    std::function<void(WindowEULA&)> whenShown;

    // exec() blocks until the dialog ends, so the user's part has to be queued beforehand. The
    // dialog is the timer's context object, which drops the call if the dialog is destroyed first.
    // The class name is recorded before anything else, so a test can tell which windows came up
    // and how often.
    int runModal(QDialog& dialog) override {
        modalWindows << QString::fromUtf8(dialog.metaObject()->className());
        Busy::Wait wait(&dialog);
        if (whenShown) {
            // Delivered by the loop that exec starts once the window is shown.
            QTimer::singleShot(0, &dialog, [this, &dialog] {
                auto* eula = dynamic_cast<WindowEULA*>(&dialog);
                ASSERT_NE(eula, nullptr) << "another modal window came up";
                EXPECT_TRUE(eula->isVisible());
                whenShown(*eula);
            });
        }
        return dialog.exec();
    }
};

// The next control in the focus chain after w and the widgets inside it.
QWidget* nextAfter(QWidget* w) {
    QWidget* n = w->nextInFocusChain();
    while (n != w && w->isAncestorOf(n))
        n = n->nextInFocusChain();
    return n;
}

TEST(WindowEULA, BuiltFromItsForm) {
    WindowEULA* w = WindowEULA::instance();
    w->show();
    EXPECT_EQ(w->Title(), "EULA");
    EXPECT_EQ(w->Width(), 600);
    EXPECT_EQ(w->Height(), 400);
    EXPECT_EQ(w->Type(), 1);
    const Qt::WindowFlags flags = w->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // Its own title bar, without a button: window managers that keep buttons the hints leave out draw none.
    EXPECT_EQ(TitleBar::buttons(*w), QStringList());
    // The bar must exist as well, since the empty button list above would also fit a window
    // without one.
    EXPECT_NE(TitleBar::ownBar(*w), nullptr);

    const struct {
        const char* name;
        QRect place;
    } places[] = {{"TextAreaEULA_Text", {20, 20, 560, 340}},
                  {"PushButtonEULA_decline", {408, 372, 80, 20}},
                  {"PushButtonEULA_accept", {500, 372, 80, 20}}};
    ASSERT_EQ(w->Controls().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(w->Controls()[i]->Name(), places[i].name);
        EXPECT_EQ(w->Controls()[i]->Bounds(), places[i].place) << places[i].name;
    }
    // The named accessors must give the same objects as the list, not merely controls with equal
    // names.
    EXPECT_EQ(&w->TextAreaEULA_Text(), w->Controls()[0]);
    EXPECT_EQ(&w->PushButtonEULA_decline(), w->Controls()[1]);
    EXPECT_EQ(&w->PushButtonEULA_accept(), w->Controls()[2]);
    EXPECT_EQ(w->PushButtonEULA_decline().Caption(), "Decline");
    EXPECT_EQ(w->PushButtonEULA_accept().Caption(), "Accept");
    EXPECT_TRUE(w->PushButtonEULA_decline().Cancel());
    EXPECT_FALSE(w->PushButtonEULA_decline().Default());
    EXPECT_FALSE(w->PushButtonEULA_accept().Default());
    // nextAfter() is used instead of the plain chain, since the text area's own inner widgets may
    // come before the Decline button.
    EXPECT_EQ(nextAfter(&w->TextAreaEULA_Text()), &w->PushButtonEULA_decline());
    EXPECT_EQ(nextAfter(&w->PushButtonEULA_decline()), &w->PushButtonEULA_accept());

    TextArea& area = w->TextAreaEULA_Text();
    EXPECT_TRUE(area.ReadOnly());
    EXPECT_EQ(area.Value(), WindowEULA::AgreementText()) << "the text reaches the control character for character";
    EXPECT_EQ(area.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    settle();
    TestEnv::renderToPng(w, QStringLiteral("WindowEULA"));
}

TEST(WindowEULA, TheAgreementIsATitleThenParagraphsWithCrLfLines) {
    const QString& text = WindowEULA::AgreementText();
    // Once the text is split at blank lines, a stray carriage return or line feed left in a piece
    // means a single line break or an odd one. Two blank breaks in a row would give an empty
    // piece, which the loop rejects as well.
    const QStringList paragraphs = text.split(QStringLiteral("\r\n\r\n"));
    ASSERT_GT(paragraphs.size(), 3);
    EXPECT_EQ(paragraphs[0], paragraphs[0].toUpper());
    EXPECT_TRUE(paragraphs[0].contains(QStringLiteral("LICENCE AGREEMENT")));
    for (const QString& p : paragraphs) {
        EXPECT_FALSE(p.isEmpty());
        EXPECT_FALSE(p.contains(u'\r') || p.contains(u'\n')) << p.toStdString();
    }
    EXPECT_FALSE(text.endsWith(u'\n'));
    EXPECT_FALSE(text.contains(QStringLiteral("<C13>")));
}

TEST(WindowEULA, TheTextAreaGrowsWithTheWindowAndTheButtonsKeepToTheCorner) {
    WindowEULA* w = WindowEULA::instance();
    // Growing from 600 by 400 to 700 by 450 adds 100 and 50. The text area takes them as size, 560
    // + 100 and 340 + 50, while the buttons take them as position: Decline moves from (408, 372)
    // to (508, 422).
    w->setWidth(700);
    w->setHeight(450);
    EXPECT_EQ(w->TextAreaEULA_Text().Bounds(), QRect(20, 20, 660, 390));
    EXPECT_EQ(w->PushButtonEULA_decline().Bounds(), QRect(508, 422, 80, 20));
    EXPECT_EQ(w->PushButtonEULA_accept().Bounds(), QRect(600, 422, 80, 20));

    // Asks for less than the built size while the window is larger, so it must shrink, but only as
    // far as 600 by 400.
    w->setWidth(300);
    w->setHeight(200);
    EXPECT_EQ(w->Width(), 600) << "never smaller than it was built";
    EXPECT_EQ(w->Height(), 400);
}

TEST(WindowEULA, TheStartAsksWhileTheStoredAnswerIsEmptyOrDeclined) {
    // An empty answer and "Declined" in either spelling bring the window up. Other text, such as
    // "Yes", counts as agreement: nothing is shown and the stored value is left as it is.
    const struct {
        const char* stored;
        int shown;
        const char* after;
    } cases[] = {
        {"", 1, "Accepted"},         {"Declined", 1, "Accepted"}, {"declined", 1, "Accepted"},
        {"Accepted", 0, "Accepted"}, {"Yes", 0, "Yes"},
    };
    for (const auto& c : cases) {
        Module1::Eula = QString::fromUtf8(c.stored);
        testUi().modalWindows.clear();
        // Stands in for the modal loop: it presses Accept at once and returns. The 0 equals
        // QDialog::Rejected, yet AskAtStart must return true, so its answer may not rest on an
        // accepted dialog code.
        testUi().modalHandler = [](QDialog& d) {
            static_cast<WindowEULA&>(d).PushButtonEULA_accept().Press();
            return 0;
        };

        EXPECT_TRUE(WindowEULA::AskAtStart(nullptr)) << c.stored;

        EXPECT_EQ(testUi().modalWindows.size(), c.shown) << c.stored;
        EXPECT_EQ(Module1::Eula, c.after) << c.stored;
        // Lets the window's deletion happen, so that the next round starts without one.
        settle();
        EXPECT_FALSE(WindowEULA::exists()) << "no licence window stays after the start";
        EXPECT_FALSE(App::quitRequested);
    }
}

TEST(WindowEULA, AcceptEndsTheModalRunAndRecordsTheAnswer) {
    ModalLoopUi ui;
    Seams::active().ui = &ui;
    QWidget parent;
    parent.show();
    ui.whenShown = [&parent](WindowEULA& w) {
        // Checked from inside the modal run, as the window is gone by the time AskAtStart has
        // returned and settle() has run.
        EXPECT_TRUE(w.isModal());
        EXPECT_EQ(w.parentWidget(), &parent) << "shown within the main window";
        QTest::mouseClick(&w.PushButtonEULA_accept(), Qt::LeftButton);
    };

    EXPECT_TRUE(WindowEULA::AskAtStart(&parent));

    EXPECT_EQ(Module1::Eula, "Accepted");
    EXPECT_EQ(ui.modalWindows, QStringList{"WindowEULA"});
    settle();
    EXPECT_FALSE(WindowEULA::exists());
}

TEST(WindowEULA, DeclineClosesTheUpdateWindowAndQuitsWithExitCodeZero) {
    ModalLoopUi ui;
    Seams::active().ui = &ui;
    // A stored refusal makes the start ask again, and must still be there after the second one.
    Module1::Eula = QStringLiteral("Declined");
    RoreUpdateWindow::instance()->show();
    ui.whenShown = [](WindowEULA& w) { QTest::mouseClick(&w.PushButtonEULA_decline(), Qt::LeftButton); };

    // The start runs inside the program's event loop, which the quit ends with its exit code.
    bool goOn = true;
    // Queued so that it runs within exec() below; a quit requested before that loop had started
    // would not end it.
    QTimer::singleShot(0, [&goOn] { goOn = WindowEULA::AskAtStart(nullptr); });
    EXPECT_EQ(QCoreApplication::exec(), 0);

    EXPECT_FALSE(goOn);
    EXPECT_TRUE(App::quitRequested);
    EXPECT_EQ(Module1::Eula, "Declined") << "the next start asks again";
    EXPECT_EQ(ui.modalWindows.size(), 1) << "not asked a second time on the way out";
    settle();
    EXPECT_FALSE(RoreUpdateWindow::exists());
}

TEST(WindowEULA, NeitherEscapeNorACloseRequestDismissesIt) {
    ModalLoopUi ui;
    Seams::active().ui = &ui;
    ui.whenShown = [](WindowEULA& w) {
        // Escape is tried on both controls because they may treat the key differently, and Decline
        // is marked as the Cancel button, the one Escape would normally press.
        QTest::keyClick(&w.TextAreaEULA_Text(), Qt::Key_Escape);
        QTest::keyClick(&w.PushButtonEULA_decline(), Qt::Key_Escape);
        w.close();
        w.Close();
        // What the window system delivers for the window manager's close (Alt+F4, its window menu).
        QCloseEvent fromWindowManager;
        // Sent to the native window's object rather than to the widget, as a real close request
        // would be. sendEvent() returns after the event has been handled, so its accepted state
        // can be read straight away.
        QCoreApplication::sendEvent(w.windowHandle(), &fromWindowManager);
        EXPECT_FALSE(fromWindowManager.isAccepted());
        // A close that had only been scheduled would take effect here, before the checks that
        // follow.
        settle();
        EXPECT_TRUE(WindowEULA::exists());
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(App::quitRequested) << "Escape does not decline either";
        QTest::keyClicks(&w.TextAreaEULA_Text(), QStringLiteral("typed"));
        EXPECT_EQ(w.TextAreaEULA_Text().Value(), WindowEULA::AgreementText());
        // The modal loop is still running after all the refused attempts, and AskAtStart returns
        // only once an answer ends it.
        w.PushButtonEULA_accept().Press();
    };

    EXPECT_TRUE(WindowEULA::AskAtStart(nullptr));
    EXPECT_EQ(Module1::Eula, "Accepted");
}

} // namespace
