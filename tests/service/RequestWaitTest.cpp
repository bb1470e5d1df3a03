// A window's handler that waits for a request held by the stand-in: timers and close requests that arrive
// meanwhile take effect after the handler, never inside it.
#include "service/HTTP.h"

#include "support/EventLoop.h"
#include "support/FakeServiceFixture.h"
#include "support/TestEnv.h"

#include "platform/Busy.h"
#include "platform/Settings.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/FormBuilder.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

QStringList* g_log = nullptr; // outlives the window, which some cases delete

// A window whose button downloads a file, as the main window's cut and refresh handlers do, and whose daily
// timer would start work of its own.
class DownloadWindow : public Window {
public:
    DownloadWindow() {
        ApplyProperties({{"Title", "Download"}, {"Width", 240}, {"Height", 80}});
        static const Form<DownloadWindow> form = {
            {.name = "PushButtonDownload",
             .kind = "PushButton",
             .left = 20,
             .top = 20,
             .width = 120,
             .height = 26,
             .properties = {{"Caption", "Download"}},
             .events = {on("Action", &PushButton::Action, &DownloadWindow::PushButtonDownload_Action)}},
            {.name = "TimerDaily",
             .kind = "Timer",
             .properties = {{"Period", 86400000}, {"RunMode", 2}},
             .events = {on("Action", &Timer::Action, &DownloadWindow::TimerDaily_Action)}},
        };
        FormBuilder::build(*this, form);
        RaiseOpenEvents();
    }

    void PushButtonDownload_Action(PushButton&) {
        QPointer<DownloadWindow> self(this);
        *g_log << "request";
        const QString answer =
            HTTP::HTTP_Get(QStringLiteral("Vehicles.mer"), Settings::get().fileServerUrl, QStringLiteral("/Update50/"));
        if (!self) {
            *g_log << "window gone";
            return;
        }
        *g_log << (isVisible() ? "answer, window open" : "answer, window closed");
    }
    void TimerDaily_Action(Timer& t) {
        *g_log << "timer";
        t.setRunMode(0);
    }
    void Event_Close() override { *g_log << "closed"; }
};

class RequestWait : public FakeServiceFixture {
protected:
    QStringList log;

    void SetUp() override {
        FakeServiceFixture::SetUp();
        HTTP::URLConnect = std::make_shared<HTTP::URLConnector>();
        g_log = &log;
        // The request is answered once what the test does meanwhile has been done, in the handler's wait.
        service().whenRequested("/Update50/Vehicles.mer", [this](const FakeService::Request&) {
            if (duringRequest)
                EventLoop::onMainThread(QCoreApplication::instance(), duringRequest);
        });
    }
    void TearDown() override {
        g_log = nullptr;
        FakeServiceFixture::TearDown();
    }

    std::function<void()> duringRequest;
};

TEST_F(RequestWait, TheDailyTimerDueDuringTheRequestRunsAfterTheHandler) {
    DownloadWindow w;
    w.show();
    auto& timer = w.ControlNamed<Timer>("TimerDaily");
    timer.setPeriod(10);
    // The request is answered once the timer has come due and been put off.
    duringRequest = [] { EXPECT_TRUE(QTest::qWaitFor([] { return Busy::pending() == 1; }, 10000)); };

    w.ControlNamed<PushButton>("PushButtonDownload").Press();
    log << "handler ended";
    EXPECT_EQ(Busy::pending(), 1);
    EventLoop::settle();

    EXPECT_EQ(log, QStringList({"request", "answer, window open", "handler ended", "timer"}));
    EXPECT_EQ(service().requestsTo("/Update50/Vehicles.mer").size(), 1u);
    TestEnv::renderToPng(&w, "RequestWait_window");
}

TEST_F(RequestWait, ACloseDuringTheRequestClosesTheWindowAfterTheHandler) {
    QPointer<DownloadWindow> w = new DownloadWindow;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    // The title bar's close button, pressed while the request is under way.
    duringRequest = [w] { w->windowHandle()->close(); };

    w->ControlNamed<PushButton>("PushButtonDownload").Press();
    log << "handler ended";
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EventLoop::settle();

    EXPECT_FALSE(w) << "the window is deleted on close, once the handler has ended";
    EXPECT_EQ(log, QStringList({"request", "answer, window open", "handler ended", "closed"}));
}

TEST_F(RequestWait, AHandlerFindsOutThatItsWindowWentAwayDuringTheRequest) {
    QPointer<DownloadWindow> w = new DownloadWindow;
    w->show();
    // Its owner deletes it outright while the request is held; nothing may touch it afterwards.
    duringRequest = [w] { delete w.data(); };

    w->PushButtonDownload_Action(w->ControlNamed<PushButton>("PushButtonDownload"));

    EXPECT_FALSE(w);
    EXPECT_EQ(log, QStringList({"request", "window gone"}));
}

} // namespace
