/*
 * Answers update-host requests from memory first and from the data folder second, and makes the
 * keys, signed packets and archives that such answers can carry. Tests fill UpdateHostState
 * through its setters, and the routes read the same maps under the same mutex, so an answer can be
 * replaced while the server runs. A request whose name is not in the state goes on to serveFile
 * and is not counted. The signing helpers build on each other: a key file is made or reused, read
 * again for each signature, and the signature is set in hex before the data.
 */
#include "fakeservice/routes/UpdateHost.h"

#include "fakeservice/FakeService.h"

#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace FakeService {

namespace fs = std::filesystem;

// --- State ---

void UpdateHostState::setManifest(std::string body, std::string contentType) {
    setManifestAnswer(UpdateHostFile{std::move(body), std::move(contentType), 200, {}});
}

// Takes the mutex itself, as the other setters do, so a caller must not hold it already:
// std::mutex is not recursive. The flag is what switches the route from the data folder to this
// answer, so even an empty body counts as set.
void UpdateHostState::setManifestAnswer(UpdateHostFile answer) {
    std::lock_guard lock(mutex);
    manifest = std::move(answer);
    hasManifest = true;
}

void UpdateHostState::addPackage(const std::string& name, std::string bytes) {
    setAnswer("packages", name, UpdateHostFile{std::move(bytes), "application/zip", 200, {}});
}

void UpdateHostState::addNotes(const std::string& name, std::string html, std::string contentType) {
    setAnswer("notes", name, UpdateHostFile{std::move(html), std::move(contentType), 200, {}});
}

void UpdateHostState::addPicture(const std::string& name, std::string bytes, std::string contentType) {
    setAnswer("pictures", name, UpdateHostFile{std::move(bytes), std::move(contentType), 200, {}});
}

// A second answer under the same kind and name replaces the first, while its request count runs
// on.
void UpdateHostState::setAnswer(const std::string& kind, const std::string& name, UpdateHostFile answer) {
    std::lock_guard lock(mutex);
    files[kind][name] = std::move(answer);
}

// Looks up with find, because operator[] would add a zero entry for a name that was merely asked
// about.
int UpdateHostState::served(const std::string& kind, const std::string& name) {
    std::lock_guard lock(mutex);
    const auto it = counts.find(kind + "/" + name);
    return it == counts.end() ? 0 : it->second;
}

// --- Keys and signatures ---

namespace {

using PKey = std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)>;

// The file handle and the key are both held by owners with their own deleters, so the throws below
// leak neither.
PKey readPrivateKey(const std::string& file) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(file.c_str(), "rb"), std::fclose);
    if (!f)
        throw std::runtime_error("cannot read the signing key " + file);
    PKey key(PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    if (!key)
        throw std::runtime_error("not a private key: " + file);
    return key;
}

// Two digits a byte, high half first: 0x3F becomes "3F".
std::string hex(const unsigned char* data, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Owns the temporary key folder. As a function-local static it is destroyed at normal process
// exit, and the error_code form of remove_all reports a failed removal without throwing out of the
// destructor.
struct ProcessKeys {
    std::string dir;
    SigningKey keys[4];
    ~ProcessKeys() {
        if (!dir.empty()) {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    }
};

} // namespace

// The bits matter only when the file does not exist yet; an existing key keeps its own size. The
// public half is always derived from the file, so both members of the result belong together.
SigningKey makeSigningKey(const std::string& privateKeyFile, int bits) {
    if (!fs::exists(privateKeyFile))
        runOpenssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:" + std::to_string(bits), "-out",
                    privateKeyFile});
    ::chmod(privateKeyFile.c_str(), 0600);
    const PKey key = readPrivateKey(privateKeyFile);
    // Must start as null: i2d_PUBKEY then allocates the buffer itself, which OPENSSL_free gives
    // back once the hex copy is made.
    unsigned char* der = nullptr;
    const int n = i2d_PUBKEY(key.get(), &der);
    if (n <= 0)
        throw std::runtime_error("cannot encode the public key");
    SigningKey out{privateKeyFile, hex(der, static_cast<size_t>(n))};
    OPENSSL_free(der);
    return out;
}

// The lock covers both the folder and the key slots, so two threads cannot make the same key
// twice. The returned reference stays good after unlocking, because a filled slot is not written
// again.
const SigningKey& processSigningKey(int index) {
    static ProcessKeys holder;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (holder.dir.empty()) {
        // mkdtemp overwrites the six X in place, so it needs a writable string. The folder is
        // stored only after success, and a later call can try again after a failure.
        std::string pattern = (fs::temp_directory_path() / "sorbane-keys.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder for the signing keys");
        holder.dir = pattern;
    }
    // Each key is made when first asked for: an RSA key takes a moment.
    static const struct {
        const char* file;
        int bits;
    } kinds[] = {{"/update.key", 2048}, {"/other.key", 2048}, {"/weak512.key", 512}, {"/weak1024.key", 1024}};
    // An index outside 0 to 3 gets key 1, not the default key 0.
    const int i = index >= 0 && index < 4 ? index : 1;
    if (holder.keys[i].privateKeyFile.empty())
        holder.keys[i] = makeSigningKey(holder.dir + kinds[i].file, kinds[i].bits);
    return holder.keys[i];
}

