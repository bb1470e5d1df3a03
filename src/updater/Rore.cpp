// The updater's error class, its texts, and version texts and numbers.
#include "updater/Rore.h"

#include "data/App.h"
#include "updater/RoreLocale.h"

#include "platform/Localization.h"

#include <QRegularExpression>
#include <QStringList>

namespace RoreLocale {

// Both texts are decoded as UTF-8, which the English ones need for characters such as the curly
// apostrophe.
QString text(const char* key, const char* english, const QString& language) {
    return Localization::SystemGetLocalizedString(QString::fromUtf8(key), QString::fromUtf8(english), language);
}

const std::vector<Entry>& all() {
// Turns one item of the list into an Entry: the name as text, its English text and the address of
// the function of that name. A text added to the list thus appears here without further work.
#define RORE_LOCALE_ENTRY(name, english) {#name, english, &name},
    static const std::vector<Entry> entries = {RORE_LOCALE_TEXTS(RORE_LOCALE_ENTRY)};
#undef RORE_LOCALE_ENTRY
    return entries;
}

} // namespace RoreLocale

namespace Rore {

RoreException::RoreException(const QString& message, const QString& location)
    : RuntimeException(message), location_(location) {}

QString RoreException::kErrorCantFindLibsFolder(const QString& l) {
    return RoreLocale::text("RoreException.kErrorCantFindLibsFolder",
                            "Can\u2019t locate this applications Libs folder.", l);
}

QString RoreException::kErrorImproperFunction(const QString& l) {
    return RoreLocale::text("RoreException.kErrorImproperFunction", "This function cannot be used on this platform.",
                            l);
}

QString RoreException::kErrorMissingUpdateURL(const QString& l) {
    return RoreLocale::text("RoreException.kErrorMissingUpdateURL", "The update URL is missing.", l);
}

namespace {

// The reading pattern is looser than the strict form: it is line-oriented and takes any run of digits and dots,
// so that a version that carries a fourth component still orders by its first three.
const QRegularExpression& parsingPattern() {
    // The (?| group numbers both endings alike, so group 2 is the stage and group 3 its number:
    // "b" and "4" for "1.2b4", a space and "4" for "1.2 (4)".
    static const QRegularExpression rx(QStringLiteral(R"((?mi-Us)^([\d.]+)(?|([dab])(\d+)|( )\((\d+)\))?$)"));
    return rx;
}

double decimalValue(const QString& digits) {
    if (digits.isEmpty())
        return 0;
    bool ok = false;
    const double v = digits.toDouble(&ok);
    return ok ? v : 0;
}

} // namespace

// Makes versions comparable as numbers: "1.2.3b4" becomes 1002003 for the components, plus 0.2 for
// the stage and 0.0004 for its number, so 1002003.2004. Empty text gives 0; text that does not
// match raises RoreException.
double VersionToDouble(const QString& version) {
    if (version.isEmpty())
        return 0;
    const QRegularExpressionMatch m = parsingPattern().match(version);
    if (!m.hasMatch())
        throw RoreException(QStringLiteral("Version is not properly formatted: ") + version,
                            QStringLiteral("Rore.VersionToDouble"));
    const QString components = m.captured(1);
    QString stage;
    QString nonRelease;
    if (m.hasCaptured(2)) {
        stage = m.captured(2);
        nonRelease = m.captured(3);
    }
    QStringList parts = components.split(u'.');
    // Short versions are filled up, so "1.2" and "1.2.0" give the same number.
    while (parts.size() < 3)
        parts << QString();
    double sum = 0;
    // Each component has three decimal places to itself, so the order holds while the second and
    // third stay below 1000. A fourth is not read.
    for (int i = 0; i < 3; ++i) {
        sum = sum * 1000;
        sum = sum + decimalValue(parts[i]);
    }
    // The stages lie at least 0.1 apart and the number adds a ten-thousandth each, so it must stay
    // below 1000 not to reach the next stage.
    const double n = decimalValue(nonRelease);
    const QString letter = stage.toLower();
    if (letter == u"d")
        return sum + n / 10000;
    if (letter == u"a")
        return (sum + 0.1) + n / 10000;
    if (letter == u"b")
        return (sum + 0.2) + n / 10000;
    return (sum + 0.4) + n / 10000;
}

// A bug number of 0 is left out: 1, 2, 0, stage 2 and number 4 give "1.2b4", while 1, 2, 3, stage
// 3 and number 5 give "1.2.3 (5)".
QString VersionStringFor(int major, int minor, int bug, int stage, int nonRelease) {
    QString text = QString::number(major) + u'.' + QString::number(minor);
    if (bug > 0)
        text += u'.' + QString::number(bug);
    switch (stage) {
    case 0:
        text += u'd' + QString::number(nonRelease);
        break;
    case 1:
        text += u'a' + QString::number(nonRelease);
        break;
    case 2:
        text += u'b' + QString::number(nonRelease);
        break;
    // Any other stage is a release, and its number is shown only when it is above 0.
    default:
        if (nonRelease > 0)
            text += QStringLiteral(" (") + QString::number(nonRelease) + u')';
        break;
    }
    return text;
}

QString AppVersionString() {
    return VersionStringFor(App::MajorVersion, App::MinorVersion, App::BugVersion, App::StageCode,
                            App::NonReleaseVersion);
}

bool IsStrictVersion(const QString& version) {
    static const QRegularExpression rx(QStringLiteral(R"((?mi-Us)\A\d+(\.\d+){0,2}(?:[dab]\d+|\x20\(\d+\))?\z)"));
    return rx.match(version).hasMatch();
}

} // namespace Rore
