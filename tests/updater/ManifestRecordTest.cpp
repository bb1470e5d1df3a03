/*
 * Exercises the JSON-backed records of an update manifest: the shared record base, the entry for
 * one downloadable package, and the entry for a whole update with its packages. Three small record
 * classes defined here show behaviour of the base: one that inherits its validation, one whose
 * hook answers valid yet writes a reason, and one that holds a dictionary, a picture and a loose
 * value for copying. The tests mostly hand JSON text to a constructor, then look at fields,
 * validity, copies and the JSON written back. InvalidReason reports the latest evaluation, so
 * IsValid has to run before it. The tests share no records and can run in any order.
 */
#include "updater/BinaryInformation.h"
#include "updater/Rore.h"
#include "updater/UpdateInformation.h"

#include <gtest/gtest.h>

using Rore::BinaryInformation;
using Rore::UpdateInformation;

namespace {

Json parse(const char* text) {
    return Json::parse(text);
}

// Sorting makes the result independent of the order in which the JSON type iterates, so it can be
// compared with a literal list. That list has to be in QStringList's case-sensitive order. The
// argument must be a JSON object, since it.key() has no meaning for an array.
QStringList memberNames(const Json& j) {
    QStringList names;
    for (auto it = j.begin(); it != j.end(); ++it)
        names << QString::fromStdString(it.key());
    names.sort();
    return names;
}

// A record class without a validation of its own.
class PlainRecord : public Rore::Information {
public:
    QString Name;
    const Rore::PropertyList& properties() const override {
        // The list is built once, on the first call, and shared by all objects of the class. That
        // is why the accessors take the record as an argument instead of capturing one. Their
        // static_cast checks nothing, so they may be applied to records of this class or its
        // subclasses alone.
        static const Rore::PropertyList list = [] {
            // Starting from the base's list keeps the inherited properties; a bare list would hide
            // them from whatever walks the properties.
            Rore::PropertyList l = BaseProperties();
            l.push_back({"Name", "String", true, false, false, true, true,
                         [](const Information& r) { return QVariant(static_cast<const PlainRecord&>(r).Name); },
                         [](Information& r, const QVariant& v) { static_cast<PlainRecord&>(r).Name = v.toString(); }});
            return l;
        }();
        return list;
    }
    // The class overrides no CopyConstruct, and the copy test relies on that: a PlainRecord held
    // by another record makes the copy fail with "Can't find constructor".
    QString FullClassName() const override { return "Test.PlainRecord"; }
};

// A record whose hook writes a reason but answers valid.
class ChattyRecord : public PlainRecord {
protected:
    // The return value alone decides validity, and false means valid. The text is kept even so,
    // which lets the validation test read it afterwards.
    bool Event_IsInvalid(QString& reason) override {
        reason = "only a remark";
        return false;
    }
};

// A record that holds things a copy must treat each in its way.
class HolderRecord : public Rore::Information {
public:
    // A QVariant takes a value of whatever type, so one field serves for a foreign object, a
    // nested record and a record that can't be copied.
    QVariant Thing;
    Rore::DictionaryPtr Dict;
    Rore::PicturePtr Pic;
    const Rore::PropertyList& properties() const override {
        static const Rore::PropertyList list = [] {
            // The accessors below capture these two helpers by value. The list is static and
            // outlives this builder, so a capture by reference would dangle as soon as the builder
            // returned.
            auto self = [](const Information& r) -> const HolderRecord& { return static_cast<const HolderRecord&>(r); };
            auto mut = [](Information& r) -> HolderRecord& { return static_cast<HolderRecord&>(r); };
            Rore::PropertyList l = BaseProperties();
            // The variant carries the shared pointer, not the contents. A copy that merely passed
            // the getter's value to the setter would leave both records with one dictionary; the
            // same goes for Pic.
            l.push_back({"Dict", "Dictionary", true, false, false, true, true,
                         [=](const Information& r) { return QVariant::fromValue(self(r).Dict); },
                         [=](Information& r, const QVariant& v) { mut(r).Dict = v.value<Rore::DictionaryPtr>(); }});
            l.push_back({"Pic", "Picture", true, false, false, true, true,
                         [=](const Information& r) { return QVariant::fromValue(self(r).Pic); },
                         [=](Information& r, const QVariant& v) { mut(r).Pic = v.value<Rore::PicturePtr>(); }});
            l.push_back({"Thing", "Object", true, false, false, true, true,
                         [=](const Information& r) { return self(r).Thing; },
                         [=](Information& r, const QVariant& v) { mut(r).Thing = v; }});
            return l;
        }();
        return list;
    }
    QString FullClassName() const override { return "Test.HolderRecord"; }
    // The copy starts as an empty record of the same class and CopyFrom fills it. If CopyFrom
    // throws, the shared pointer releases the half-filled record and the caller gets none.
    Rore::InformationPtr CopyConstruct() const override {
        auto copy = std::make_shared<HolderRecord>();
        copy->CopyFrom(*this);
        return copy;
    }
};

} // namespace

