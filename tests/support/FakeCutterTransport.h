#pragma once
// A USB cutter that exists only in memory: install a FakeUsbCutter and every Cutter send (on any thread)
// connects to it and records each write, in order. Failures and pauses are scripted per write.
#include "cutter/Cutter.h"
#include "cutter/CutterTransport.h"
#include "cutter/CutterUtilities.h"
#include "platform/Seams.h"

#include <QByteArray>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct FakeUsbCutter {
    struct Write {
        qint64 vendorId = 0;
        qint64 productId = 0;
        int pipe = 0;
        QByteArray data;
        bool ok = true;
    };

    // Set up before a send.
    bool present = true; // false: Connect fails with connectError
    int connectError = -4;
    int failWriteAt = -1; // index (0-based, over all writes) of the write that fails
    int writeError = -7;
    // Called inside every write, before it is recorded, with the write's index (may block).
    std::function<void(int index, const QByteArray& data)> onWrite;

    // Read after a send (or under `mutex` while one runs).
    mutable std::mutex mutex;
    std::condition_variable changed; // notified after every recorded write
    std::vector<Write> writes;
    int connects = 0;
    int closes = 0;
    int openConnections = 0;
    int timeoutsSeen = -1; // completion timeout of the last connection

    std::vector<QByteArray> payloads() const {
        std::lock_guard lock(mutex);
        std::vector<QByteArray> out;
        for (const Write& w : writes)
            out.push_back(w.data);
        return out;
    }
};

class FakeCutterTransport : public CutterTransport {
public:
    explicit FakeCutterTransport(std::shared_ptr<FakeUsbCutter> device) : device_(std::move(device)) {}
    ~FakeCutterTransport() override { Close(); }

    bool Connect() override {
        std::lock_guard lock(device_->mutex);
        ++device_->connects;
        device_->timeoutsSeen = completionTimeout;
        if (!device_->present) {
            lastError_ = device_->connectError;
            return false;
        }
        open_ = true;
        ++device_->openConnections;
        return true;
    }
    bool WriteRaw(int pipe, const QByteArray& data) override {
        int index;
        {
            std::lock_guard lock(device_->mutex);
            index = static_cast<int>(device_->writes.size());
        }
        if (device_->onWrite)
            device_->onWrite(index, data);
        std::lock_guard lock(device_->mutex);
        FakeUsbCutter::Write w{VendorID, ProductID, pipe, data, open_ && index != device_->failWriteAt};
        device_->writes.push_back(w);
        device_->changed.notify_all();
        if (!w.ok)
            lastError_ = open_ ? device_->writeError : -4;
        return w.ok;
    }
    int LastError() const override { return lastError_; }
    void Close() override {
        std::lock_guard lock(device_->mutex);
        if (open_) {
            open_ = false;
            --device_->openConnections;
            ++device_->closes;
        }
    }

private:
    std::shared_ptr<FakeUsbCutter> device_;
    bool open_ = false;
    int lastError_ = 0;
};

// Routes every USB connection to `device` (the state reset after each test restores libusb).
inline std::shared_ptr<FakeUsbCutter> installFakeUsbCutter() {
    auto device = std::make_shared<FakeUsbCutter>();
    Seams::active().cutterTransport = [device] { return std::make_unique<FakeCutterTransport>(device); };
    return device;
}

// A USB cutter of the ids the fake device answers to, made the current cutter (CutterUtilities::mycutter).
inline std::shared_ptr<Cutter> useFakeUsbCutter(const QString& name = QStringLiteral("Graphtec CE7000-60")) {
    auto c = std::make_shared<Cutter>(QString(), QString());
    c->DeviceName = name;
    c->VendorID = 0x0b4d;
    c->ProductID = 0x110a;
    CutterUtilities::mycutter = c;
    return c;
}
