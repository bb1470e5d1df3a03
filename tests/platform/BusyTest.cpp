// The busy state: work put off while a handler waits in a nested event loop, and the kit's timers and windows
// that check it.
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include "platform/Busy.h"
#include "platform/Exceptions.h"
#include "platform/Ui.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/Window.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A wait of the kind a send or a request makes: a nested event loop, marked busy, for ms milliseconds; `during`
// runs from inside it first.
void waitInLoop(int ms, const std::function<void()>& during = {}, const QObject* modal = nullptr) {
    Busy::Wait wait(modal);
    QEventLoop loop;
    if (during)
        QTimer::singleShot(0, &loop, during);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A window-system close request (the title bar's close button), as the platform delivers it.
void requestClose(QWidget& w) {
    ASSERT_NE(w.windowHandle(), nullptr);
    w.windowHandle()->close();
}

TEST(Busy, WorkAskedForDuringAWaitRunsOnceAfterItFromTheEventLoop) {
    QStringList log;
    QObject context;
    Busy::whenIdle(&context, "a", [&] { log << "at once"; });
    EXPECT_EQ(log, QStringList{"at once"});
    log.clear();

    {
        Busy::Wait outer;
        EXPECT_TRUE(Busy::active());
        Busy::whenIdle(&context, "a", [&] { log << "a"; });
        Busy::whenIdle(&context, "a", [&] { log << "a again"; }); // already pending under that key
        Busy::whenIdle(&context, "boom", [] { throw InvalidArgumentException("boom"); });
        Busy::whenIdle(&context, "b", [&] { log << "b"; });
        auto gone = std::make_unique<QObject>();
        Busy::whenIdle(gone.get(), "a", [&] { log << "gone"; });
        gone.reset();
        { Busy::Wait inner; }
        QCoreApplication::processEvents(); // the inner wait's end is not idle
        EXPECT_TRUE(log.isEmpty());
        EXPECT_EQ(Busy::pending(), 4);
    }
    log << "handler goes on";
    EXPECT_FALSE(Busy::active());
    QCoreApplication::processEvents();

    EXPECT_EQ(log, QStringList({"handler goes on", "a", "b"}));
    ASSERT_EQ(testUi().messages.size(), 1); // the failing one is reported; the rest still ran
    EXPECT_TRUE(testUi().messages[0].startsWith("InvalidArgumentException"));
    EXPECT_EQ(Busy::pending(), 0);
}

TEST(Busy, WorkPendingWhenAnotherWaitBeginsWaitsForThatOneToo) {
    QStringList log;
    QObject context;
    {
        Busy::Wait first;
        Busy::whenIdle(&context, "a", [&] { log << "a"; });
    }
    // The handler waits again before control is back in the event loop; the run posted at the first wait's end
    // is delivered inside the second one and must not start the work there.
    waitInLoop(20, [&] { log << "second wait"; });
    log << "handler ends";
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringList({"second wait", "handler ends", "a"}));
}

TEST(Busy, OnlyTheInnermostModalWindowIsFreeDuringItsOwnLoop) {
    Window main, dialog;
    QObject onDialog(&dialog);
    EXPECT_FALSE(Busy::holds(&main));
    {
        Busy::Wait modal(&dialog);
        EXPECT_TRUE(Busy::holds(&main));
        EXPECT_FALSE(Busy::holds(&dialog));
        EXPECT_FALSE(Busy::holds(&onDialog));
        {
            Busy::Wait request; // the dialog's own handler waits
            EXPECT_TRUE(Busy::holds(&dialog));
        }
        EXPECT_FALSE(Busy::holds(&dialog));
    }
    EXPECT_FALSE(Busy::holds(&main));
}

TEST(Busy, WaitsOnOtherThreadsDoNotCount) {
    bool activeThere = true;
    std::thread t([&] {
        Busy::Wait wait;
        activeThere = Busy::active();
    });
    t.join();
    EXPECT_FALSE(activeThere);
}

TEST(BusyTimer, ActionDueDuringAWaitRunsOnceAfterIt) {
    Timer t;
    int fired = 0;
    t.Action = [&](Timer& timer) {
        ++fired;
        timer.setRunMode(0);
    };
    t.setPeriod(5);
    t.setRunMode(2);
    waitInLoop(100); // due many times meanwhile
    EXPECT_EQ(fired, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 1);
}

TEST(BusyTimer, AChangedTimerDropsTheActionThatWaits) {
    for (const char* change : {"RunMode", "Period", "Enabled", "Reset"}) {
        SCOPED_TRACE(change);
        Timer t;
        int fired = 0;
        t.Action = [&](Timer&) { ++fired; };
        t.setPeriod(1);
        t.setRunMode(1);
        waitInLoop(50, [&] {});
        ASSERT_EQ(Busy::pending(), 1);
        if (QString(change) == "RunMode")
            t.setRunMode(0);
        else if (QString(change) == "Period")
            t.setPeriod(100000);
        else if (QString(change) == "Enabled")
            t.setEnabled(false);
        else
            t.Reset();
        QCoreApplication::processEvents();
        EXPECT_EQ(fired, 0);
        EXPECT_EQ(Busy::pending(), 0);
    }
}

TEST(BusyTimer, AModalWindowsOwnTimersFireWhileTheOthersWait) {
    Window main, dialog;
    auto* mainTimer = new Timer;
    auto* dialogTimer = new Timer;
    main.AddControl("TimerDaily", mainTimer);
    dialog.AddControl("TimerFetch", dialogTimer);
    QStringList log;
    mainTimer->Action = [&](Timer&) { log << "main"; };
    dialogTimer->Action = [&](Timer&) { log << "dialog"; };
    for (Timer* t : {mainTimer, dialogTimer}) {
        t->setPeriod(5);
        t->setRunMode(1);
    }
    testUi().modalHandler = [&](QDialog& d) {
        waitInLoop(60, {}, &d); // the user takes a while; as a modal loop would be, this one is marked for d
        log << "closed";
        return 0;
    };
    dialog.ShowModal();
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringList({"dialog", "closed", "main"}));
}

class ClosingWindow : public Window {
public:
    explicit ClosingWindow(QStringList& log) : log_(log) { ApplyProperties({{"Width", 200}, {"Height", 100}}); }
    void Event_Close() override { log_ << "closed"; }

private:
    QStringList& log_;
};

TEST(BusyWindow, ACloseRequestedDuringAWaitTakesEffectAfterIt) {
    QStringList log;
    QPointer<ClosingWindow> w = new ClosingWindow(log);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    waitInLoop(50, [&] {
        requestClose(*w);
        requestClose(*w); // asked twice, closed once
    });
    log << "handler ends";
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    EXPECT_EQ(log, QStringList({"handler ends", "closed"}));
}

TEST(BusyWindow, AModalWindowClosesDuringItsOwnLoopButNotWhileItsHandlerWaits) {
    QStringList log;
    ClosingWindow dialog(log);
    testUi().modalHandler = [&](QDialog& d) {
        d.show();
        // The dialog's own modal loop, as QDialog::exec runs it.
        waitInLoop(
            20,
            [&] {
                // Its handler waits for a request: the close waits too.
                waitInLoop(20, [&] { requestClose(d); });
                log << (d.isVisible() ? "open after the request" : "closed during the request");
                requestClose(d);
            },
            &d);
        return 0;
    };
    dialog.ShowModal();
    EXPECT_EQ(log, QStringList({"open after the request", "closed"}));
    EXPECT_FALSE(dialog.isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(log.count("closed"), 1);
}

} // namespace
