// The update packet: "RORE " + hexadecimal RSA signature, one line break, then the JSON list of update entries.
// The signature is checked before anything of the data is read; then the entries to offer are chosen.
#include "updater/UpdateChecker.h"

#include "platform/Json.h"
#include "platform/LazyLibrary.h"
#include "platform/Ui.h"
#include "updater/RoreLocale.h"
#include "updater/UpdateInformation.h"

#include <QRegularExpression>
#include <memory>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace Rore {

namespace {

// Plain range tests on the char, so the answer depends on no locale and a byte of 0x80 or more
// simply fails.
bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Strict: an even number of hex digits and nothing else; anything else decodes to nothing, which never verifies.
QByteArray decodeHex(const QByteArray& text) {
    // QByteArray::fromHex skips characters that are not hex digits and accepts an odd count, so
    // both have to be ruled out before it is called. "3082" gives the two bytes 30 82, while "308"
    // and "30 82" give an empty array. Callers take the empty array as failure: readRsaKey reports
    // it, VerifySignature returns false for it.
    if (text.isEmpty() || text.size() % 2 != 0)
        return {};
    for (char c : text) {
        if (!isHexDigit(c))
            return {};
    }
    return QByteArray::fromHex(text);
}

// Wider than JSON's own white space: the vertical tab and the form feed count here too, so
// trimmed() removes them from the ends of the data before a signature check.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Text of nothing but white space moves start up to end, the second loop then has nothing to do,
// and the result is empty.
QByteArray trimmed(const QByteArray& b) {
    qsizetype start = 0;
    qsizetype end = b.size();
    while (start < end && isSpace(b[start]))
        ++start;
    while (end > start && isSpace(b[end - 1]))
        --end;
    return b.mid(start, end - start);
}

// Every line break (CR LF, CR or LF) as the given one.
QByteArray withLineBreaks(const QByteArray& b, const QByteArray& lineBreak) {
    QByteArray out;
    // Room for some growth, as turning LF into CR LF adds a byte per line; more breaks than that
    // merely cost a reallocation.
    out.reserve(b.size() + b.size() / 16);
    for (qsizetype i = 0; i < b.size(); ++i) {
        if (b[i] == '\r') {
            out += lineBreak;
            // The LF of a CR LF pair is skipped, so the pair yields one break: "a\r\nb\rc" with
            // "\n" becomes "a\nb\nc". LF followed by CR is no pair and yields two.
            if (i + 1 < b.size() && b[i + 1] == '\n')
                ++i;
        } else if (b[i] == '\n') {
            out += lineBreak;
        } else {
            out += b[i];
        }
    }
    return out;
}

// Where the data stops being JSON, in words: the parser's place and, when it is a control character, which one
// (a form feed, for instance, which JSON allows nowhere unescaped).
QString unreadableJson(const QByteArray& data, const QString& parserText) {
    // The place is read back out of the parser's message, so this depends on its wording; a
    // message without such a place gets the general sentence.
    static const QRegularExpression at(QStringLiteral("line (\\d+), column (\\d+)"));
    const QRegularExpressionMatch m = at.match(parserText);
    if (!m.hasMatch())
        return QStringLiteral("The list of updates is not valid JSON.");
    const qsizetype line = m.captured(1).toLongLong();
    const qsizetype column = m.captured(2).toLongLong();
    const QList<QByteArray> lines = data.split('\n');
    int c = -1;
    // Line and column count from 1, hence the two subtractions. A place outside the data, such as
    // one past the end of a line, leaves c at -1 and is reported without naming a character.
    if (line >= 1 && line <= lines.size() && column >= 1 && column <= lines[line - 1].size())
        c = static_cast<unsigned char>(lines[line - 1][column - 1]);
    if (c < 0 || c >= 0x20)
        return QStringLiteral("The list of updates is not valid JSON: it stops being JSON at line %1, column %2.")
            .arg(line)
            .arg(column);
    static const std::pair<int, const char*> kNames[] = {
        {0x00, "a NUL character"},   {0x08, "a backspace"},        {0x09, "a tab"},
        {0x0A, "a line break"},      {0x0B, "a vertical tab"},     {0x0C, "a form feed"},
        {0x0D, "a carriage return"}, {0x1B, "an escape character"}};
    QString name = QStringLiteral("a control character");
    for (const auto& [code, text] : kNames) {
        if (code == c)
            name = QString::fromLatin1(text);
    }
    // For a form feed, c is 0x0C: the name is "a form feed" and the code is padded to U+000C. A
    // control character that the table lacks keeps the general name but still shows its code.
    return QStringLiteral("The list of updates is not valid JSON: at line %1, column %2 it holds %3 (U+%4), which "
                          "JSON does not allow there.")
        .arg(line)
        .arg(column)
        .arg(name, QString::number(c, 16).toUpper().rightJustified(4, u'0'));
}

} // namespace

