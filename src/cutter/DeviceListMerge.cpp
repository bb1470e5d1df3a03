#include "cutter/DeviceListMerge.h"

#include "cutter/CutterUtilities.h"
#include "cutter/DeviceSources.h"
#include "cutter/USBdevice.h"

#include "platform/Json.h"
#include "platform/Text.h"
#include "platform/Ui.h"

#include <algorithm>
#include <array>

namespace CutterUtilities {

namespace {

const QString kNone = QStringLiteral("none");
const QString kNil = QStringLiteral("nil");

// Splitting an empty text gives no piece at all.
QStringList pieces(const QString& text, const QString& separator) {
    return text.isEmpty() ? QStringList() : text.split(separator, Qt::KeepEmptyParts, Qt::CaseInsensitive);
}

QString field(const QStringList& fields, qsizetype index) {
    return index < fields.size() ? fields[index] : QString();
}

bool isExcludedDevice(const QString& name) {
    // Hubs, buses, displays and input devices are never cutters.
    static const std::array<QString, 8> kWords = {QStringLiteral("Display"),    QStringLiteral("Bus"),
                                                  QStringLiteral("keyboard"),   QStringLiteral("Hub"),
                                                  QStringLiteral("hub"),        QStringLiteral("trackpad"),
                                                  QStringLiteral("controller"), QStringLiteral("Receiver")};
    for (const QString& word : kWords) {
        if (Text::containsCI(name, word))
            return true;
    }
    return false;
}

// --- Stage 1: the USB devices present ---------------------------------------------------------------------

DeviceList usbDevices(const QString& listing) {
    DeviceList devices;
    for (const QString& line : pieces(listing, QStringLiteral("\r"))) {
        const QStringList f = pieces(line, QStringLiteral("|"));
        // The enumerator's lines have five fields; an empty line (a device reported without properties) or
        // anything shorter names no device.
        if (f.size() < 4 || isExcludedDevice(f[0]))
            continue;
        auto d = std::make_shared<USBdevice>();
        d->DeviceName = f[0];
        d->SerialNo = f[1];
        d->VendorID = f[2];
        d->ProductID = f[3];
        d->ProductName = f[0];
        devices.push_back(std::move(d));
    }
    return devices;
}

// --- Stage 2: vendors ---------------------------------------------------------------------------------------

void nameVendors(DeviceList& devices, const QByteArray& vendorReply) {
    // A failure text or a body that is no vendor list gives no vendor at all: nobody is named or dropped.
    const VendorIndex index = ReadVendorIndex(vendorReply);
    if (index.isEmpty())
        return;
    for (auto it = devices.begin(); it != devices.end();) {
        const std::optional<QString> vendor = index.nameFor((*it)->VendorID);
        if (vendor && Text::equalsCI(*vendor, QStringLiteral("Apple"))) {
            it = devices.erase(it);
            continue;
        }
        if (vendor)
            (*it)->Mfg = *vendor;
        ++it;
    }
}

// --- Stage 3: models ----------------------------------------------------------------------------------------

// One model entry of a maker: the name a device is shown under and the product id it is recognised by.
struct ModelEntry {
    QString displayName;
    QString productId;
};

struct Maker {
    QString key;
    bool cups = false;
    std::vector<ModelEntry> entries;
};

// A maker's Model value: pieces separated by "~m~", one of them "CUPS" for makers driven through CUPS; the last
// piece the model entries separated by "|~|"; an entry's third field its display name and its last field
// "prefix:product id". A value without those separators, and an entry without a display name or an id, lists
// no model.
Maker readMaker(const QString& key, const Json& value) {
    Maker maker{CleanDeviceField(key), false, {}};
    const Json* model = JsonUtil::memberCI(value, QStringLiteral("Model"));
    const QString text = model ? JsonUtil::valueText(*model) : QStringLiteral("NULL");
    if (!Text::containsCI(text, QStringLiteral("~m~")))
        return maker;
    const QStringList modelPieces = pieces(text, QStringLiteral("~m~"));
    const QString& entryList = modelPieces.last();
    if (!Text::containsCI(entryList, QStringLiteral("|~|")))
        return maker;
    for (const QString& piece : modelPieces)
        maker.cups = maker.cups || Text::equalsCI(piece, QStringLiteral("CUPS"));
    for (const QString& entry : pieces(entryList, QStringLiteral("|~|"))) {
        const QStringList f = pieces(entry, QStringLiteral("|"));
        if (f.size() < 3)
            continue;
        const QString& idField = f.last();
        const qsizetype colon = idField.indexOf(u':');
        const QString productId = colon < 0 ? QString() : idField.mid(colon + 1).section(u':', 0, 0);
        if (!productId.isEmpty())
            maker.entries.push_back({f[2], productId});
    }
    return maker;
}

// The makers of the model table text in its order; none when the text is no JSON object (a server's failure
// text, a broken file): such a table is treated like an empty one.
std::vector<Maker> readModelTable(const QString& modelText, bool* readable) {
    *readable = true;
    std::vector<Maker> makers;
    if (modelText.trimmed().isEmpty())
        return makers;
    QString error;
    const std::optional<Json> doc = JsonUtil::parse(modelText, &error);
    if (!doc || !doc->is_object()) {
        *readable = false;
        Ui::debugLogWithPath(QStringLiteral("The cutter model table is not readable; no device is marked as a "
                                            "cutter: ") +
                             (doc ? QStringLiteral("not an object") : error));
        return makers;
    }
    for (auto it = doc->begin(); it != doc->end(); ++it) {
        if (it.value().is_object())
            makers.push_back(readMaker(JsonUtil::toQString(it.key()), it.value()));
    }
    return makers;
}

void matchModels(DeviceList& devices, const std::vector<Maker>& makers) {
    for (const auto& d : devices) {
        // Every match overwrites the name and maker: the last matching entry decides.
        for (const Maker& maker : makers) {
            for (const ModelEntry& entry : maker.entries) {
                if (!Text::equalsCI(entry.productId, d->ProductID))
                    continue;
                if (maker.cups)
                    d->CUPS = true;
                d->DeviceName = entry.displayName;
                d->Mfg = maker.key;
                d->supported = true;
            }
        }
    }
}

// --- Stage 4: queues ----------------------------------------------------------------------------------------

// "none" marks a device without a serial number, "nil" a destination no backend line named: neither is a serial
// number, so neither pairs a device with a queue.
bool isSerialMarker(const QString& serial) {
    return Text::equalsCI(serial, kNone) || Text::equalsCI(serial, kNil);
}

void completeCandidates(const DeviceList& candidates, const std::vector<QStringList>& backendLines) {
    for (const auto& c : candidates) {
        QString wanted = c->QueName;
        wanted.replace(u'_', u' ').replace(u'-', u' ');
        if (wanted.isEmpty())
            continue;
        for (const QStringList& f : backendLines) {
            const bool named =
                std::any_of(f.begin(), f.end(), [&](const QString& v) { return Text::equalsCI(v, wanted); });
            if (!named)
                continue;
            c->ProductName = wanted;
            c->SerialNo = field(f, 1);
            c->URI = field(f, 2);
        }
    }
}

void attachQueues(const DeviceList& devices, const QString& modelText, const DeviceList& candidates,
                  const std::vector<QStringList>& backendLines, const QStringList& backendListingLines) {
    for (const auto& d : devices) {
        if (!Text::equalsCI(d->SerialNo, kNone)) {
            for (const auto& c : candidates) {
                if (isSerialMarker(c->SerialNo) || !Text::containsCI(d->SerialNo, c->SerialNo))
                    continue;
                if (Text::containsCI(modelText, d->ProductName)) {
                    d->ProductName = c->ProductName;
                } else if (Text::containsCI(modelText, d->DeviceName)) {
                    d->ProductName = d->DeviceName;
                } else {
                    continue;
                }
                d->URI = c->URI;
                d->QueName = c->QueName;
            }
        }

        if (!d->QueName.isEmpty())
            continue;
        if (!d->URI.isEmpty()) {
            d->QueName = QueueNameOfUri(d->URI);
            continue;
        }
        if (Text::containsCI(modelText, d->ProductName)) {
            d->URI = BuiltDeviceUri(*d);
            d->QueName = QueueNameOfUri(d->URI);
        } else if (Text::containsCI(modelText, d->DeviceName) && !Text::equalsCI(d->SerialNo, kNone)) {
            d->ProductName = d->DeviceName;
            d->URI = BuiltDeviceUri(*d);
            d->QueName = QueueNameOfUri(d->URI);
        } else {
            for (qsizetype i = 0; i < backendListingLines.size(); ++i) {
                const QString& line = backendListingLines[i];
                if (Text::containsCI(line, d->ProductName) || Text::containsCI(line, d->DeviceName)) {
                    d->URI = field(backendLines[i], 2);
                    d->QueName = QueueNameOfUri(d->URI);
                }
            }
        }
    }
}

} // namespace

QString QueueNameOfUri(const QString& uri) {
    QString name = uri.mid(6);
    const qsizetype query = name.indexOf(u'?');
    if (query >= 0)
        name.truncate(query);
    name.replace(u'/', u'_');
    return Text::replaceAllCI(name, QStringLiteral("%20"), QStringLiteral("-"));
}

QString BuiltDeviceUri(const USBdevice& device) {
    QString product = device.ProductName;
    product.replace(u' ', QStringLiteral("%20"));
    return QStringLiteral("usb://") + device.Mfg + u'/' + product + QStringLiteral("?serial=") + device.SerialNo;
}

DeviceList MergeDevices(const QString& usbListing, const QByteArray& vendorReply, const QString& modelText,
                        const DeviceList& candidates, const QString& backendListing) {
    DeviceList devices = usbDevices(usbListing);
    nameVendors(devices, vendorReply);
    bool readable = true;
    matchModels(devices, readModelTable(modelText, &readable));

    // Names are looked for in the table's text; a text that is no table (a failure text) names nothing.
    const QString searchedText = readable ? modelText : QString();
    const QStringList lines = pieces(backendListing, QStringLiteral("\r"));
    std::vector<QStringList> backendLines;
    for (const QString& line : lines)
        backendLines.push_back(pieces(line, QStringLiteral("|")));
    completeCandidates(candidates, backendLines);
    attachQueues(devices, searchedText, candidates, backendLines, lines);
    return devices;
}

QString Mac_GetInstalledDevices(bool) {
    const QString usbListing = Mac_USB_GetDevices_MBS();
    const QByteArray vendorReply = GetVendorIndex();
    const QString modelText = GetCutterIndex();
    const DeviceList& candidates = CUPS_ReadPrinters_MBS();
    const QString backendListing = Mac_USB_GetDevices_backend();
    DeviceList devices = MergeDevices(usbListing, vendorReply, modelText, candidates, backendListing);
    USBdevices = std::move(devices);
    return QString();
}

} // namespace CutterUtilities
