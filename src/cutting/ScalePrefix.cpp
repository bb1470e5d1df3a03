/*
 * Turns a row's length and width corrections into scale factors and writes them into the job text
 * in pltData. SetScalePrefixPLT parses the texts and scalePrefix builds the command from them. An
 * empty prefix leaves the job as it is, and only a filled fault tells a failed correction from no
 * correction.
 */
#include "cutting/ScalePrefix.h"

#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "platform/Text.h"
#include "platform/Ui.h"

#include <cmath>
#include <optional>

namespace Cutting {
namespace {

double thousandths(double v) {
    return std::round(v * 1000.0) / 1000.0;
}

// (correction + size) / size to thousandths; none when that is no usable factor. A zero size would give inf or
// nan, and a factor of 0 or below would flatten or mirror the outline: neither is a scale anyone asked for.
std::optional<double> factor(double correction, double size) {
    if (size == 0 || !std::isfinite(size) || !std::isfinite(correction))
        return std::nullopt;
    // A correction of 0.25 on a length of 50 gives 50.25 / 50 = 1.005. The test below sees the
    // rounded value, so 0.0004 counts as 0.
    const double f = thousandths((correction + size) / size);
    if (!std::isfinite(f) || f <= 0)
        return std::nullopt;
    return f;
}

} // namespace

QString scaleFactorText(double f) {
    QString s = QString::number(thousandths(f), 'f', 3);
    // Three fixed decimals always leave a point to stop at, so 10.000 ends as 10.
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s == u"-0" ? QStringLiteral("0") : s;
}

bool scalesReversed(const QString& deviceName) {
    return Text::containsCI(deviceName, QStringLiteral("Roland")) && Text::containsCI(deviceName, QStringLiteral("GX"));
}

QString scalePrefix(double length, double width, double scaleX, double scaleY, bool reversed, QString* fault) {
    const bool alongRoll = scaleY != 0;  // length correction: x factor
    const bool acrossRoll = scaleX != 0; // width correction: y factor
    if (!alongRoll && !acrossRoll)
        return {};
    // The sign changes before the division: 0.25 on 50 becomes 49.75 / 50 = 0.995.
    if (reversed) {
        scaleX = -scaleX;
        scaleY = -scaleY;
    }
    std::optional<double> fx;
    std::optional<double> fy;
    // One unusable factor drops the whole prefix, so a template is not scaled along one axis when
    // both were asked for.
    if (alongRoll && !(fx = factor(scaleY, length))) {
        if (fault)
            *fault = QStringLiteral("length correction %1 cannot scale a length of %2").arg(scaleY).arg(length);
        return {};
    }
    if (acrossRoll && !(fy = factor(scaleX, width))) {
        if (fault)
            *fault = QStringLiteral("width correction %1 cannot scale a width of %2").arg(scaleX).arg(width);
        return {};
    }
    // An axis without a correction gets 1, its neutral factor.
    const QString x = fx ? scaleFactorText(*fx) : QStringLiteral("1");
    const QString y = fy ? scaleFactorText(*fy) : QStringLiteral("1");
    return QStringLiteral("IN;IP,0,0SC0,") + x + QStringLiteral(",0,") + y + QStringLiteral(",2;");
}

void SetScalePrefixPLT(const QString& path, double length, double width, const QString& scaleX, const QString& scaleY) {
    const std::shared_ptr<Cutter> cutter = CutterUtilities::mycutter;
    QString fault;
    const QString prefix = scalePrefix(length, width, Text::val(scaleX), Text::val(scaleY),
                                       cutter && scalesReversed(cutter->DeviceName), &fault);
    if (prefix.isEmpty()) {
        if (!fault.isEmpty())
            Ui::debugLogWithPath(QStringLiteral("Template ") + path + QStringLiteral(" sent unscaled: ") + fault);
        return;
    }
    // The prefix itself begins with "IN;", so a second call on the same job would insert another
    // one.
    CutterUtilities::pltData = Text::replaceAllCI(CutterUtilities::pltData, QStringLiteral("IN;"), prefix);
}

} // namespace Cutting
