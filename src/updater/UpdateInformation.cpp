/*
 * Holds one manifest entry, gives its members by name, validates it, writes it back as JSON and
 * fetches its release notes page and picture. The constructor fills the plain fields through the
 * property table and puts the platform packages into the mBinaries dictionary, which the look-ups,
 * the validation and ConvertToJSON all read through binaryNamed. setReleaseNotes and Image start
 * fetches on two sockets; their answers come back to the two ContentReceived methods, which store
 * the result first and then raise the event. GetByName and SetByName reach the members through the
 * positions in the same property table.
 */
#include "updater/UpdateInformation.h"

#include "updater/Rore.h"
#include "updater/RoreLocale.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>

namespace Rore {

namespace {

// These names are both the JSON members and the dictionary keys, and reading, validation and
// writing walk them in this order. A new name must begin with Mac, Win or Lin, or Event_IsInvalid
// throws.
const char* const kBinaryNames[] = {"MacBinary", "WindowsBinary", "LinuxBinary", "WindowsBinary64bit",
                                    "LinuxBinary64bit"};

// This build's packages.
const char* const kPlatformBinary32 = "LinuxBinary";
const char* const kPlatformBinary64 = "LinuxBinary64bit";

// The variant carries a bare pointer and owns nothing, so it is good only while the entry keeps
// its socket. An empty socket gives an invalid variant, which the matching setter accepts as
// "none".
template <class T> QVariant foreign(const std::unique_ptr<T>& p, const char* className) {
    if (!p)
        return QVariant();
    return QVariant::fromValue(ForeignObject{QString::fromLatin1(className), p.get()});
}

} // namespace

UpdateInformation::UpdateInformation(const Json& data) {
    JSONToProperties(data, *this);
    for (const QString& name : BinaryNames()) {
        // A missing platform member is skipped, but one that is present as JSON null is no object
        // and raises the exception below.
        const auto it = data.find(name.toStdString());
        if (it == data.end())
            continue;
        if (!it->is_object())
            throw TypeMismatchException(QStringLiteral("The member \"") + name +
                                        QStringLiteral("\" must be an object"));
        auto binary = std::make_shared<BinaryInformation>(BinaryNeedsExecutableName(name), *it);
        // Stored as InformationPtr, the exact type binaryNamed takes out again; a QVariant holding
        // a BinaryInformationPtr would give it a null pointer.
        Binaries()->setValue(name, QVariant::fromValue(InformationPtr(binary)));
    }
}

UpdateInformation::UpdateInformation(const Information& source) {
    CopyFrom(source);
}

UpdateInformation::~UpdateInformation() = default;

InformationPtr UpdateInformation::CopyConstruct() const {
    // The cast picks the constructor that takes an Information. Without it the call would choose
    // the class's own copy constructor, which is deleted because of the unique_ptr members.
    return std::make_shared<UpdateInformation>(static_cast<const Information&>(*this));
}

// The table is built once, on the first call, and shared by all entries of this class. The getters
// and setters outlive the builder, so they capture the helper lambdas and member pointers by
// value. A row's position is its index in PropInfoDictionary, which is derived from this list, so
// rows can be added or moved here without a second edit.
const PropertyList& UpdateInformation::properties() const {
    static const PropertyList list = [] {
        using U = UpdateInformation;
        // Both casts are unchecked: a row of this table may only be applied to an
        // UpdateInformation.
        auto self = [](const Information& r) -> const U& { return static_cast<const U&>(r); };
        auto mut = [](Information& r) -> U& { return static_cast<U&>(r); };
        auto binary = [](const BinaryInformationPtr& b) { return QVariant::fromValue(InformationPtr(b)); };
        PropertyList l = Information::BaseProperties();
        auto text = [&](const char* name, QString U::*field, bool isPublic = true) {
            l.push_back({name, "String", isPublic, false, false, true, true,
                         [=](const Information& r) { return QVariant(self(r).*field); },
                         [=](Information& r, const QVariant& v) { mut(r).*field = v.toString(); }});
        };
        auto flag = [&](const char* name, bool U::*field) {
            l.push_back({name, "Boolean", true, false, false, true, true,
                         [=](const Information& r) { return QVariant(self(r).*field); },
                         [=](Information& r, const QVariant& v) { mut(r).*field = v.toBool(); }});
        };
        // A connection is never copied or assigned; only "none" may be set.
        auto connection = [&](const char* name, std::unique_ptr<HTTPSocketAsync> U::*field) {
            l.push_back({name, "Rore.HTTPSocketAsync", false, false, false, true, true,
                         [=](const Information& r) { return foreign(self(r).*field, "Rore.HTTPSocketAsync"); },
                         [=](Information& r, const QVariant& v) {
                             // An invalid variant or one with a null object passes and drops the
                             // socket; one that points to a connection is refused.
                             if (v.isValid() && v.value<ForeignObject>().object)
                                 throw TypeMismatchException(QStringLiteral("A connection cannot be assigned"));
                             (mut(r).*field).reset();
                         }});
        };
        // The null setter goes with the last flag, false for writeable; SetByName tests both
        // before it calls anything.
        auto readOnly = [&](const char* name, const char* type, std::function<QVariant(const Information&)> get,
                            bool isPublic = true, bool isShared = false) {
            l.push_back({name, type, isPublic, isShared, true, true, false, std::move(get), nullptr});
        };
        text("AppName", &U::AppName);
        readOnly("DisplayReleaseNotes", "String", [=](const Information& r) { return self(r).DisplayReleaseNotes(); });
        // Reading this property by name is not passive: Image starts a fetch while no picture is
        // stored, which is why the const is cast away.
        readOnly("Image", "Picture",
                 [=](const Information& r) { return QVariant::fromValue(const_cast<U&>(self(r)).Image()); });
        l.push_back({"ImageScale", "Int64", true, false, false, true, true,
                     [=](const Information& r) { return QVariant(self(r).ImageScale); },
                     [=](Information& r, const QVariant& v) { mut(r).ImageScale = v.toLongLong(); }});
        connection("ImageSocket", &U::ImageSocket);
        text("ImageURL", &U::ImageURL);
        // The setter shares the given dictionary and does not copy its entries. A variant of
        // another type leaves a null pointer, and Binaries then makes a new dictionary on the next
        // call.
        l.push_back({"mBinaries", "Dictionary", false, false, false, true, true,
                     [=](const Information& r) { return QVariant::fromValue(self(r).mBinaries); },
                     [=](Information& r, const QVariant& v) { mut(r).mBinaries = v.value<DictionaryPtr>(); }});
        l.push_back({"mImage", "Picture", false, false, false, true, true,
                     [=](const Information& r) { return QVariant::fromValue(self(r).mImage); },
                     [=](Information& r, const QVariant& v) { mut(r).mImage = v.value<PicturePtr>(); }});
        text("MinimumRequiredVersion", &U::MinimumRequiredVersion);
        text("mReleaseNotes", &U::mReleaseNotes, false);
        l.push_back({"mReleaseNotesFromURL", "String", false, false, false, true, true,
                     [=](const Information& r) { return QVariant(self(r).mReleaseNotesFromURL.toString()); },
                     [=](Information& r, const QVariant& v) {
                         // The getter hands out decoded text, so the way back encodes it as UTF-8
                         // and labels it so, whatever charset the page first came in.
                         mut(r).mReleaseNotesFromURL = EncodedText{v.toString().toUtf8(), "UTF-8"};
                     }});
        // The platform look-ups are not const, because Binaries may have to make the dictionary,
        // hence the cast in these four rows.
        readOnly("PlatformBinary32bit", "Rore.BinaryInformation",
                 [=](const Information& r) { return binary(const_cast<U&>(self(r)).PlatformBinary32bit()); });
        readOnly("PlatformBinary64bit", "Rore.BinaryInformation",
                 [=](const Information& r) { return binary(const_cast<U&>(self(r)).PlatformBinary64bit()); });
        readOnly("PlatformBinaryAny", "Rore.BinaryInformation",
                 [=](const Information& r) { return binary(const_cast<U&>(self(r)).PlatformBinaryAny()); });
        readOnly("PlatformBinarySameBitness", "Rore.BinaryInformation",
                 [=](const Information& r) { return binary(const_cast<U&>(self(r)).PlatformBinarySameBitness()); });
        readOnly(
            "PropInfoDictionary", "Dictionary",
            [](const Information&) {
                // Evaluated only when the property is read. Calling PropInfoDictionary while this
                // table is being built would come back into properties before its static is ready.
                // Each read gives a fresh copy.
                return QVariant::fromValue(std::make_shared<Dictionary>(UpdateInformation::PropInfoDictionary()));
            },
            false, true);
        // Setting the notes by name goes through setReleaseNotes and can start a fetch, while the
        // private mReleaseNotes row stores the text alone.
        l.push_back({"ReleaseNotes", "String", true, false, true, true, true,
                     [=](const Information& r) { return QVariant(self(r).ReleaseNotes()); },
                     [=](Information& r, const QVariant& v) { mut(r).setReleaseNotes(v.toString()); }});
        readOnly("ReleaseNotesFromURL", "String", [=](const Information& r) { return self(r).ReleaseNotesFromURL(); });
        connection("ReleaseNotesSocket", &U::ReleaseNotesSocket);
        flag("RequiresPayment", &U::RequiresPayment);
        readOnly("StageCode", "Int64", [=](const Information& r) { return QVariant(qint64(self(r).StageCode())); });
        readOnly("ToJSON", "JSONItem",
                 [=](const Information& r) { return QVariant(JsonUtil::dump(self(r).ConvertToJSON())); });
        flag("UseTransparency", &U::UseTransparency);
        text("Version", &U::Version);
        readOnly("VersionAsDouble", "Double", [=](const Information& r) { return self(r).VersionAsDouble(); });
        return l;
    }();
    return list;
}

const Dictionary& UpdateInformation::PropInfoDictionary() {
    static const Dictionary dict = [] {
        Dictionary d;
        // properties is a virtual member, so a throwaway entry is made to reach the table; the
        // table itself is static and stays.
        const PropertyList& list = UpdateInformation().properties();
        for (qsizetype i = 0; i < qsizetype(list.size()); ++i)
            d.setValue(list[i].name, QVariant(qint64(i)));
        return d;
    }();
    return dict;
}

QVariant UpdateInformation::GetByName(const QString& name) const {
    // An unknown name must end in Value's exception: toLongLong on an empty variant would give 0
    // and silently read the first property.
    const qint64 index = PropInfoDictionary().Value(name).toLongLong();
    return properties()[index].get(*this);
}

void UpdateInformation::SetByName(const QString& name, const QVariant& value) {
    const PropertyInfo& p = properties()[PropInfoDictionary().Value(name).toLongLong()];
    if (!p.writeable || !p.set)
        throw UnsupportedOperationException(QStringLiteral("The property \"") + name +
                                            QStringLiteral("\" cannot be assigned"));
    QVariant v = value;
    // The text "yes" in any letter case becomes true for a Boolean property; other values reach
    // the setter unchanged.
    if (p.typeName == u"Boolean" && value.metaType().id() == QMetaType::QString &&
        value.toString().compare(u"yes", Qt::CaseInsensitive) == 0)
        v = true;
    p.set(*this, v);
}

// --- Validation ---

bool UpdateInformation::Event_IsInvalid(QString& reason) {
    // The checks stop at the first fault, in the order version, application name, packages, so
    // reason holds one message only.
    if (!IsStrictVersion(Version)) {
        reason = RoreLocale::kVersionMustBeInFormReason() +
                 QStringLiteral(": 1, 1.2, 1.2.3, 1.2d4, 1.2a4, 1.2b4, 1.2.4b4, 1.3.4 (232), etc.");
        return true;
    }
    if (AppName.trimmed().isEmpty()) {
        reason = RoreLocale::kMissingAppNameReason();
        return true;
    }
    for (const QString& name : BinaryNames()) {
        QString word;
        const QString start = name.left(3);
        if (start == u"Mac")
            word = QStringLiteral("Mac");
        else if (start == u"Win")
            word = QStringLiteral("Windows");
        else if (start == u"Lin")
            word = QStringLiteral("Linux");
        else
            throw RoreException(QStringLiteral("Unknown platform"), QStringLiteral("Rore.UpdateInformation.IsInvalid"));
        const BinaryInformationPtr b = binaryNamed(name);
        // A platform without a package is no fault; only packages that are there are checked. The
        // message puts the platform word first, then the package's own reason.
        if (b && !b->IsValid()) {
            reason = word + u' ' + RoreLocale::kBinaryInfoInvalidReason() + QStringLiteral(": ") + b->InvalidReason();
            return true;
        }
    }
    return false;
}

// --- Derived values ---

int UpdateInformation::StageCode() const {
    // The first d, a or b in Version decides, in either case: "1.2d4" gives 0, "1.2A4" gives 1,
    // "1.2b4" gives 2, and "1.3.4 (232)" has none and gives 3.
    static const QRegularExpression rx(QStringLiteral("[dab]"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = rx.match(Version);
    if (!m.hasMatch())
        return 3;
    const QChar c = m.captured(0).at(0).toLower();
    return c == u'd' ? 0 : c == u'a' ? 1 : 2;
}

double UpdateInformation::VersionAsDouble() const {
    return VersionToDouble(Version);
}

// Null stands for both an absent name and an entry of another type, since the cast is checked.
// HasKey is asked first, so a missing package is an ordinary answer and no exception.
BinaryInformationPtr UpdateInformation::binaryNamed(const QString& name) {
    const DictionaryPtr dict = Binaries();
    if (!dict->HasKey(name))
        return nullptr;
    return std::dynamic_pointer_cast<BinaryInformation>(dict->Value(name).value<InformationPtr>());
}

BinaryInformationPtr UpdateInformation::PlatformBinary32bit() {
    return binaryNamed(QString::fromLatin1(kPlatformBinary32));
}

BinaryInformationPtr UpdateInformation::PlatformBinary64bit() {
    return binaryNamed(QString::fromLatin1(kPlatformBinary64));
}

// Prefers the 64-bit package and falls back to the 32-bit one; null when the entry has neither.
BinaryInformationPtr UpdateInformation::PlatformBinaryAny() {
    if (BinaryInformationPtr b = PlatformBinary64bit())
        return b;
    return PlatformBinary32bit();
}

BinaryInformationPtr UpdateInformation::PlatformBinarySameBitness() {
    // The pointer size of this build decides, with no fallback: a 64-bit build gets null from an
    // entry that holds only "LinuxBinary". UpdateDownload::Start turns such a null into a failure.
    return sizeof(void*) == 8 ? PlatformBinary64bit() : PlatformBinary32bit();
}

// --- Binary entries ---

DictionaryPtr UpdateInformation::Binaries() {
    // The caller gets the shared dictionary itself, so what it adds or removes changes this entry.
    if (!mBinaries)
        mBinaries = std::make_shared<Dictionary>();
    return mBinaries;
}

QStringList UpdateInformation::BinaryNames() {
    QStringList names;
    for (const char* n : kBinaryNames)
        names << QString::fromLatin1(n);
    return names;
}

bool UpdateInformation::BinaryNeedsExecutableName(const QString& name) {
    // "MacBinary" answers false, the other four names true. The comparison ignores case, unlike
    // the one in Event_IsInvalid.
    return name.left(3).compare(u"Mac", Qt::CaseInsensitive) != 0;
}

BinaryInformationPtr UpdateInformation::FetchBinary(const QString& name) {
    if (BinaryInformationPtr b = binaryNamed(name))
        return b;
    auto b = std::make_shared<BinaryInformation>(BinaryNeedsExecutableName(name));
    // The pointer stored and the pointer returned are the same object, so the caller's later edits
    // land in this entry.
    Binaries()->setValue(name, QVariant::fromValue(InformationPtr(b)));
    return b;
}

void UpdateInformation::RemoveBinary(const QString& name) {
    Binaries()->Remove(name);
}

Json UpdateInformation::ConvertToJSON() const {
    Json out = Information::ConvertToJSON();
    // The system's cryptographically secure generator.
    quint32 token[2];
    // Two 32-bit numbers make 8 bytes, or 12 characters in Base64. They are drawn anew on each
    // call, so two conversions of an unchanged entry differ in this member.
    QRandomGenerator::system()->fillRange(token);
    out["Security Token"] = QByteArray(reinterpret_cast<const char*>(token), sizeof token).toBase64().toStdString();
    auto* self = const_cast<UpdateInformation*>(this);
    for (const QString& name : BinaryNames()) {
        if (const BinaryInformationPtr b = self->binaryNamed(name))
            out[name.toStdString()] = b->ToJSON();
    }
    return out;
}

// --- Release notes and picture ---

namespace {

const QString& noInfoHTML() {
    static const QString html = QStringLiteral("<b>") + RoreLocale::kNoUpdateInfoMessage() + QStringLiteral("</b>");
    return html;
}

} // namespace

void UpdateInformation::setReleaseNotes(const QString& notes) {
    mReleaseNotes = notes;
    // The page of the former notes is dropped at once, or DisplayReleaseNotes would go on
    // preferring it to the new notes.
    mReleaseNotesFromURL = {};
    static const QRegularExpression rxURLSplitter(
        QStringLiteral(R"((?mi-Us)\A\x20*(?|(?:(http[^\s]+)\x20*\R)|(?:<!--\s*(http[^\s]*)\s*-->))([\s\S]*))"));
    const QRegularExpressionMatch m = rxURLSplitter.match(notes);
    if (m.hasMatch()) {
        const QString url = m.captured(1).trimmed();
        // The socket is made once and used again for later notes. Its handler holds a bare this,
        // which is sound because the socket is a member of the entry.
        if (!ReleaseNotesSocket) {
            ReleaseNotesSocket = std::make_unique<HTTPSocketAsync>();
            ReleaseNotesSocket->ContentReceived = [this](HTTPSocketAsync&, const QString&, int status,
                                                         const EncodedText& content) {
                ReleaseNotesSocket_ContentReceived(status, content);
            };
        }
        ReleaseNotesSocket->Get(url, true);
    }
    // Reached only when Get did not throw. Notes that name a page are kept with the address in
    // them and are shown until the page arrives.
    mReleaseNotes = notes.trimmed().isEmpty() ? noInfoHTML() : notes;
}

QString UpdateInformation::DisplayReleaseNotes() const {
    return mReleaseNotesFromURL.isEmpty() ? mReleaseNotes : mReleaseNotesFromURL.toString();
}

void UpdateInformation::ReleaseNotesSocket_ContentReceived(int status, const EncodedText& content) {
    // Leaving early keeps mReleaseNotesFromURL empty, so the stored notes stay on display and no
    // event is raised.
    if (status == 404 || content.toString().trimmed().isEmpty())
        return;
    static const QRegularExpression rxCharSetFinder(QStringLiteral(R"(<meta charset *= *["']([^"']+))"),
                                                    QRegularExpression::CaseInsensitiveOption);
    // The meta tag is ASCII in every charset a page may name, so reading it as Latin-1 finds it.
    const QRegularExpressionMatch m = rxCharSetFinder.match(QString::fromLatin1(content.bytes));
    QByteArray encoding = "UTF-8";
    if (m.hasMatch()) {
        const QByteArray name = m.captured(1).trimmed().toLatin1();
        // The name found is used only when Qt has a decoder for it; a misspelt charset leaves
        // UTF-8 in force.
        if (QStringDecoder(name.constData()).isValid())
            encoding = name;
    }
    const EncodedText labelled{content.bytes, encoding};
    // Tested a second time, because the same bytes may decode differently under the new label.
    if (labelled.toString().trimmed().isEmpty())
        return;
    mReleaseNotesFromURL = labelled;
    if (ReleaseNotesReceived)
        ReleaseNotesReceived(*this);
}

// Answers at once with the stored picture or null and never waits. Each read without a picture
// calls Get again, so a caller should read once and then wait for ImageReceived.
PicturePtr UpdateInformation::Image() {
    if (mImage)
        return mImage;
    const QString address = ImageURL.trimmed();
    if (address.isEmpty())
        return nullptr;
    try {
        if (!ImageSocket) {
            ImageSocket = std::make_unique<HTTPSocketAsync>();
            ImageSocket->ContentReceived = [this](HTTPSocketAsync&, const QString&, int status,
                                                  const EncodedText& content) {
                ImageSocket_ContentReceived(status, content);
            };
        }
        ImageSocket->Get(address, true);
    } catch (const RuntimeException&) {
        // A fetch that cannot start counts as having no picture; the caller sees null and no
        // exception.
        mImage.reset();
        return nullptr;
    }
    return mImage;
}

void UpdateInformation::ImageSocket_ContentReceived(int status, const EncodedText& content) {
    if (status == 404 || content.bytes.isEmpty())
        return;
    const QImage decoded = QImage::fromData(content.bytes);
    // An answer that is no picture is passed over without an event: the window would only ask again.
    if (decoded.isNull())
        return;
    auto picture = std::make_shared<Picture>();
    picture->bitmap = decoded;
    // Width and Height are display sizes: 401 by 200 pixels at scale 2 give 200 by 100, the
    // fraction being cut off. A scale of 0 or below takes the other branch, so nothing is divided
    // by zero.
    if (ImageScale > 1) {
        picture->Width = static_cast<int>(decoded.width() / ImageScale);
        picture->Height = static_cast<int>(decoded.height() / ImageScale);
    } else {
        picture->Width = decoded.width();
        picture->Height = decoded.height();
    }
    // Stored before the event, so that a handler reading Image gets the picture and starts no new
    // fetch.
    mImage = picture;
    if (ImageReceived)
        ImageReceived(*this);
}

} // namespace Rore
