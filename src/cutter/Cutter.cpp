#include "cutter/Cutter.h"

#include "cutter/CutterUtilities.h"
#include "platform/Exceptions.h"
#include "platform/Process.h"
#include "platform/Settings.h"
#include "platform/Text.h"

#include <QThread>
#include <cmath>
#include <limits>

namespace {

std::unique_ptr<CutterTransport> newUsbConnection(qint64 vendorId, qint64 productId) {
    std::unique_ptr<CutterTransport> t = CutterTransports::create();
    t->completionTimeout = Cutter::kUsbTimeoutMs;
    t->noDataTimeout = Cutter::kUsbTimeoutMs;
    t->ProductID = productId;
    t->VendorID = vendorId;
    return t;
}

// The job's UTF-8 form and then a line feed, a piece at a time: a job of megabytes is not copied whole once more.
// A piece never ends on a high surrogate unless the job does, so each piece converts as it does within the whole
// text (a pair stays together, a lone surrogate becomes what it becomes there). The whole job is appended to copy
// in one go once the first piece is on its way: lp spends its first milliseconds starting and reaching the
// scheduler with that piece waiting in its pipe, and the copy then takes no time from its reading.
std::function<QByteArray()> lpInput(QStringView job, QString* copy) {
    constexpr qsizetype kPiece = 256 * 1024;
    return [job, copy, at = qsizetype(0), ended = false]() mutable {
        if (copy && at > 0) {
            copy->append(job);
            copy = nullptr;
        }
        if (at < job.size()) {
            qsizetype end = qMin(job.size(), at + kPiece);
            if (end < job.size() && job[end - 1].isHighSurrogate())
                ++end;
            const QStringView piece = job.sliced(at, end - at);
            at = end;
            return piece.toUtf8();
        }
        if (ended)
            return QByteArray();
        ended = true;
        return QByteArray("\n");
    };
}

// Storage for the statuses of jobs sent whole. A status as long as a job of megabytes would take fresh memory from
// the system every send, a page fault per 4 KiB. The last two statuses' storage is kept instead: by the time one
// is taken again, the statuses that held it have been replaced, and it is written over in place (a status still
// held elsewhere is not touched: the new one gets storage of its own). Used on the user-interface thread only.
class StatusRooms {
public:
    static QString take(qsizetype size) {
        turn() ^= 1;
        QString room = std::move(kept()[turn()]);
        if (!room.isDetached() || room.capacity() > 4 * size + 4096)
            room = QString(); // still held elsewhere, or far too large for this job
        room.resize(0);
        room.reserve(size);
        return room;
    }
    // Keeps a status's storage for a later send; it stays shared until its other holders let it go.
    static void keep(const QString& status) { kept()[turn()] = status; }

private:
    static QString (&kept())[2] {
        thread_local QString rooms[2];
        return rooms;
    }
    static int& turn() {
        thread_local int t = 0;
        return t;
    }
};

// Runs lp for a queue with the job (plus a line feed) on its standard input. None when lp ended with exit code 0,
// otherwise the "Error: " status.
std::optional<QString> runLp(const QString& program, const QString& queue, const QString& job, int timeoutMs,
                             QString* copy = nullptr) {
    const QStringList args{QStringLiteral("-d"), queue};
    const ProcessResult r = runProcessFeeding(program, args, lpInput(job, copy), timeoutMs);
    if (r.started && !r.timedOut && r.exitCode == 0)
        return std::nullopt;
    return commandErrorText(program, args, r);
}

} // namespace

qint64 Cutter::idFromText(const QString& text) {
    const double v = std::trunc(Text::val(text));
    if (!std::isfinite(v) || v >= 9.2e18 || v <= -9.2e18)
        return 0;
    return static_cast<qint64>(v);
}

Cutter::Cutter(const QString& vendorId, const QString& productId) {
    if (vendorId.isEmpty() || productId.isEmpty())
        return;
    VendorID = idFromText(vendorId);
    ProductID = idFromText(productId);
    m = CutterTransports::create();
    m->ProductID = ProductID;
    m->VendorID = VendorID;
    if (!m->Connect())
        response = QStringLiteral("Failed to connect: ") + QString::number(m->LastError());
}

Cutter::~Cutter() {
    if (m)
        m->Close();
}

