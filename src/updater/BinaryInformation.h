#pragma once
// One downloadable package of an update entry: where it is (URL), the MD5 its file must have (Hash) and, for
// Linux and Windows packages, the executable inside it (ExecutableName).
#include "updater/Information.h"

namespace Rore {

class BinaryInformation : public Information {
public:
    BinaryInformation() = default;
    explicit BinaryInformation(bool executableNameRequired);
    // Read from a manifest member; raises TypeMismatchException for a member of the wrong JSON type.
    BinaryInformation(bool executableNameRequired, const Json& entry);
    // A deep copy; raises RoreException "Must clone from like types" for a source of another class.
    explicit BinaryInformation(const Information& source);

    QString ExecutableName;
    QString Hash;
    QString URL;
    bool IsExecutableNameRequired() const { return isExecutableNameRequired_; }

    // The name the package is saved under: the last "/"-separated field of URL, URL-decoded, reduced to one
    // plain file name (no folder part, no control characters, never "." or ".."); "" when nothing is left.
    QString FileName() const;
    // Whether a downloaded file's digest is this entry's Hash (an empty or malformed one never is).
    bool MatchesHash(const QString& fileHash) const;
    // "Hash" and "URL" always, "ExecutableName" when it is not empty.
    Json ToJSON() const;

    const PropertyList& properties() const override;
    QString FullClassName() const override { return QStringLiteral("Rore.BinaryInformation"); }
    InformationPtr CopyConstruct() const override;

protected:
    bool Event_IsInvalid(QString& reason) override;

private:
    bool isExecutableNameRequired_ = false;
};
using BinaryInformationPtr = std::shared_ptr<BinaryInformation>;

} // namespace Rore