// --- Record base ---

TEST(ManifestRecord, ValidationKeepsTheReasonOfTheLastEvaluation) {
    // Without a hook of its own a record is valid, and its reason is empty before and after the
    // evaluation.
    PlainRecord plain;
    EXPECT_EQ(plain.InvalidReason(), "");
    EXPECT_TRUE(plain.IsValid());
    EXPECT_EQ(plain.InvalidReason(), "");

    ChattyRecord chatty;
    EXPECT_TRUE(chatty.IsValid());
    EXPECT_EQ(chatty.InvalidReason(), "only a remark");

    // The argument false waives the executable name, so Hash and URL are enough to make this entry
    // valid further down.
    BinaryInformation b(false);
    EXPECT_FALSE(b.IsValid());
    EXPECT_EQ(b.InvalidReason(), "Missing Hash");
    b.Hash = "9e107d9d372bb6826bd81d3542a419d6";
    b.URL = "https://host/p.zip";
    // The second evaluation must clear the earlier "Missing Hash"; otherwise a repaired record
    // would be valid and still carry a complaint.
    EXPECT_TRUE(b.IsValid());
    EXPECT_EQ(b.InvalidReason(), "");
}

TEST(ManifestRecord, CopiesDictionariesPicturesAndRecordsDeeply) {
    HolderRecord source;
    auto inner = std::make_shared<BinaryInformation>(true);
    inner->URL = "u";
    source.Dict = std::make_shared<Rore::Dictionary>();
    // The conversion to InformationPtr fixes the type stored in the variant. The lookup in the
    // copy asks for that same type, not for a pointer to BinaryInformation.
    source.Dict->setValue(QString("bin"), QVariant::fromValue(Rore::InformationPtr(inner)));
    source.Dict->setValue(QString("n"), 3);
    source.Pic = std::make_shared<Rore::Picture>();
    source.Pic->bitmap = QImage(4, 3, QImage::Format_ARGB32);
    source.Pic->bitmap.fill(Qt::red);
    // Width and Height are fields beside the bitmap and aren't filled by assigning it, so they are
    // set by hand to match its 4 x 3 pixels.
    source.Pic->Width = 4;
    source.Pic->Height = 3;

    Rore::InformationPtr made = source.CopyConstruct();
    auto& c = static_cast<HolderRecord&>(*made);
    // Two different pointers show that the dictionary was cloned and not shared. ASSERT ends the
    // test here if the pointer is null, before it is followed below.
    ASSERT_TRUE(c.Dict && c.Dict != source.Dict);
    const auto copiedInner = c.Dict->Value(QString("bin")).value<Rore::InformationPtr>();
    ASSERT_TRUE(copiedInner);
    EXPECT_NE(copiedInner.get(), inner.get());
    EXPECT_EQ(static_cast<BinaryInformation&>(*copiedInner).URL, "u");
    // The inner record was built with true. The flag is no public field, so this shows that the
    // clone carries more than the plain members.
    EXPECT_TRUE(static_cast<BinaryInformation&>(*copiedInner).IsExecutableNameRequired());
    EXPECT_EQ(c.Dict->Value(QString("n")).toInt(), 3);
    ASSERT_TRUE(c.Pic && c.Pic != source.Pic);
    EXPECT_EQ(c.Pic->bitmap.size(), QSize(4, 3));
    // Column 2, row 1 lies inside the 4 x 3 picture. Its colour shows that the pixels came along,
    // not just the size.
    EXPECT_EQ(c.Pic->bitmap.pixelColor(2, 1), QColor(Qt::red));
    EXPECT_EQ(c.Pic->Width, 4);
}

