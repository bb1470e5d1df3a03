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
    // Delivers the (already shaped) job by the cutter's kind of connection and sets `response`. Runs on the
    // send thread; never throws for device or lp failures.
    virtual void Send(const QString& job);

    // Where a USB job is cut into pieces: the length of the first piece of `remaining`, given how many ";"
    // it holds. Pieces end on a ";" at or after position 2032, and only while 130 or more ";" remain.
    static qsizetype usbPieceLength(QStringView remaining, qsizetype semicolons);

    static constexpr int kUsbTimeoutMs = 5000;
    static constexpr int kLpTimeoutMs = 120000;

private:
    void sendUsb(const QString& job);
    void sendCups(const QString& job);
};
