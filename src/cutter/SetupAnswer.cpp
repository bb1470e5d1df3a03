/*
 * Sorts a setup answer into keywords, which pass through untouched, and device rows, which replace
 * the shared current cutter.
 */
#include "cutter/SetupAnswer.h"

#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"

#include "platform/Text.h"

namespace CutterUtilities {

QString ProcessSetupAnswer(const QString& text) {
    for (const char* keyword : {"cancel", "detect", "open"}) {
        if (Text::equalsCI(text, QString::fromLatin1(keyword)))
            return text;
    }
    if (text.isEmpty())
        return text;
    const QStringList fields = text.split(u'|');
    if (fields.size() < 2)
        return text;

    // Code that holds its own shared pointer to the previous cutter, such as a running send, keeps
    // that object alive.
    mycutter.reset();
    auto cutter = std::make_shared<Cutter>(QString(), QString());
    mycutter = cutter;
    cutter->DeviceName = fields[0];
    if (CUPS) {
        cutter->QueName = fields[1];
        return text;
    }
    cutter->VendorID = Cutter::idFromText(fields[1]);
    // "5678:1" gives "5678"; a row with only two fields passes an empty text on.
    const QString product = fields.size() > 2 ? fields[2].section(u':', 0, 0) : QString();
    cutter->ProductID = Cutter::idFromText(product);
    return fields[0];
}

} // namespace CutterUtilities
