// Test certificates made with the openssl tool: a CA, and a server certificate for 127.0.0.1 signed by it.
#include "fakeservice/FakeService.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this variable for the program to declare; runOpenssl() hands it to the child so
// that openssl sees the same environment as this process.
extern char** environ;

namespace FakeService {

namespace fs = std::filesystem;

// Runs openssl without a shell, so spaces and quotes in an argument need no escaping. It returns
// only once the child has ended, so the next step can read the files this one wrote.
void runOpenssl(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string program = "openssl";
    argv.push_back(program.data());
    // argv needs writable strings, hence the copy. Its elements must not be added to or changed
    // once argv points into them.
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With no input to read and its output discarded, the child cannot mix text into the test log;
    // the exception below names the command instead.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The call returns its error number directly rather than through errno, and looks for openssl
    // along PATH.
    const int rc = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start openssl (is the openssl package installed?)");
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so that case waits again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal has no exit code and counts as failed too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string line = "openssl";
        for (const std::string& a : args)
            line += ' ' + a;
        throw std::runtime_error("openssl failed: " + line);
    }
}

namespace {

struct ProcessCertificates {
    Certificates certs;
    ~ProcessCertificates() {
        // An empty name means no folder was made. The error code overload keeps a failed removal
        // from throwing out of a destructor.
        if (!certs.dir.empty()) {
            std::error_code ec;
            fs::remove_all(certs.dir, ec);
        }
    }
};

} // namespace

Certificates makeCertificates(const std::string& dir) {
    fs::create_directories(dir);
    Certificates c;
    c.dir = dir;
    c.caFile = dir + "/ca.pem";
    c.certFile = dir + "/server.pem";
    c.keyFile = dir + "/server.key";
    // Only a complete set is reused. If one file is missing, all are made again, since a new CA
    // could not vouch for a server certificate signed by the old one.
    if (fs::exists(c.caFile) && fs::exists(c.certFile) && fs::exists(c.keyFile))
        return c;

    const std::string caKey = dir + "/ca.key";
    const std::string csr = dir + "/server.csr";
    const std::string ext = dir + "/server.ext";
    // EC keys: made in milliseconds, unlike RSA.
    runOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", caKey,
                "-out", c.caFile, "-days", "3650", "-subj", "/CN=Sorbane Test CA", "-addext",
                "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    runOpenssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                c.keyFile, "-out", csr, "-subj", "/CN=127.0.0.1"});
    {
        std::ofstream out(ext);
        out << "basicConstraints=CA:FALSE\n"
               "keyUsage=critical,digitalSignature,keyEncipherment\n"
               "extendedKeyUsage=serverAuth\n"
               "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
    }
    // Giving the serial directly needs no serial file beside the CA. Process 123456 gets 1000 +
    // 23456 = 24456.
    runOpenssl({"x509", "-req", "-in", csr, "-CA", c.caFile, "-CAkey", caKey, "-set_serial",
                std::to_string(1000 + (::getpid() % 100000)), "-out", c.certFile, "-days", "825", "-extfile", ext});
    std::error_code ec;
    fs::remove(csr, ec);
    fs::remove(ext, ec);
    fs::permissions(c.keyFile, fs::perms::owner_read | fs::perms::owner_write, ec);
    fs::permissions(caKey, fs::perms::owner_read | fs::perms::owner_write, ec);
    return c;
}

const Certificates& processCertificates() {
    static ProcessCertificates holder;
    static std::once_flag once;
    // Callers on other threads wait here until the files exist. An exception leaves the flag
    // unset, so a later call tries again.
    std::call_once(once, [] {
        std::string pattern = (fs::temp_directory_path() / "sorbane-certs.XXXXXX").string();
        // mkdtemp() writes the real name over the X characters, so pattern is the folder's path
        // from here on.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder for the test certificates");
        holder.certs.dir = pattern; // removed at exit even if making them fails below
        holder.certs = makeCertificates(pattern);
    });
    return holder.certs;
}

} // namespace FakeService