// Cuts the body at its first line break, which goes into neither part. With "RORE 0a1b\r\n[]" the
// scan stops at i = 9, next moves from 10 to 11, and data is "[]". Further blank lines stay in
// data, as they may be part of what was signed. A body without a break is all signature line, with
// empty data.
void UpdateChecker::SeparatePacket(const QByteArray& body, QByteArray& signatureLine, QByteArray& data) {
    qsizetype i = 0;
    while (i < body.size() && body[i] != '\r' && body[i] != '\n')
        ++i;
    if (i == body.size()) {
        signatureLine = body;
        data.clear();
        return;
    }
    signatureLine = body.left(i);
    qsizetype next = i + 1;
    if (body[i] == '\r' && next < body.size() && body[next] == '\n')
        ++next;
    data = body.mid(next);
}

namespace {

// OpenSSL's crypto library is loaded for the first signature check, not at start-up. A library or function that
// cannot be found fails the check: no signature counts as good unchecked.
struct Crypto {
    // Has to stay the first member: members are initialised in the order of declaration, and the
    // pointers below are looked up through it.
    LazyLibrary lib{"libcrypto.so.3"};
    decltype(d2i_PUBKEY)* readKey = lib.function<decltype(d2i_PUBKEY)>("d2i_PUBKEY");
    decltype(EVP_PKEY_free)* freeKey = lib.function<decltype(EVP_PKEY_free)>("EVP_PKEY_free");
    decltype(EVP_PKEY_get_base_id)* keyType = lib.function<decltype(EVP_PKEY_get_base_id)>("EVP_PKEY_get_base_id");
    decltype(EVP_PKEY_get_bits)* keyBits = lib.function<decltype(EVP_PKEY_get_bits)>("EVP_PKEY_get_bits");
    decltype(EVP_PKEY_get0_type_name)* typeName =
        lib.function<decltype(EVP_PKEY_get0_type_name)>("EVP_PKEY_get0_type_name");
    decltype(EVP_MD_CTX_new)* newContext = lib.function<decltype(EVP_MD_CTX_new)>("EVP_MD_CTX_new");
    decltype(EVP_MD_CTX_free)* freeContext = lib.function<decltype(EVP_MD_CTX_free)>("EVP_MD_CTX_free");
    decltype(EVP_sha256)* sha256 = lib.function<decltype(EVP_sha256)>("EVP_sha256");
    decltype(EVP_DigestVerifyInit)* verifyInit = lib.function<decltype(EVP_DigestVerifyInit)>("EVP_DigestVerifyInit");
    decltype(EVP_DigestVerify)* verify = lib.function<decltype(EVP_DigestVerify)>("EVP_DigestVerify");

    // To be asked before any pointer is used, as one that was not found is null. The callers of
    // readRsaKey check it first, because that function calls through the pointers unchecked.
    bool complete() const {
        return readKey && freeKey && keyType && keyBits && typeName && newContext && freeContext && sha256 &&
               verifyInit && verify;
    }
};

Crypto& crypto() {
    // Built at the first call and kept until the program ends, so the library is looked up once
    // and later checks reuse the pointers.
    static Crypto c;
    return c;
}

using KeyPtr = std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)>;

// The RSA key that the hex DER text is, whole; none for anything else, with what it is in `detail`.
KeyPtr readRsaKey(Crypto& c, const QString& publicKeyHex, QString* detail = nullptr) {
    const auto none = [&](const QString& what) {
        if (detail)
            *detail = what;
        // A null KeyPtr still needs a deleter to be constructed, but unique_ptr does not call it
        // for null.
        return KeyPtr(nullptr, c.freeKey);
    };
    const QByteArray der = decodeHex(publicKeyHex.trimmed().toLatin1());
    if (der.isEmpty())
        return none(QStringLiteral("it is no hexadecimal text of an even number of digits"));
    // d2i_PUBKEY moves the pointer it is given past the bytes it read, so it gets a copy; the
    // comparison with end below relies on that movement.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    KeyPtr key(c.readKey(nullptr, &p, der.size()), c.freeKey);
    if (!key)
        return none(QStringLiteral("its %1 bytes are no public key").arg(der.size()));
    const auto* end = reinterpret_cast<const unsigned char*>(der.constData()) + der.size();
    // A valid key followed by other bytes would parse without complaint, so the leftover is
    // refused here: 300 bytes of which the key takes 294 are reported as 6 bytes more.
    if (p != end)
        return none(QStringLiteral("the text goes on after the key (%1 bytes more)").arg(end - p));
    // Asked before the size, since bit counts of different kinds of key do not compare: a 256-bit
    // elliptic curve key is not a short RSA key. A key restricted to RSA-PSS has another type
    // number and is refused as well.
    if (c.keyType(key.get()) != EVP_PKEY_RSA) {
        const char* type = c.typeName(key.get());
        return none(QStringLiteral("it is a key of another kind (%1)")
                        .arg(type ? QString::fromLatin1(type) : QStringLiteral("unknown")));
    }
    return key;
}

} // namespace

