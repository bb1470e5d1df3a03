#pragma once
// One cutting plotter and the means of delivering a job to it: raw USB through a CutterTransport (pipe 1,
// in pieces) or a CUPS queue through `lp`. Every send leaves its status text in `response`:
//   "sent: " + text       success (USB: the text that was still to go before the last write; CUPS: the job)
//   "Failed to connect: N" the USB device could not be opened (N: the transport's error number)
//   "Failed to write: N"   a USB write failed; the rest of the job was not sent
//   "Error: " + exit code + lp's output + " for Command: " + command line    lp failed
#include "cutter/CutterTransport.h"

#include <QString>
#include <QStringView>
#include <memory>
#include <optional>

// One send, frozen on the user-interface thread before the send thread starts: the job's text and every value
// the delivery needs, owned by the job. The send thread uses nothing else, so it touches no shared object.
struct SendJob {
    QString text;      // the shaped job
    bool cups = false; // through the CUPS queue instead of USB
    // USB: a new, unconnected connection object with the ids and time-outs set.
    std::unique_ptr<CutterTransport> usb;
    // CUPS
    QString queueName;
    QString lpPath;
    int lpTimeoutMs = 0;
    // Room for the status of a job lp takes whole ("sent: " and the job), from storage kept between sends: the
    // delivery writes the job into it piece by piece while it feeds lp.
    QString statusRoom;
};

// What a delivery left for its cutter; the user-interface thread applies it once the send thread has ended.
struct SendOutcome {
    bool cups = false;
    // The cutter's new status; none when the send changed nothing (an empty job over USB).
    std::optional<QString> status;
    // USB: the connection object the cutter keeps (the unconnected one after a failed connection, else none).
    std::unique_ptr<CutterTransport> usb;
};

class Cutter {
public:
    // Given both ids as text, reads them as numbers and opens the USB device at once (the connection is kept
    // in `m` until the first USB send replaces it). With either text empty nothing happens and the creator
    // fills in the properties.
    Cutter(const QString& vendorId, const QString& productId);
    virtual ~Cutter();
    Cutter(const Cutter&) = delete;
    Cutter& operator=(const Cutter&) = delete;

    bool CUPS = false; // send through the CUPS queue QueName instead of USB
    QString DeviceName;
    std::unique_ptr<CutterTransport> m; // the USB connection of the constructor or of a failed send
    qint64 ProductID = 0;
    QString QueName;
    QString response; // status of the latest connection attempt or send
    qint64 VendorID = 0;

    // Runs lp for QueName with the job (plus a line feed) on its standard input; sets the "Error: " status
    // when lp does not end with exit code 0. Answers whether lp succeeded.
    virtual bool CUPS_SendToCutter(const QString& job);
    // The text repeated n + 1 times; empty for a negative n.
    virtual QString repeatstring(const QString& s, qint64 n);
    // Delivers the (already shaped) job by the cutter's kind of connection and sets `response`, on the calling
    // thread: prepareSend, deliver, applySend. Never throws for device or lp failures.
    virtual void Send(const QString& job);

    // The send of a job frozen now: the ids or the queue, the lp path and the time-outs are copied into it. A USB
    // send replaces `m`: the connection kept so far is closed here, so the device is free for the new one.
    SendJob prepareSend(const QString& job);
    // Delivers a frozen job and answers what it leaves for the cutter. Uses nothing but the job, so it may run
    // on any thread.
    static SendOutcome deliver(SendJob job);
    // Takes the outcome of a send of this cutter's: its status and the connection object it leaves.
    void applySend(SendOutcome outcome);

    // Where a USB job is cut into pieces: the length of the first piece of `remaining`, given how many ";"
    // it holds. Pieces end on a ";" at or after position 2032, and only while 130 or more ";" remain.
    static qsizetype usbPieceLength(QStringView remaining, qsizetype semicolons);

    static constexpr int kUsbTimeoutMs = 5000;

    // The leading number of an id text, truncated toward zero; 0 when there is none (or it is out of range).
    static qint64 idFromText(const QString& text);

private:
    static SendOutcome deliverUsb(SendJob job);
    static SendOutcome deliverCups(SendJob job);
};
