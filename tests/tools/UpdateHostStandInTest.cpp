// The stand-in update host and its helpers: what it serves, the keys and signatures it makes, the archives.
#include "fakeservice/routes/UpdateHost.h"

#include "service/URLConnection.h"
#include "support/FakeServiceFixture.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/x509.h>

using FakeService::ArchiveEntry;
using FakeService::UpdateHostState;

namespace {

class UpdateHostTest : public FakeServiceFixture {
protected:
    QByteArray get(const std::string& path, int* status = nullptr) {
        URLConnection c;
        const QByteArray body =
            c.SendSync("GET", QString::fromStdString(service().baseUrl() + path), std::chrono::seconds(10));
        if (status)
            *status = c.HTTPStatusCode();
        return body;
    }
};

struct ReadEntry {
    std::string path;
    unsigned type;
    std::string content;
    std::string link;
};

std::vector<ReadEntry> readArchive(const std::string& bytes) {
    std::unique_ptr<archive, int (*)(archive*)> a(archive_read_new(), archive_read_free);
    archive_read_support_format_all(a.get());
    archive_read_support_filter_all(a.get());
    EXPECT_EQ(archive_read_open_memory(a.get(), bytes.data(), bytes.size()), ARCHIVE_OK);
    std::vector<ReadEntry> out;
    archive_entry* e = nullptr;
    while (archive_read_next_header(a.get(), &e) == ARCHIVE_OK) {
        ReadEntry r{archive_entry_pathname(e), archive_entry_filetype(e), {}, {}};
        if (const char* l = archive_entry_symlink(e))
            r.link = l;
        char buf[4096];
        la_ssize_t n = 0;
        while ((n = archive_read_data(a.get(), buf, sizeof buf)) > 0)
            r.content.append(buf, static_cast<size_t>(n));
        out.push_back(r);
    }
    return out;
}

} // namespace

TEST_F(UpdateHostTest, ServesWhatTheTestPutsThereAndNothingElse) {
    int status = 0;
    get("/upgrade/sorbane/v1/UpdateInformation.json", &status);
    EXPECT_EQ(status, 404);

    auto& host = service().state<UpdateHostState>();
    host.setManifest("RORE AB\n[]");
    host.addPackage("p.zip", std::string("PK\x03\x04", 4));
    host.addNotes("n.html", "<p>n</p>");
    host.addPicture("i.png", "png");
    EXPECT_EQ(get("/upgrade/sorbane/v1/UpdateInformation.json", &status), "RORE AB\n[]");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(get("/upgrade/sorbane/v1/packages/p.zip"), QByteArray("PK\x03\x04", 4));
    EXPECT_EQ(get("/upgrade/sorbane/v1/notes/n.html"), "<p>n</p>");
    EXPECT_EQ(get("/upgrade/sorbane/v1/pictures/i.png"), "png");
    EXPECT_EQ(host.served("packages", "p.zip"), 1);
    get("/upgrade/sorbane/v1/packages/other.zip", &status);
    EXPECT_EQ(status, 404);
    // The file server's account is not asked for.
    EXPECT_FALSE(service().requests().front().hasHeader("Authorization"));
}

TEST_F(UpdateHostTest, AnswersWithTheStatusConfigured) {
    auto& host = service().state<UpdateHostState>();
    host.setManifestAnswer({"<html>Server Error</html>", "text/html", 500, {}});
    int status = 0;
    EXPECT_EQ(get("/upgrade/sorbane/v1/UpdateInformation.json", &status), "<html>Server Error</html>");
    EXPECT_EQ(status, 500);
}

TEST(UpdateSigning, KeysAreRsa2048InTheSettingsForm) {
    const FakeService::SigningKey& key = FakeService::processSigningKey(0);
    EXPECT_EQ(key.publicKeyHex.size(), 588u); // 294 bytes of DER
    for (char c : key.publicKeyHex)
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'));
    EXPECT_NE(FakeService::processSigningKey(1).publicKeyHex, key.publicKeyHex);

    const QByteArray der = QByteArray::fromHex(QByteArray::fromStdString(key.publicKeyHex));
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> pub(d2i_PUBKEY(nullptr, &p, der.size()), EVP_PKEY_free);
    ASSERT_TRUE(pub);
    EXPECT_EQ(EVP_PKEY_get_base_id(pub.get()), EVP_PKEY_RSA);
    EXPECT_EQ(EVP_PKEY_get_bits(pub.get()), 2048);

    const std::string packet = FakeService::signedPacket(key, "[1]", "\r\n");
    ASSERT_EQ(packet.substr(0, 5), "RORE ");
    EXPECT_EQ(packet.find("\r\n"), 5u + 512u);
    EXPECT_EQ(packet.substr(packet.size() - 3), "[1]");
    const std::string sig = FakeService::signData(key, "[1]");
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    ASSERT_EQ(EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, pub.get()), 1);
    EXPECT_EQ(EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                               reinterpret_cast<const unsigned char*>("[1]"), 3),
              1);
}

TEST(UpdateArchives, HoldExactlyTheEntriesGiven) {
    const std::vector<ArchiveEntry> entries = {
        {"Sorbane/", ArchiveEntry::Type::Folder, {}, 0755, {}},
        {"Sorbane/sorbane", ArchiveEntry::Type::File, "#!/bin/sh\n", 0755, {}},
        {"../escape.txt", ArchiveEntry::Type::File, "x", 0644, {}},
        {"Sorbane/link", ArchiveEntry::Type::Symlink, {}, 0777, "/etc/passwd"},
    };
    for (const std::string& bytes : {FakeService::makeZip(entries), FakeService::makeTarGz(entries)}) {
        const auto read = readArchive(bytes);
        ASSERT_EQ(read.size(), entries.size());
        EXPECT_EQ(read[1].path, "Sorbane/sorbane");
        EXPECT_EQ(read[1].content, "#!/bin/sh\n");
        EXPECT_EQ(read[2].path, "../escape.txt");
        EXPECT_EQ(read[3].type, unsigned(AE_IFLNK));
        EXPECT_EQ(read[3].link, "/etc/passwd");
    }
    EXPECT_EQ(FakeService::md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
}