// Signs in two passes: with a null output EVP_DigestSign only reports the room needed, then it
// writes the signature. For a 2048-bit key that is 256 bytes.
std::string signData(const SigningKey& key, const std::string& data) {
    const PKey pkey = readPrivateKey(key.privateKeyFile);
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t length = 0;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, pkey.get()) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(data.data()), data.size()) !=
            1)
        throw std::runtime_error("cannot sign");
    std::string signature(length, '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
        throw std::runtime_error("cannot sign");
    // The second call sets length to the bytes really written, which may be fewer than the first
    // call announced.
    signature.resize(length);
    return signature;
}

// The signature covers data alone, neither the prefix nor the line break. With a 2048-bit key the
// hex part is 512 characters long.
std::string signedPacket(const SigningKey& key, const std::string& data, const std::string& lineBreak) {
    const std::string signature = signData(key, data);
    return "RORE " + hex(reinterpret_cast<const unsigned char*>(signature.data()), signature.size()) + lineBreak + data;
}

// The digest's 16 bytes give 32 characters, in lower case here, unlike the upper-case hex of keys
// and signatures.
std::string md5Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_md5(), nullptr);
    std::string out = hex(digest, n);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// --- Archives ---

namespace {

// libarchive hands its output to the append callback, which collects it in a string, so no file is
// written. Any failed open, header, data or close throws instead of returning part of an archive.
std::string writeArchive(const std::vector<ArchiveEntry>& entries, bool zip) {
    std::unique_ptr<archive, int (*)(archive*)> a(archive_write_new(), archive_write_free);
    if (zip) {
        archive_write_set_format_zip(a.get());
    } else {
        archive_write_set_format_pax_restricted(a.get());
        archive_write_add_filter_gzip(a.get());
    }
    std::string out;
    const auto append = [](archive*, void* target, const void* data, size_t n) -> la_ssize_t {
        static_cast<std::string*>(target)->append(static_cast<const char*>(data), n);
        return static_cast<la_ssize_t>(n);
    };
    // A last block size of 1 keeps libarchive from padding the end of the output to a full block.
    archive_write_set_bytes_in_last_block(a.get(), 1);
    if (archive_write_open(a.get(), &out, nullptr, append, nullptr) != ARCHIVE_OK)
        throw std::runtime_error(std::string("archive: ") + archive_error_string(a.get()));
    for (const ArchiveEntry& e : entries) {
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(entry.get(), e.path.c_str());
        archive_entry_set_perm(entry.get(), static_cast<mode_t>(e.mode));
        // A fixed time keeps the entries' stamps independent of when the archive is built.
        archive_entry_set_mtime(entry.get(), 1700000000, 0);
        switch (e.type) {
        case ArchiveEntry::Type::File:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            // The size has to be known before the header is written, since the header carries it.
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.content.size()));
            break;
        case ArchiveEntry::Type::Folder:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            break;
        case ArchiveEntry::Type::Symlink:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), e.target.c_str());
            break;
        case ArchiveEntry::Type::Hardlink:
            // A hard link is a regular file entry with a link target; no size is set and its
            // content is not written.
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_hardlink(entry.get(), e.target.c_str());
            break;
        case ArchiveEntry::Type::Fifo:
            archive_entry_set_filetype(entry.get(), AE_IFIFO);
            break;
        }
        if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK)
            throw std::runtime_error(std::string("archive: ") + archive_error_string(a.get()));
        if (e.type == ArchiveEntry::Type::File && !e.content.empty() &&
            archive_write_data(a.get(), e.content.data(), e.content.size()) < 0)
            throw std::runtime_error(std::string("archive: ") + archive_error_string(a.get()));
    }
    // Closing writes the end of the archive, such as a zip's central directory, so out is complete
    // only after it.
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        throw std::runtime_error(std::string("archive: ") + archive_error_string(a.get()));
    a.reset();
    return out;
}

} // namespace

std::string makeZip(const std::vector<ArchiveEntry>& entries) {
    return writeArchive(entries, true);
}

std::string makeTarGz(const std::vector<ArchiveEntry>& entries) {
    return writeArchive(entries, false);
}

// --- Routes ---

namespace {

// Copies the answer, so the response no longer depends on the state once the route lets go of the
// lock.
Response toResponse(const UpdateHostFile& f) {
    Response r;
    r.status = f.status;
    r.body = f.body;
    r.contentType = f.contentType;
    if (!f.location.empty())
        r.headers.emplace_back("Location", f.location);
    return r;
}

void install(Server& s) {
    const std::string base = "/upgrade/sorbane/v1/";
    s.addRoute("GET", base + "UpdateInformation.json", [&s, base](const Request& r) {
        UpdateHostState& st = s.state<UpdateHostState>();
        {
            // The lock ends with this block, before serveFile is called, so the fallback does not
            // hold up tests or other requests that need the state.
            std::lock_guard lock(st.mutex);
            if (st.hasManifest) {
                ++st.counts["manifest"];
                return toResponse(st.manifest);
            }
        }
        return s.serveFile(r.path);
    });
    // The name part also takes slashes: "packages/a/b.zip" is looked up as kind "packages", name
    // "a/b.zip".
    s.addRoute("GET", base + "(packages|notes|pictures)/(.+)", [&s](const Request& r) {
        UpdateHostState& st = s.state<UpdateHostState>();
        {
            std::lock_guard lock(st.mutex);
            const auto kind = st.files.find(r.captures[1]);
            if (kind != st.files.end()) {
                const auto file = kind->second.find(r.captures[2]);
                if (file != kind->second.end()) {
                    ++st.counts[r.captures[1] + "/" + r.captures[2]];
                    return toResponse(file->second);
                }
            }
        }
        return s.serveFile(r.path);
    });
}

} // namespace

} // namespace FakeService

FAKESERVICE_ROUTE_GROUP("updatehost", &FakeService::install);
