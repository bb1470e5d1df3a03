#include "cutter/DeviceSources.h"

#include "platform/Process.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "platform/Ui.h"

#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace CutterUtilities {

namespace {

// The backend's make-and-model: the text between the line's first two double quotes ("" without a pair).
QString quotedName(const QString& line) {
    const qsizetype q1 = line.indexOf(u'"');
    const qsizetype q2 = q1 < 0 ? -1 : line.indexOf(u'"', q1 + 1);
    return q2 < 0 ? QString() : line.mid(q1 + 1, q2 - q1 - 1);
}

// The device URI behind the seven characters of "direct ", up to the next blank (or the line's end).
QString deviceUri(const QString& line) {
    const qsizetype b = line.indexOf(u' ', 8);
    return b < 0 ? line.mid(7) : line.mid(7, b - 7);
}

// For a line without a device ID serial: the text behind the line's first "=" (the whole line without one),
// up to its first blank (or the line's end). For the backend's URIs that is the value of "?serial=".
QString serialAfterEquals(const QString& line) {
    const QString rest = line.mid(line.indexOf(u'=') + 1);
    const qsizetype b = rest.indexOf(u' ');
    return b < 0 ? rest : rest.left(b);
}

} // namespace

QString CutBackendOutput(const QString& output) {
    QString text = output;
    text.replace(u'\n', u'\r');
    // The backend ends its last line with a line feed; that last character goes whatever it is.
    text.chop(1);
    const QStringList lines = text.isEmpty() ? QStringList() : text.split(u'\r');

    QStringList listing;
    for (const QString& line : lines) {
        const int sern = Text::indexOfCI(line, QStringLiteral("SERN:"));
        QString serial;
        if (sern >= 0)
            serial = line.mid(sern + 5, 9);
        else if (Text::containsCI(line, QStringLiteral("direct usb")))
            serial = serialAfterEquals(line);
        else
            continue;
        listing << CleanDeviceField(quotedName(line)) + u'|' + CleanDeviceField(serial) + u'|' +
                       CleanDeviceField(deviceUri(line));
    }
    return listing.join(u'\r');
}

QString Mac_USB_GetDevices_backend() {
    const QString program = Settings::get().cupsUsbBackend;
    // An empty setting turns the backend off.
    if (program.isEmpty())
        return QString();
    // CUPS installs the usb backend for root alone (mode 0700): any other user would see an error at every
    // listing for a source that could never answer. It is left out then; libusb lists the devices all the same.
    const auto leftOut = [&program](const QString& why) {
        Ui::debugLogWithPath(QStringLiteral("The CUPS usb backend is left out of the device list: ") + program +
                             QStringLiteral(": ") + why);
        return QString();
    };
    // A bare name is looked up on PATH, as the start would.
    const QString file = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    if (file.isEmpty())
        return leftOut(QStringLiteral("not found"));
    if (::access(QFile::encodeName(file).constData(), X_OK) != 0)
        return leftOut(QString::fromLocal8Bit(std::strerror(errno)));
    const ProcessResult r = runProcess(program, {}, {}, static_cast<int>(ToolTimeout.count()));
    if (!r.started)
        return leftOut(r.errorText.isEmpty() ? QStringLiteral("it could not be started") : r.errorText);
    if (r.timedOut || r.exitCode != 0) {
        if (!r.errorText.isEmpty())
            Ui::debugLogWithPath(program + QStringLiteral(": ") + r.errorText);
        Ui::MsgBox(QStringLiteral("Error: ") + QString::number(r.exitCode) + QStringLiteral(" for Command: ") +
                   program);
    }
    // Device lines are on standard output; the backend's DEBUG lines on standard error are not read.
    return CutBackendOutput(QString::fromUtf8(r.out));
}

} // namespace CutterUtilities
