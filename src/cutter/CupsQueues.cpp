/*
 * Reads the CUPS print queues into the shared USBdevices list and creates new queues by running
 * lpadmin. Listing goes through names(), which asks either a replacement source or libcups, loaded
 * at run time. An empty optional means the queues could not be read, while an empty list means
 * there are none, and callers rely on that difference. Adding a queue also makes it the current
 * cutter's queue.
 */
#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "cutter/DeviceSources.h"
#include "cutter/USBdevice.h"

#include "platform/Exceptions.h"
#include "platform/LazyLibrary.h"
#include "platform/Process.h"
#include "platform/Seams.h"
#include "platform/Settings.h"
#include "platform/Ui.h"

#include <cups/cups.h>

namespace CupsDestinations {

namespace {

// libcups and what it brings (TLS, Kerberos, service discovery) are loaded when the queues are first listed, not
// at start-up.
LazyLibrary& libcups() {
    static LazyLibrary lib("libcups.so.2");
    return lib;
}

std::optional<QStringList> fromLibcups() {
    auto* getDests = libcups().function<decltype(cupsGetDests2)>("cupsGetDests2");
    auto* lastError = libcups().function<decltype(cupsLastError)>("cupsLastError");
    auto* lastErrorString = libcups().function<decltype(cupsLastErrorString)>("cupsLastErrorString");
    auto* freeDests = libcups().function<decltype(cupsFreeDests)>("cupsFreeDests");
    // All four functions must resolve before the first call, since the list could otherwise be
    // fetched but not checked or freed.
    if (!getDests || !lastError || !lastErrorString || !freeDests) {
        Ui::debugLogWithPath(QStringLiteral("CUPS destinations cannot be read: ") + libcups().error());
        return std::nullopt;
    }
    cups_dest_t* dests = nullptr;
    const int count = getDests(CUPS_HTTP_DEFAULT, &dests);
    // A scheduler without queues answers "not found"; any other error means it could not be asked.
    const ipp_status_t status = lastError();
    // The status counts only when nothing came back: count 0 with "not found" gives an empty list,
    // count 0 with another error gives nullopt, and count 2 is used whatever the status.
    if (count == 0 && status > IPP_STATUS_OK_EVENTS_COMPLETE && status != IPP_STATUS_ERROR_NOT_FOUND) {
        Ui::debugLogWithPath(QStringLiteral("CUPS destinations cannot be read: ") +
                             QString::fromUtf8(lastErrorString()));
        return std::nullopt;
    }
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QString::fromUtf8(dests[i].name);
    // The names are already copied into QStrings, so they outlive the array released here.
    freeDests(count, dests);
    return names;
}

} // namespace

std::optional<QStringList> names() {
    if (const auto& source = Seams::active().cupsDestinations)
        return source();
    return fromLibcups();
}

} // namespace CupsDestinations

namespace CutterUtilities {

std::vector<std::shared_ptr<USBdevice>>& CUPS_ReadPrinters_MBS() {
    const auto destinations = CupsDestinations::names();
    if (!destinations)
        return USBdevices;
    for (const QString& name : *destinations) {
        auto entry = std::make_shared<USBdevice>();
        entry->QueName = name;
        entry->SerialNo = QStringLiteral("nil");
        USBdevices.push_back(std::move(entry));
    }
    return USBdevices;
}

void CUPS_AddCutter(const QString& queue, const QString& uri) {
    QString deviceUri = uri;
    // Character 24 is the control character 0x18, written here in its percent-encoded form for the
    // URI.
    deviceUri.replace(QChar(24), QStringLiteral("%18"));
    // Each value is one argument whatever it holds; no shell sees them.
    const QString program = Settings::get().lpadminPath;
    // The position of -E matters: after -p it enables the queue and lets it accept jobs, while
    // before -p lpadmin takes it as a request for encryption.
    const QStringList args{QStringLiteral("-p"), queue,
                           QStringLiteral("-v"), deviceUri,
                           QStringLiteral("-o"), QStringLiteral("printer-error-policy=abort-job"),
                           QStringLiteral("-E")};
    const ProcessResult r = runProcess(program, args, {}, static_cast<int>(ToolTimeout.count()));
    if (!r.started || r.timedOut || r.exitCode != 0)
        Ui::MsgBox(commandErrorText(program, args, r));
    if (!mycutter)
        throw NilObjectException(QStringLiteral("No current cutter to take the queue ") + queue);
    mycutter->QueName = queue;
}

} // namespace CutterUtilities
