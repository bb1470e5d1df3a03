#include "cutter/DeviceSources.h"

#include "platform/Json.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "service/HTTP.h"

namespace CutterUtilities {

QByteArray GetVendorIndex() {
    return HTTP::HTTP_Get_noauth(QStringLiteral("usbif.json"), Settings::get().vendorListUrl,
                                 QStringLiteral("/usb/api/"), HTTP::ReplyLimits::VendorList);
}

void VendorIndex::add(const QString& name, const QString& id) {
    rows_.append({name, id});
}

std::optional<QString> VendorIndex::nameFor(const QString& vendorId) const {
    for (qsizetype i = 0; i < size(); ++i) {
        if (Text::equalsCI(id(i), vendorId))
            return name(i);
    }
    return std::nullopt;
}

VendorIndex ReadVendorIndex(const QByteArray& reply) {
    VendorIndex index;
    if (reply.isEmpty() || Text::startsWithCI(Text::utf8Start(reply, 5), QStringLiteral("error")))
        return index;
    // Anything but an array of objects (a server's error page, a changed format) names no vendor, as a failed
    // fetch would. The list runs to megabytes: each vendor is read and let go.
    bool objects = true;
    const JsonUtil::Streamed read = JsonUtil::forEachEntry(reply, [&](std::string&&, Json&& vendor) {
        objects = objects && vendor.is_object();
        // The name and the id are the first two members whatever they are called.
        if (!objects || vendor.size() < 2)
            return;
        auto it = vendor.begin();
        const QString name = CleanDeviceField(JsonUtil::valueText(*it));
        index.add(name, JsonUtil::valueText(*++it));
    });
    if (read.kind != JsonUtil::Streamed::Array || !objects)
        return VendorIndex();
    return index;
}

} // namespace CutterUtilities
