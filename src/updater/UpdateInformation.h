#pragma once
// One offered version of the program, one element of the update manifest's array: its version, the application
// it updates, the lowest version that must take it, a payment flag, a picture, release notes, and a package per
// platform member ("MacBinary", "WindowsBinary", "LinuxBinary", "WindowsBinary64bit", "LinuxBinary64bit").
//
// This program runs on Linux: the platform look-ups answer the "LinuxBinary64bit" package for a 64-bit build
// (and "LinuxBinary" for a 32-bit one); the other members are read, kept, validated and written all the same.
//
// Release notes whose first line (or a leading HTML comment) names an http(s) page start that page's fetch as
// soon as they are assigned; the picture is fetched when Image is first read. Both answers arrive later and are
// announced by ReleaseNotesReceived and ImageReceived.
#include "updater/BinaryInformation.h"
#include "updater/HTTPSocketAsync.h"

#include <QStringList>

namespace Rore {

class UpdateInformation : public Information {
public:
    UpdateInformation() = default;
    // Builds the entry from one manifest element. Raises TypeMismatchException for a member of the wrong JSON type
    // (a platform member that is not an object among them); nothing is validated.
    explicit UpdateInformation(const Json& data);
    // A deep copy (see Information).
    explicit UpdateInformation(const Information& source);
    ~UpdateInformation() override;

    // --- Stored fields ---
    QString AppName;
    qint64 ImageScale = 1; // pixels per display point of the picture
    QString ImageURL;
    QString MinimumRequiredVersion;
    bool RequiresPayment = false;
    bool UseTransparency = true;
    QString Version;

    // --- Release notes and picture ---
    QString ReleaseNotes() const { return mReleaseNotes; }
    // Stores the notes ("<b>NO UPDATE INFORMATION</b>" for blank ones) and, when they name a page, fetches it.
    // Raises NetworkException when the named page is no http(s) address.
    void setReleaseNotes(const QString& notes);
    QString ReleaseNotesFromURL() const { return mReleaseNotesFromURL.toString(); }
    // The fetched page once it has arrived, otherwise the notes as stored.
    QString DisplayReleaseNotes() const;
    // The picture, or none; reading it while none is stored starts its fetch (again).
    PicturePtr Image();
    std::function<void(UpdateInformation&)> ImageReceived;
    std::function<void(UpdateInformation&)> ReleaseNotesReceived;

    // --- Derived values ---
    int StageCode() const;          // 0 development, 1 alpha, 2 beta, 3 final, from the letter in Version
    double VersionAsDouble() const; // raises RoreException for a Version that cannot be read
    BinaryInformationPtr PlatformBinary32bit();
    BinaryInformationPtr PlatformBinary64bit();
    BinaryInformationPtr PlatformBinaryAny();
    BinaryInformationPtr PlatformBinarySameBitness(); // the package this program would download

    // --- Binary entries ---
    DictionaryPtr Binaries(); // name -> binary entry; made on first call
    static QStringList BinaryNames();
    static bool BinaryNeedsExecutableName(const QString& name);
    BinaryInformationPtr FetchBinary(const QString& name); // made (empty) when absent
    void RemoveBinary(const QString& name);

    // --- By name ---
    QVariant GetByName(const QString& name) const; // KeyNotFoundException for a name that is no property
    void SetByName(const QString& name, const QVariant& value);
    static const Dictionary& PropInfoDictionary();

    Json ConvertToJSON() const override; // adds "Security Token" and the binary entries
    Json ToJSON() const { return ConvertToJSON(); }

    const PropertyList& properties() const override;
    QString FullClassName() const override { return QStringLiteral("Rore.UpdateInformation"); }
    InformationPtr CopyConstruct() const override;

protected:
    bool Event_IsInvalid(QString& reason) override;

private:
    void ReleaseNotesSocket_ContentReceived(int status, const EncodedText& content);
    void ImageSocket_ContentReceived(int status, const EncodedText& content);
    BinaryInformationPtr binaryNamed(const QString& name);

    DictionaryPtr mBinaries;
    PicturePtr mImage;
    QString mReleaseNotes;
    EncodedText mReleaseNotesFromURL;
    std::unique_ptr<HTTPSocketAsync> ImageSocket;
    std::unique_ptr<HTTPSocketAsync> ReleaseNotesSocket;
};
using UpdateInformationPtr = std::shared_ptr<UpdateInformation>;

} // namespace Rore
