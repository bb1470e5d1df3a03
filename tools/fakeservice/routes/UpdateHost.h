#pragma once
// The stand-in of the maker's update host. No account is needed. Routes:
//
//   GET /upgrade/sorbane/v1/UpdateInformation.json     the signed update packet
//   GET /upgrade/sorbane/v1/packages/<name>            a package
//   GET /upgrade/sorbane/v1/notes/<name>               a release-notes page
//   GET /upgrade/sorbane/v1/pictures/<name>            a picture
//
// Each answers what a test put into server.state<FakeService::UpdateHostState>() under that name, else the
// file of the same path under the data folder, else 404. A test can also make an answer misbehave: a status, a
// redirect, a truncated body.
//
// The helpers below build what the host serves: packets signed with an RSA key made by the openssl tool at test
// time (SHA-256, PKCS #1 v1.5: "RORE " + hex signature + line break + data), and zip archives of any content,
// hostile ones included (links, "../" names, special files).
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace FakeService {

// One answer of the update host.
struct UpdateHostFile {
    std::string body;
    std::string contentType = "application/octet-stream";
    int status = 200;
    std::string location; // with a 3xx status: the Location header
};

struct UpdateHostState {
    void setManifest(std::string body, std::string contentType = "text/plain; charset=utf-8");
    void setManifestAnswer(UpdateHostFile answer);
    void addPackage(const std::string& name, std::string bytes);
    void addNotes(const std::string& name, std::string html, std::string contentType = "text/html");
    void addPicture(const std::string& name, std::string bytes, std::string contentType = "image/png");
    // Any answer under /upgrade/sorbane/v1/<kind>/<name> ("packages", "notes", "pictures").
    void setAnswer(const std::string& kind, const std::string& name, UpdateHostFile answer);
    int served(const std::string& kind, const std::string& name); // requests answered from the state

    // Used by the routes (lock held by the caller).
    std::mutex mutex;
    bool hasManifest = false;
    UpdateHostFile manifest;
    std::map<std::string, std::map<std::string, UpdateHostFile>> files; // kind -> name -> answer
    std::map<std::string, int> counts;                                  // "kind/name" -> requests
};

// An RSA key (2048 bits unless asked otherwise) for signing update packets: the PEM file of its private key and the
// public key as the program's setting holds it (upper-case hex of the DER SubjectPublicKeyInfo).
struct SigningKey {
    std::string privateKeyFile;
    std::string publicKeyHex;
};
// Makes a new key into the file with the openssl tool (kept when it is there already).
SigningKey makeSigningKey(const std::string& privateKeyFile, int bits = 2048);
// Keys of this process, made once into a temporary folder and removed at exit: 0 is "the maker's" key, 1 another,
// 2 a 512-bit and 3 a 1,024-bit key (weak keys that anyone can factor).
const SigningKey& processSigningKey(int index = 0);

// The RSA signature (SHA-256, PKCS #1 v1.5) of data.
std::string signData(const SigningKey& key, const std::string& data);
// "RORE " + upper-case hex signature of data + lineBreak + data.
std::string signedPacket(const SigningKey& key, const std::string& data, const std::string& lineBreak = "\n");
std::string md5Hex(const std::string& bytes);

// One entry of an archive the tests build.
struct ArchiveEntry {
    enum class Type { File, Folder, Symlink, Hardlink, Fifo };
    std::string path;
    Type type = Type::File;
    std::string content; // files
    int mode = 0644;
    std::string target; // links
};
// A zip archive of the entries, exactly as given (names are not checked).
std::string makeZip(const std::vector<ArchiveEntry>& entries);
// The same as a gzip-compressed tar.
std::string makeTarGz(const std::vector<ArchiveEntry>& entries);

} // namespace FakeService