TEST(ManifestRecord, ACopyRefusesWhatItCannotCloneAndNamesWhere) {
    HolderRecord source;
    // Supplies an address that isn't null. The pointer is what makes the copy refuse, as the same
    // type name with nullptr passes below.
    int object = 0;
    source.Thing = QVariant::fromValue(Rore::ForeignObject{"Rore.HTTPSocketAsync", &object});
    try {
        source.CopyConstruct();
        // Reached when no exception came. try and catch are used in place of EXPECT_THROW because
        // the message and the location are to be compared as well.
        ADD_FAILURE() << "copied a connection";
    } catch (const Rore::RoreException& e) {
        EXPECT_EQ(e.message(), "Can't clone property (Thing)");
        EXPECT_EQ(e.location(), "Rore.Information.CloneValue");
    }
    // The same property without an object copies as none.
    source.Thing = QVariant::fromValue(Rore::ForeignObject{"Rore.HTTPSocketAsync", nullptr});
    EXPECT_NO_THROW(source.CopyConstruct());

    // Nested: the inner property's name first, then the outer one's.
    auto inner = std::make_shared<HolderRecord>();
    inner->Thing = QVariant::fromValue(Rore::ForeignObject{"X", &object});
    HolderRecord outer;
    outer.Thing = QVariant::fromValue(Rore::InformationPtr(inner));
    try {
        outer.CopyConstruct();
        ADD_FAILURE();
    } catch (const Rore::RoreException& e) {
        // Copying the outer record copies the inner one, whose failure passes through both. The
        // text gains one property name per level, here twice the same.
        EXPECT_EQ(e.message(), "Can't clone property (Thing) (Thing)");
    }

    // A record of a class without a copy.
    HolderRecord holder;
    holder.Thing = QVariant::fromValue(Rore::InformationPtr(std::make_shared<PlainRecord>()));
    try {
        holder.CopyConstruct();
        ADD_FAILURE();
    } catch (const Rore::RoreException& e) {
        EXPECT_EQ(e.message(), "Can't find constructor (Thing)");
    }

    // The cast to the base class picks the constructor that accepts a record of whatever class;
    // the check for like types then happens at run time. EXPECT_THROW shows that it throws, and
    // the block after it repeats the call to read the message.
    EXPECT_THROW(BinaryInformation{static_cast<const Rore::Information&>(UpdateInformation())}, Rore::RoreException);
    try {
        BinaryInformation wrong{static_cast<const Rore::Information&>(UpdateInformation())};
    } catch (const Rore::RoreException& e) {
        EXPECT_EQ(e.message(), "Must clone from like types");
        EXPECT_EQ(e.location(), "Rore.Information.Constructor");
    }
}

TEST(ManifestRecord, ReadsMembersByExactNameAndRefusesWrongTypes) {
    // The constructor gets true while the JSON says false, so the flag's value afterwards tells
    // whether the member was read. "Extra" shows that an unexpected member raises no error.
    BinaryInformation b(true, parse(R"({"url": "lower", "URL": {"x": 1}, "Hash": "h", "Extra": 5,
                                        "IsExecutableNameRequired": false, "FileName": "x", "IsValid": false})"));
    EXPECT_EQ(b.URL, "");                       // "url" differs in case, the "URL" object is not assigned
    EXPECT_EQ(b.Hash, "h");                     // read
    EXPECT_FALSE(b.IsExecutableNameRequired()); // a non-public writeable property is read too
    EXPECT_EQ(b.FileName(), "");                // read-only: never read

    // Each text holds a single wrong member, so a failure points at one property. A number or a
    // boolean for a text is refused, whereas the object given for "URL" above was passed over. The
    // text "yes" isn't converted to a boolean here, unlike in SetByName.
    for (const char* bad : {R"({"URL": 5})", R"({"Hash": true})", R"({"IsExecutableNameRequired": "yes"})"})
        EXPECT_THROW(BinaryInformation(false, parse(bad)), TypeMismatchException) << bad;
    // null is accepted for a text member and leaves it empty. For a package member of an update
    // entry it is an error.
    BinaryInformation nulls(false, parse(R"({"URL": null, "Hash": null})"));
    EXPECT_EQ(nulls.URL, "");
    EXPECT_THROW(BinaryInformation(false, parse("[1, 2]")), TypeMismatchException);
}