// 0 stands both for a key that cannot be read and for a crypto library that is not complete, so it
// does not tell the two apart.
int UpdateChecker::PublicKeyBits(const QString& publicKeyHex) {
    Crypto& c = crypto();
    if (!c.complete())
        return 0;
    const KeyPtr key = readRsaKey(c, publicKeyHex);
    return key ? c.keyBits(key.get()) : 0;
}

// Tells why a key is unusable, from the cheapest test to the dearest; an empty key is found
// without loading the crypto library. detail may be null, and it is left untouched when the answer
// is None.
UpdateChecker::KeyProblem UpdateChecker::PublicKeyProblem(const QString& publicKeyHex, QString* detail) {
    if (publicKeyHex.trimmed().isEmpty()) {
        if (detail)
            *detail = QStringLiteral("there is none");
        return KeyProblem::Missing;
    }
    Crypto& c = crypto();
    // Without the library the key cannot be judged, so it is not blamed. VerifySignature makes the
    // same test and returns false, so no packet passes because of this answer.
    if (!c.complete())
        return KeyProblem::None;
    QString what;
    const KeyPtr key = readRsaKey(c, publicKeyHex, &what);
    if (!key) {
        if (detail)
            *detail = QStringLiteral("it is no RSA public key: ") + what;
        return KeyProblem::NoRsaKey;
    }
    const int bits = c.keyBits(key.get());
    // A key of exactly kMinimumKeyBits is accepted, the same limit as in VerifySignature; the two
    // have to stay alike.
    if (bits < kMinimumKeyBits) {
        if (detail)
            *detail =
                QStringLiteral("it has %1 bits, fewer than the %2 an update key needs").arg(bits).arg(kMinimumKeyBits);
        return KeyProblem::TooShort;
    }
    return KeyProblem::None;
}

// True only for an RSA signature over the SHA-256 digest of exactly these bytes. Each obstacle,
// from an undecodable signature to an unusable key, gives false, so the caller cannot tell a bad
// key from a bad signature.
bool UpdateChecker::VerifySignature(const QByteArray& data, const QByteArray& signature, const QString& publicKeyHex) {
    if (signature.isEmpty())
        return false;
    Crypto& c = crypto();
    if (!c.complete())
        return false;
    // The whole text must be the one key, an RSA key, and one long enough that nobody can factor it.
    const KeyPtr key = readRsaKey(c, publicKeyHex);
    if (!key || c.keyBits(key.get()) < kMinimumKeyBits)
        return false;
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(c.newContext(), c.freeContext);
    // OpenSSL reports failure with 0 or a negative number, so the result is compared with 1; a
    // plain truth test would take a negative error for success. The same holds for the verify call
    // below.
    if (!ctx || c.verifyInit(ctx.get(), nullptr, c.sha256(), nullptr, key.get()) != 1)
        return false;
    return c.verify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                    static_cast<size_t>(signature.size()), reinterpret_cast<const unsigned char*>(data.constData()),
                    static_cast<size_t>(data.size())) == 1;
}

// Takes a packet from raw bytes to the offered updates: split, marker, key, signature, then the
// entries. The order matters, as ProcessUpdateData checks no signature itself.
bool UpdateChecker::ProcessRaw(const QByteArray& body) {
    if (body.isEmpty())
        return HandleError(RoreLocale::kErrorNoUpdateData());
    QByteArray signatureLine;
    QByteArray data;
    SeparatePacket(body, signatureLine, data);
    if (!signatureLine.startsWith("RORE "))
        return HandleError(RoreLocale::kErrorIncorrectPacketMarker());
    if (refuseUnusableKey())
        return false;
    // Trimmed first because decodeHex refuses even one trailing space. Bad hex becomes an empty
    // signature, which fails in every form and ends as the incorrect signature error.
    const QByteArray signature = decodeHex(trimmed(signatureLine.mid(5)));

    // The data may have been re-wrapped or trimmed on its way; the signature covers one of its forms.
    const auto forms = [&data](int i) -> QByteArray {
        // Each form is built when its number comes up, so a packet that arrived unchanged costs no
        // copying. Even numbers keep the outer white space and odd ones trim it; the pairs are the
        // data as received, then with LF, CR and CR LF.
        switch (i) {
        case 0:
            return data;
        case 1:
            return trimmed(data);
        case 2:
            return withLineBreaks(data, "\n");
        case 3:
            return trimmed(withLineBreaks(data, "\n"));
        case 4:
            return withLineBreaks(data, "\r");
        case 5:
            return trimmed(withLineBreaks(data, "\r"));
        case 6:
            return withLineBreaks(data, "\r\n");
        default:
            return trimmed(withLineBreaks(data, "\r\n"));
        }
    };
    bool verified = false;
    // Stops at the first form that verifies; a wrong signature goes through all eight.
    for (int i = 0; i < 8 && !verified; ++i)
        verified = VerifySignature(forms(i), signature, ServerPublicRSAKey);
    if (!verified)
        return HandleError(RoreLocale::kErrorIncorrectPacketSignature());
    // The entries are read from the data as received, whichever form verified. ProcessUpdateData
    // returns true when it got through, so a processed packet gives false here, as does a refused
    // key.
    return !ProcessUpdateData(data);
}

