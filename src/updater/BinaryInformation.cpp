#include "updater/BinaryInformation.h"

#include "updater/Rore.h"
#include "updater/RoreLocale.h"

namespace Rore {

BinaryInformation::BinaryInformation(bool executableNameRequired) : isExecutableNameRequired_(executableNameRequired) {}

BinaryInformation::BinaryInformation(bool executableNameRequired, const Json& entry)
    : BinaryInformation(executableNameRequired) {
    JSONToProperties(entry, *this);
}

BinaryInformation::BinaryInformation(const Information& source) {
    CopyFrom(source);
}

InformationPtr BinaryInformation::CopyConstruct() const {
    return std::make_shared<BinaryInformation>(static_cast<const Information&>(*this));
}

const PropertyList& BinaryInformation::properties() const {
    static const PropertyList list = [] {
        auto self = [](const Information& r) -> const BinaryInformation& {
            return static_cast<const BinaryInformation&>(r);
        };
        auto mut = [](Information& r) -> BinaryInformation& { return static_cast<BinaryInformation&>(r); };
        PropertyList l = Information::BaseProperties();
        l.push_back({"ExecutableName", "String", true, false, false, true, true,
                     [=](const Information& r) { return QVariant(self(r).ExecutableName); },
                     [=](Information& r, const QVariant& v) { mut(r).ExecutableName = v.toString(); }});
        l.push_back({"FileName", "String", true, false, true, true, false,
                     [=](const Information& r) { return QVariant(self(r).FileName()); }, nullptr});
        l.push_back({"Hash", "String", true, false, false, true, true,
                     [=](const Information& r) { return QVariant(self(r).Hash); },
                     [=](Information& r, const QVariant& v) { mut(r).Hash = v.toString(); }});
        l.push_back({"IsExecutableNameRequired", "Boolean", false, false, false, true, true,
                     [=](const Information& r) { return QVariant(self(r).isExecutableNameRequired_); },
                     [=](Information& r, const QVariant& v) { mut(r).isExecutableNameRequired_ = v.toBool(); }});
        l.push_back({"URL", "String", true, false, false, true, true,
                     [=](const Information& r) { return QVariant(self(r).URL); },
                     [=](Information& r, const QVariant& v) { mut(r).URL = v.toString(); }});
        return l;
    }();
    return list;
}

bool BinaryInformation::Event_IsInvalid(QString& reason) {
    if (Hash.trimmed().isEmpty()) {
        reason = RoreLocale::kMissingReason() + QStringLiteral(" Hash");
        return true;
    }
    if (URL.trimmed().isEmpty()) {
        reason = RoreLocale::kMissingReason() + QStringLiteral(" URL");
        return true;
    }
    if (isExecutableNameRequired_ && ExecutableName.trimmed().isEmpty()) {
        reason = RoreLocale::kMissingReason() + QStringLiteral(" Executable Name");
        return true;
    }
    return false;
}

QString BinaryInformation::FileName() const {
    if (URL.isEmpty())
        return {};
    const QString field = URL.mid(URL.lastIndexOf(u'/') + 1);
    QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(field.toUtf8()));
    // A decoded "%2F" or "%5C" must not put the file into another folder: only the last part is a name.
    name = name.mid(std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
    name.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    if (name == u"." || name == u"..")
        return {};
    return name;
}

bool BinaryInformation::MatchesHash(const QString& fileHash) const {
    return HashesEqual(fileHash, Hash);
}

Json BinaryInformation::ToJSON() const {
    Json out = Json::object();
    out["Hash"] = Hash.toStdString();
    out["URL"] = URL.toStdString();
    if (!ExecutableName.isEmpty())
        out["ExecutableName"] = ExecutableName.toStdString();
    return out;
}

} // namespace Rore