// --- Binary entry ---

TEST(BinaryEntry, NeedsHashUrlAndForLinuxAndWindowsAnExecutable) {
    // Both entries read the same JSON, so the constructor's flag alone makes the Linux one ask for
    // an executable name.
    const Json member = parse(R"({"URL": "https://h/p.zip", "Hash": "9e107d9d372bb6826bd81d3542a419d6"})");
    BinaryInformation mac(false, member);
    EXPECT_TRUE(mac.IsValid());
    BinaryInformation lin(true, member);
    EXPECT_FALSE(lin.IsValid());
    EXPECT_EQ(lin.InvalidReason(), "Missing Executable Name");
    // The member in the JSON overrides the constructor's true, so a manifest can waive the name
    // for a single package.
    BinaryInformation relaxed(true, parse(R"({"URL": "u", "Hash": "h", "IsExecutableNameRequired": false})"));
    EXPECT_TRUE(relaxed.IsValid());

    // Text made of spaces counts as missing, and Hash is checked ahead of URL: with both blank,
    // the reason names Hash.
    BinaryInformation blanks(false, parse(R"({"URL": "", "Hash": "   "})"));
    EXPECT_FALSE(blanks.IsValid());
    EXPECT_EQ(blanks.InvalidReason(), "Missing Hash"); // only the first missing item
    BinaryInformation noUrl(false, parse(R"({"URL": " ", "Hash": "h"})"));
    EXPECT_FALSE(noUrl.IsValid());
    EXPECT_EQ(noUrl.InvalidReason(), "Missing URL");
}

TEST(BinaryEntry, FileNameIsOneSafeNameFromTheUrlsLastField) {
    // The name is what follows the last slash, percent-decoded and cut again at a decoded slash or
    // backslash: "..%2F..%2F.bashrc" decodes to "../../.bashrc" and leaves ".bashrc". A result of
    // "." or ".." becomes empty, so callers must expect an empty name. Control characters drop out
    // ("bad%0Aname%00.zip" gives "badname.zip"), and a query stays part of the name.
    const struct {
        const char* url;
        const char* name;
    } cases[] = {
        {"https://h/dl/Sorbane%205.1.zip", "Sorbane 5.1.zip"},
        {"", ""},
        {"https://h/dl/", ""},
        {"https://h/dl/p.zip?token=1", "p.zip?token=1"},
        {"p.zip", "p.zip"},
        {"https://h/dl/..%2F..%2F.bashrc", ".bashrc"}, // a decoded slash never makes a folder
        {"https://h/dl/a%5C..%5Cevil.zip", "evil.zip"},
        {"https://h/dl/..", ""},
        {"https://h/dl/%2E%2E", ""},
        {"https://h/dl/%2E", ""},
        {"https://h/dl/bad%0Aname%00.zip", "badname.zip"},
    };
    for (const auto& c : cases) {
        BinaryInformation b(false);
        // The address is set after construction, so FileName has to work from the field's present
        // value and not from something computed while loading.
        b.URL = QString::fromUtf8(c.url);
        EXPECT_EQ(b.FileName(), QString::fromUtf8(c.name)) << c.url;
    }
}

TEST(BinaryEntry, WritesItsMembers) {
    BinaryInformation b(true);
    // With the executable name still empty, ToJSON leaves it out while ConvertToJSON writes it.
    // Hash and URL are written by both, even when empty.
    EXPECT_EQ(memberNames(b.ToJSON()), QStringList({"Hash", "URL"}));
    EXPECT_EQ(memberNames(b.ConvertToJSON()), QStringList({"ExecutableName", "Hash", "URL"}));
    // A single space is enough for ToJSON to write the name: it leaves out an empty text, not a
    // blank one. Validation is stricter with Hash and URL, where blanks count as missing.
    b.ExecutableName = " ";
    EXPECT_EQ(b.ToJSON()["ExecutableName"], " ");
    EXPECT_EQ(b.ConvertToJSON()["Hash"], "");
}

TEST(BinaryEntry, ACopyKeepsEveryStoredField) {
    BinaryInformation source(true, parse(R"({"URL": "u", "Hash": "h", "ExecutableName": "e"})"));
    source.IsValid();
    // The cast selects the constructor that copies from a general record. No flag is passed here,
    // so the requirement for an executable name has to come from the source.
    BinaryInformation copy{static_cast<const Rore::Information&>(source)};
    EXPECT_EQ(copy.URL, "u");
    EXPECT_EQ(copy.Hash, "h");
    EXPECT_EQ(copy.ExecutableName, "e");
    EXPECT_TRUE(copy.IsExecutableNameRequired());
    EXPECT_EQ(copy.InvalidReason(), source.InvalidReason());
}

TEST(BinaryEntry, AnEntryWithoutHashNeverMatchesADownload) {
    BinaryInformation b(false, parse(R"({"URL": "u"})"));
    // Comparing the two empty texts would answer true, so a missing hash has to be ruled out
    // before any comparison.
    EXPECT_FALSE(b.MatchesHash(""));
    EXPECT_FALSE(b.MatchesHash("d41d8cd98f00b204e9800998ecf8427e"));
    // The comparison ignores case: a manifest may list the hash in capitals while the download's
    // hash is in small letters.
    b.Hash = "D41D8CD98F00B204E9800998ECF8427E";
    EXPECT_TRUE(b.MatchesHash("d41d8cd98f00b204e9800998ecf8427e"));
}

// --- Update entry ---

TEST(UpdateEntry, ANewEntryHasItsDefaults) {
    UpdateInformation u;
    EXPECT_EQ(u.ImageScale, 1);
    EXPECT_TRUE(u.UseTransparency);
    EXPECT_FALSE(u.RequiresPayment);
    EXPECT_EQ(u.StageCode(), 3);
    EXPECT_EQ(u.VersionAsDouble(), 0);
    // A package that isn't listed is reported as a null pointer, so callers must test the result
    // before using it.
    EXPECT_EQ(u.PlatformBinary32bit(), nullptr);
    EXPECT_EQ(u.PlatformBinarySameBitness(), nullptr);
    // The app name is missing as well, but the version rule is checked first and supplies the
    // reason.
    EXPECT_FALSE(u.IsValid());
    EXPECT_TRUE(u.InvalidReason().startsWith("Version must be in one of these forms: 1, 1.2,"));
}

TEST(UpdateEntry, ReadsItsMembersAndItsPackages) {
    // "Security Token" is a member that ConvertToJSON adds on writing, so an entry that was
    // written out must be readable with it in place.
    UpdateInformation u(parse(R"({"Version": "5.1b2", "AppName": "Sorbane", "MinimumRequiredVersion": "5.0",
        "RequiresPayment": true, "ReleaseNotes": "<p>New</p>", "ImageURL": "https://h/i.png", "ImageScale": 2,
        "UseTransparency": false, "Security Token": "zzz",
        "LinuxBinary64bit": {"URL": "https://h/l64.zip", "Hash": "aa", "ExecutableName": "sorbane"},
        "MacBinary": {"URL": "https://h/m.zip", "Hash": "bb"}})"));
    EXPECT_EQ(u.Version, "5.1b2");
    EXPECT_EQ(u.AppName, "Sorbane");
    EXPECT_EQ(u.MinimumRequiredVersion, "5.0");
    EXPECT_TRUE(u.RequiresPayment);
    EXPECT_EQ(u.ReleaseNotes(), "<p>New</p>");
    EXPECT_EQ(u.DisplayReleaseNotes(), "<p>New</p>");
    EXPECT_EQ(u.ImageScale, 2);
    EXPECT_FALSE(u.UseTransparency);
    // The first stage letter in "5.1b2" is b, which stands for code 2.
    EXPECT_EQ(u.StageCode(), 2);
    // This holds for a 64-bit Linux build, where the package of the same bitness is
    // LinuxBinary64bit. ASSERT ends the test before a null pointer would be followed.
    ASSERT_NE(u.PlatformBinarySameBitness(), nullptr);
    EXPECT_EQ(u.PlatformBinarySameBitness()->URL, "https://h/l64.zip");
    EXPECT_EQ(u.PlatformBinaryAny(), u.PlatformBinarySameBitness());
    EXPECT_EQ(u.PlatformBinary32bit(), nullptr);
    EXPECT_TRUE(u.IsValid()) << u.InvalidReason().toStdString();
}

TEST(UpdateEntry, PackagesForOtherPlatformsAreKeptButNeverChosen) {
    UpdateInformation u(parse(R"({"Version": "5.1", "AppName": "S",
        "MacBinary": {"URL": "u", "Hash": "h"}, "WindowsBinary64bit": {"URL": "u", "Hash": "h", "ExecutableName": "s.exe"},
        "LinuxBinary": {"URL": "u32", "Hash": "h", "ExecutableName": "s"}})"));
    EXPECT_EQ(u.PlatformBinarySameBitness(), nullptr); // a 64-bit build takes only the 64-bit Linux package
    ASSERT_NE(u.PlatformBinary32bit(), nullptr);
    // PlatformBinaryAny prefers the package of the same bitness and falls back to the 32-bit one,
    // which is the case here.
    EXPECT_EQ(u.PlatformBinaryAny(), u.PlatformBinary32bit());
    // The count covers packages for all platforms. They must also survive writing, or loading and
    // saving a manifest would drop them.
    EXPECT_EQ(u.Binaries()->Count(), 3);
    EXPECT_TRUE(u.ToJSON().contains("WindowsBinary64bit"));
}

TEST(UpdateEntry, StageComesFromTheFirstStageLetter) {
    // The letters d, a and b give 0, 1 and 2; a version without one of them gives 3, and so does
    // an empty version. "1.2B4" shows that case doesn't matter, and "1.3.4 (232)" that a suffix in
    // brackets leaves the code at 3.
    const struct {
        const char* version;
        int stage;
    } cases[] = {{"1.2d1", 0}, {"1.2a1", 1}, {"1.2.3b4", 2}, {"1.2B4", 2}, {"1.2.3", 3}, {"1.3.4 (232)", 3}, {"", 3}};
    for (const auto& c : cases) {
        UpdateInformation u;
        u.Version = QString::fromUtf8(c.version);
        EXPECT_EQ(u.StageCode(), c.stage) << c.version;
    }
}

TEST(UpdateEntry, ValidationReportsTheFirstFailingRule) {
    // The condition runs IsValid before InvalidReason is read. Asked the other way round, a new
    // entry would report an empty reason.
    auto reasonOf = [](const char* json) {
        UpdateInformation u(Json::parse(json));
        return u.IsValid() ? QString("valid") : u.InvalidReason();
    };
    EXPECT_EQ(reasonOf(R"({"Version": "1.2.3", "AppName": "S"})"), "valid");
    // Version and app name are both wrong here; the expected text shows that the version is
    // checked first.
    EXPECT_TRUE(reasonOf(R"({"Version": "1.2.3.4", "AppName": ""})").startsWith("Version must be"));
    EXPECT_TRUE(reasonOf(R"({"Version": " 1.2", "AppName": "S"})").startsWith("Version must be"));
    // In the raw string, \n reaches the JSON parser as an escape, so the version ends in a real
    // line break. A pattern that ends in $ may tolerate such a final break, hence this case.
    EXPECT_TRUE(reasonOf(R"({"Version": "1.2\n", "AppName": "S"})").startsWith("Version must be"));
    EXPECT_EQ(reasonOf(R"({"Version": "1.2", "AppName": "   "})"), "Missing app name");
    EXPECT_EQ(reasonOf(R"({"Version": "1.2", "AppName": "S", "WindowsBinary": {"URL": "u", "Hash": "h"}})"),
              "Windows Binary information is not valid: Missing Executable Name");
    EXPECT_EQ(reasonOf(R"({"Version": "1.2", "AppName": "S", "MacBinary": {"URL": "u", "Hash": "h"}})"), "valid");
    // Both packages are faulty, and the Mac one is reported. The reason joins the kind of package
    // with the package's own reason.
    EXPECT_EQ(reasonOf(R"({"Version": "1.2", "AppName": "S", "MacBinary": {"URL": "u"}, "LinuxBinary": {}})"),
              "Mac Binary information is not valid: Missing Hash");
    // The 64-bit package is reported under the same words as the 32-bit one.
    EXPECT_TRUE(reasonOf(R"({"Version": "1.2", "AppName": "S", "WindowsBinary64bit": {"Hash": "h"}})")
                    .startsWith("Windows Binary information is not valid: Missing URL"));
}

TEST(UpdateEntry, MembersOfTheWrongTypeFailTheEntry) {
    // Packages must be objects: a text, null, an array and a number are all refused. ImageScale
    // takes whole numbers, so 1.5 isn't cut to 1 and "2" isn't converted. A plain value for
    // "mBinaries" or "ImageSocket" is an error too and not skipped.
    for (const char* bad :
         {R"({"Version": 5.1})", R"({"RequiresPayment": "yes"})", R"({"ImageScale": 1.5})", R"({"ImageScale": "2"})",
          R"({"LinuxBinary64bit": "u"})", R"({"LinuxBinary64bit": null})", R"({"MacBinary": [1]})",
          R"({"MacBinary": 3})", R"({"mBinaries": 1})", R"({"ImageSocket": "x"})"})
        EXPECT_THROW(UpdateInformation{Json::parse(bad)}, TypeMismatchException) << bad;
    // An array or object member is left to the record itself and passed over.
    UpdateInformation arrayName(Json::parse(R"({"AppName": ["S"], "Version": "1"})"));
    EXPECT_EQ(arrayName.AppName, "");
    EXPECT_THROW(UpdateInformation{Json::parse("[]")}, TypeMismatchException);
}

TEST(UpdateEntry, WritesItselfBackWithAFreshToken) {
    UpdateInformation u(parse(R"({"Version": "1.2", "AppName": "S", "MinimumRequiredVersion": "1.0",
        "RequiresPayment": true, "ReleaseNotes": "<p>n</p>", "ImageURL": "i", "ImageScale": 2, "UseTransparency": false,
        "LinuxBinary64bit": {"URL": "u", "Hash": "h", "ExecutableName": "e"}})"));
    Json a = u.ConvertToJSON();
    Json b = u.ConvertToJSON();
    ASSERT_TRUE(a.contains("Security Token"));
    EXPECT_EQ(a["Security Token"].get<std::string>().size(), 12u);
    // The token is made anew on each conversion, so two results of an unchanged entry differ. It
    // has to be erased from both before the rest can be compared.
    EXPECT_NE(a["Security Token"], b["Security Token"]);
    a.erase("Security Token");
    b.erase("Security Token");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a["Version"], "1.2");
    EXPECT_EQ(a["ReleaseNotes"], "<p>n</p>");
    EXPECT_EQ(a["ImageScale"], 2);
    EXPECT_EQ(a["UseTransparency"], false);
    EXPECT_EQ(a["LinuxBinary64bit"]["ExecutableName"], "e");
    // An absent package is left out and not written as null, which matters because reading refuses
    // a null package.
    EXPECT_FALSE(a.contains("MacBinary"));
    EXPECT_EQ(memberNames(a),
              QStringList({"AppName", "ImageScale", "ImageURL", "LinuxBinary64bit", "MinimumRequiredVersion",
                           "ReleaseNotes", "RequiresPayment", "UseTransparency", "Version"}));

    // Notes that are present but blank are written as the placeholder, while an entry that was
    // given no notes writes an empty text. Scale and transparency are written even when they hold
    // their defaults.
    UpdateInformation blank(parse(R"({"ReleaseNotes": "  "})"));
    EXPECT_EQ(blank.ConvertToJSON()["ReleaseNotes"], "<b>NO UPDATE INFORMATION</b>");
    UpdateInformation none(parse(R"({})"));
    EXPECT_EQ(none.ConvertToJSON()["ReleaseNotes"], "");
    EXPECT_EQ(none.ConvertToJSON()["ImageScale"], 1);
    EXPECT_EQ(none.ConvertToJSON()["UseTransparency"], true);
}