// Reads the entries and picks those to offer. The choice is collected completely before the window
// is asked, so one entry that throws means that none of the list is offered.
bool UpdateChecker::ProcessUpdateData(const QByteArray& data) {
    // Reset first, so that a result of an earlier run does not remain when nothing is chosen.
    mResult = NoUpdates;
    try {
        // Blank data leaves this empty object in place and counts as "no updates", just like "{}"
        // or "[]". An object with members, a string, a number or null is refused below.
        Json parsed = Json::object();
        if (!trimmed(data).isEmpty()) {
            QString error;
            const std::optional<Json> json = JsonUtil::parse(data, &error);
            if (!json) {
                Ui::debugLogWithPath(QStringLiteral("The update data is no JSON: ") + error);
                throw RuntimeException(unreadableJson(data, error));
            }
            parsed = *json;
        }
        if (parsed.is_object() && !parsed.empty())
            throw RuntimeException(QStringLiteral("The update data is not a list of updates"));
        if (!parsed.is_object() && !parsed.is_array())
            throw RuntimeException(QStringLiteral("The update data is not a list of updates"));

        // In a dry run the running version counts as -1, so even an entry whose version converts
        // to 0 is newer.
        const double current = mDryRun ? -1.0 : VersionToDouble(AppVersionString());
        std::vector<UpdateInformationPtr> chosen;
        bool required = false;
        if (parsed.is_array()) {
            for (const Json& element : parsed) {
                auto entry = std::make_shared<UpdateInformation>(element);
                if (!entry->PlatformBinarySameBitness())
                    continue;
                // An entry at exactly AllowedStage passes.
                if (entry->StageCode() < AllowedStage)
                    continue;
                // An equal version is no update. Written as a negated "greater", the test also
                // skips a value that does not compare, such as NaN.
                if (!(entry->VersionAsDouble() > current))
                    continue;
                // The running version is below the least one this entry accepts: with current at
                // 5, a minimum of 7 makes the update required, a minimum of 5 does not. This has
                // to come before the ignore list, so that a required update cannot be ignored
                // away.
                if (!entry->MinimumRequiredVersion.isEmpty() &&
                    VersionToDouble(entry->MinimumRequiredVersion) > current) {
                    required = true;
                    chosen.push_back(entry);
                    continue;
                }
                // Versions are kept exactly as the entries give them, and compared so.
                if (HonorIgnored && ignoreVersionsPref_.contains(entry->Version)) {
                    // Lasts only if no entry is chosen; otherwise the result is overwritten after
                    // the loop.
                    mResult = UpdatesIgnored;
                    continue;
                }
                chosen.push_back(entry);
            }
        }
        if (!chosen.empty()) {
            // One required entry makes the whole result RequiredUpdate, though the other chosen
            // entries are offered beside it. The result is set before the window is asked and
            // stands even when no window may be shown.
            mResult = required ? RequiredUpdate : UpdatesAvailable;
            if (IsAllowed(InteractionUpdateWindow) && updateWindowHost())
                updateWindowHost()->ChooseUpdate(weak_from_this().lock(), chosen);
        }
        return true;
    } catch (const std::exception& e) {
        QString message;
        // A RuntimeException carries its text as a QString, which is taken directly; other
        // exceptions give bytes that are read as UTF-8.
        if (auto* rt = dynamic_cast<const RuntimeException*>(&e))
            message = rt->message();
        else
            message = QString::fromUtf8(e.what());
        Ui::debugLog(message);
        QString text = RoreLocale::kErrorBadUpdateData();
        if (!message.isEmpty())
            text += QStringLiteral(" - ") + message;
        // Negated here and again in ProcessRaw, so ProcessRaw hands on what HandleError returned,
        // as it does for its own errors.
        return !HandleError(text);
    }
}

} // namespace Rore
