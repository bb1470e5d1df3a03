#include "cutter/Cutter.h"

#include "platform/Process.h"
#include "platform/Settings.h"
#include "platform/Text.h"

#include <QThread>
#include <cmath>

namespace {

// The leading number of an id text, truncated toward zero; 0 when there is none.
qint64 idFromText(const QString& text) {
    const double v = std::trunc(Text::val(text));
    if (!std::isfinite(v) || v >= 9.2e18 || v <= -9.2e18)
        return 0;
    return static_cast<qint64>(v);
}

std::unique_ptr<CutterTransport> newUsbConnection(qint64 vendorId, qint64 productId) {
    std::unique_ptr<CutterTransport> t = CutterTransports::create();
    t->completionTimeout = Cutter::kUsbTimeoutMs;
    t->noDataTimeout = Cutter::kUsbTimeoutMs;
    t->ProductID = productId;
    t->VendorID = vendorId;
    return t;
}

} // namespace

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
    QString out;
    if (n < 0)
        return out;
    out.reserve(static_cast<qsizetype>(qMin<qint64>(s.size() * (n + 1), 1 << 26)));
    for (qint64 i = 0; i <= n; ++i) {
        out += s;
        QThread::yieldCurrentThread();
    }
    return out;
}

void Cutter::Send(const QString& job) {
    if (CUPS)
        sendCups(job);
    else
        sendUsb(job);
}

void Cutter::sendCups(const QString& job) {
    if (CUPS_SendToCutter(job))
        response = QStringLiteral("sent: ") + job;
}

bool Cutter::CUPS_SendToCutter(const QString& job) {
    const QString program = Settings::get().lpPath;
    const QStringList args{QStringLiteral("-d"), QueName};
    const ProcessResult r = runProcess(program, args, (job + u'\n').toUtf8(), kLpTimeoutMs);
    if (r.started && !r.timedOut && r.exitCode == 0)
        return true;
    response = commandErrorText(program, args, r);
    return false;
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

void Cutter::sendUsb(const QString& job) {
    // A fresh connection per send; the old one is closed first so the device is free to be opened again.
    if (m)
        m->Close();
    m.reset();
    m = newUsbConnection(VendorID, ProductID);
    if (!m->Connect()) {
        response = QStringLiteral("Failed to connect: ") + QString::number(m->LastError());
        return;
    }

    const QStringView all(job);
    qsizetype offset = 0;
    qsizetype lastWrittenFrom = -1; // start of the last piece that went out
    qsizetype semicolons = job.count(u';');
    bool failed = false;
    while (offset < all.size()) {
        const QStringView remaining = all.sliced(offset);
        const qsizetype length = usbPieceLength(remaining, semicolons);
        const QStringView piece = remaining.first(length);
        if (!m->WriteRaw(1, piece.trimmed().toUtf8())) {
            // Stop here: the cutter must not get a job with a hole in it, and the status must not claim
            // success for a job that was cut short.
            response = QStringLiteral("Failed to write: ") + QString::number(m->LastError());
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
        response = QStringLiteral("sent: ") + all.sliced(lastWrittenFrom).toString();
    m->Close();
    m.reset();
}