QString Cutter::repeatstring(const QString& s, qint64 n) {
    if (n < 0 || s.isEmpty())
        return QString();
    // Built in one allocation: a job of megabytes asks for millions of copies.
    if (n >= std::numeric_limits<qsizetype>::max() / 2 / s.size())
        throw OutOfBoundsException(QStringLiteral("the repeated text would be too long"));
    return s.repeated(qsizetype(n) + 1);
}

void Cutter::Send(const QString& job) {
    applySend(deliver(prepareSend(job)));
}

SendJob Cutter::prepareSend(const QString& job) {
    SendJob out;
    out.text = job;
    out.cups = CUPS;
    if (CUPS) {
        out.queueName = QueName;
        out.lpPath = Settings::get().lpPath;
        out.lpTimeoutMs = static_cast<int>(CutterUtilities::LpTimeout.count());
        out.statusRoom = StatusRooms::take(6 + job.size());
        return out;
    }
    // A fresh connection per send; the old one is closed first so the device is free to be opened again.
    if (m)
        m->Close();
    m.reset();
    out.usb = newUsbConnection(VendorID, ProductID);
    return out;
}

void Cutter::applySend(SendOutcome outcome) {
    if (outcome.status)
        response = *outcome.status;
    if (outcome.cups)
        StatusRooms::keep(response);
    else
        m = std::move(outcome.usb);
}

SendOutcome Cutter::deliver(SendJob job) {
    if (job.cups)
        return deliverCups(std::move(job));
    return deliverUsb(std::move(job));
}

SendOutcome Cutter::deliverCups(SendJob job) {
    SendOutcome out;
    out.cups = true;
    // The status, "sent: " and the job, is written while lp starts, on this thread, instead of after lp has ended.
    QString sent = std::move(job.statusRoom);
    sent.append(QLatin1String("sent: "));
    const std::optional<QString> failure = runLp(job.lpPath, job.queueName, job.text, job.lpTimeoutMs, &sent);
    if (failure) {
        out.status = *failure;
        return out;
    }
    // lp may end well without reading all it was given: the status holds the whole job all the same.
    sent.append(QStringView(job.text).sliced(sent.size() - 6));
    out.status = std::move(sent);
    return out;
}

bool Cutter::CUPS_SendToCutter(const QString& job) {
    const std::optional<QString> failure =
        runLp(Settings::get().lpPath, QueName, job, static_cast<int>(CutterUtilities::LpTimeout.count()));
    if (failure)
        response = *failure;
    return !failure;
}

qsizetype Cutter::usbPieceLength(QStringView remaining, qsizetype semicolons) {
    constexpr qsizetype kMinSemicolons = 130;
    constexpr qsizetype kMinPiece = 2032;
    if (semicolons >= kMinSemicolons) {
        const qsizetype end = remaining.indexOf(u';', kMinPiece);
        if (end >= 0)
            return end + 1;
    }
    return remaining.size();
}

SendOutcome Cutter::deliverUsb(SendJob job) {
    SendOutcome out;
    CutterTransport* usb = job.usb.get();
    if (!usb)
        throw NilObjectException(QStringLiteral("no USB connection to send with"));
    if (!usb->Connect()) {
        // The unconnected object stays with the cutter until its next send.
        out.status = QStringLiteral("Failed to connect: ") + QString::number(usb->LastError());
        out.usb = std::move(job.usb);
        return out;
    }

    const QStringView all(job.text);
    qsizetype offset = 0;
    qsizetype lastWrittenFrom = -1; // start of the last piece that went out
    qsizetype semicolons = job.text.count(u';');
    bool failed = false;
    while (offset < all.size()) {
        const QStringView remaining = all.sliced(offset);
        const qsizetype length = usbPieceLength(remaining, semicolons);
        const QStringView piece = remaining.first(length);
        if (!usb->WriteRaw(1, piece.trimmed().toUtf8())) {
            // Stop here: the cutter must not get a job with a hole in it, and the status must not claim
            // success for a job that was cut short.
            out.status = QStringLiteral("Failed to write: ") + QString::number(usb->LastError());
            failed = true;
            break;
        }
        lastWrittenFrom = offset;
        semicolons -= piece.count(u';');
        offset += length;
        QThread::yieldCurrentThread();
    }
    // The status names what was still to go before the last write (built once: nobody reads it mid-send).
    if (!failed && lastWrittenFrom >= 0)
        out.status = QStringLiteral("sent: ") + all.sliced(lastWrittenFrom).toString();
    usb->Close();
    return out;
}
