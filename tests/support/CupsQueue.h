#pragma once
// A raw CUPS queue whose device is a TCP listener inside the test, so a test reads the exact bytes each job
// delivered. Needs a scheduler: CUPS_SERVER (scripts/test starts a private cupsd and sets it).
//
//   TEST(Send, Bytes) {
//       SKIP_WITHOUT_CUPS();
//       CupsQueue queue;
//       ASSERT_TRUE(queue.create()) << queue.error().toStdString();
//       ... lp -d queue.name() ...
//       EXPECT_EQ(queue.waitForJob(), expectedBytes);
//   }
#include "platform/Process.h"

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CupsQueue {
public:
    // A fresh queue name unique to this process.
    CupsQueue();
    explicit CupsQueue(const QString& name);
    ~CupsQueue(); // removes the queue and stops the listener
    CupsQueue(const CupsQueue&) = delete;
    CupsQueue& operator=(const CupsQueue&) = delete;

    // True when a scheduler is configured; otherwise why not.
    static bool available(QString* why = nullptr);

    // Starts the listener and makes the queue with lpadmin (the lpadminPath setting). False with error() on failure.
    bool create();
    // Makes the queue for another device (a virtual cutter's socket:// address); no listener of its own.
    bool createFor(const QString& deviceUri);
    // The queue stops accepting jobs (cupsreject beside lpadmin), so lp refuses every job sent to it.
    bool reject();
    // Only the listener, for a test whose own code makes the queue (named name(), device deviceUri()).
    bool startListener();
    // The queue was made by other code: remove it all the same when this object goes.
    void adoptQueue() { created_ = true; }
    QString error() const { return error_; }
    QString name() const { return name_; }
    int port() const { return port_; }
    QString deviceUri() const;

    // The bytes of the next job not yet taken, waiting for it at most timeoutMs; empty when none came.
    QByteArray waitForJob(int timeoutMs = 30000);
    // Every job delivered so far (taken or not).
    std::vector<QByteArray> jobs() const;
    // Forgets the jobs delivered so far, so a long run of large jobs does not pile them up.
    void forgetJobs();

private:
    void listen();
    bool ran(const ProcessResult& r, const QString& what);

    QString name_;
    QString error_;
    bool created_ = false;
    int port_ = 0;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable delivered_;
    std::vector<QByteArray> jobs_;
    size_t taken_ = 0;
};

#define SKIP_WITHOUT_CUPS()                                                                                            \
    do {                                                                                                               \
        QString why_;                                                                                                  \
        if (!CupsQueue::available(&why_))                                                                              \
            GTEST_SKIP() << why_.toStdString();                                                                        \
    } while (false)