TEST(UpdateEntry, PropertiesByName) {
    UpdateInformation u;
    // Setting by name converts text to a boolean whatever its case; the JSON constructor refuses
    // "yes" for the same property.
    u.SetByName("RequiresPayment", QString("YES"));
    EXPECT_TRUE(u.RequiresPayment);
    u.SetByName("RequiresPayment", false);
    EXPECT_FALSE(u.RequiresPayment);
    u.SetByName("Version", QString("2.0"));
    EXPECT_EQ(u.GetByName("Version").toString(), "2.0");
    // StageCode is computed from the version, so it can be read by name but not set.
    EXPECT_EQ(u.GetByName("StageCode").toLongLong(), 3);
    EXPECT_THROW(u.GetByName("NoSuchThing"), KeyNotFoundException);
    EXPECT_THROW(u.SetByName("StageCode", 1), UnsupportedOperationException);
    // Setting the notes to an empty text isn't the same as leaving them unset: from here on the
    // entry shows the placeholder, where a new entry shows nothing.
    u.SetByName("ReleaseNotes", QString(""));
    EXPECT_EQ(u.DisplayReleaseNotes(), "<b>NO UPDATE INFORMATION</b>");
}

TEST(UpdateEntry, FetchAndRemovePackages) {
    UpdateInformation u;
    // FetchBinary creates the package when it is absent and derives the flag from its name. A
    // second call returns the same object, so changes made through one pointer show through the
    // other.
    const auto lin = u.FetchBinary("LinuxBinary");
    EXPECT_TRUE(lin->IsExecutableNameRequired());
    EXPECT_EQ(u.FetchBinary("LinuxBinary"), lin);
    EXPECT_FALSE(u.FetchBinary("MacBinary")->IsExecutableNameRequired());
    // The result is dropped because creating the package is the effect wanted here.
    u.FetchBinary("LinuxBinary64bit");
    EXPECT_NE(u.PlatformBinarySameBitness(), nullptr);
    u.RemoveBinary("LinuxBinary64bit");
    EXPECT_EQ(u.PlatformBinarySameBitness(), nullptr);
    // Removing an unknown name does nothing. LinuxBinary and MacBinary remain, which makes the
    // count of 2 below.
    u.RemoveBinary("NotThere");
    EXPECT_EQ(u.Binaries()->Count(), 2);
    EXPECT_TRUE(UpdateInformation::BinaryNeedsExecutableName("WindowsBinary"));
    EXPECT_FALSE(UpdateInformation::BinaryNeedsExecutableName("macBinary"));
}

TEST(UpdateEntry, ACopyOfAnEntryIsDeep) {
    UpdateInformation source(parse(R"({"Version": "1.2", "AppName": "S", "ReleaseNotes": "<p>n</p>",
        "LinuxBinary64bit": {"URL": "u", "Hash": "h", "ExecutableName": "e"}})"));
    auto copy = source.CopyConstruct();
    auto& c = static_cast<UpdateInformation&>(*copy);
    EXPECT_EQ(c.Version, "1.2");
    EXPECT_EQ(c.DisplayReleaseNotes(), "<p>n</p>");
    ASSERT_NE(c.PlatformBinarySameBitness(), nullptr);
    // Different addresses show that the package was cloned; a shared one would let a change to the
    // copy reach the source.
    EXPECT_NE(c.PlatformBinarySameBitness(), source.PlatformBinarySameBitness());
    EXPECT_EQ(c.PlatformBinarySameBitness()->ExecutableName, "e");
}
