// The stand-in of the maker's servers as a program, for the demo and for trying the client by hand.
//   fakeservice [--host H] [--port N] [--data DIR] [--certs DIR] [--plain] [--ready-file FILE] [--quiet]
// Accounts come from the environment (never the command line, which other users can read):
//   FAKESERVICE_USER / FAKESERVICE_PASSWORD               the file-server account
//   FAKESERVICE_DATA_API_USER / FAKESERVICE_DATA_API_PASSWORD   the Data API account
// Runs until SIGINT or SIGTERM.
#include "fakeservice/FakeService.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pthread.h>
#include <string>

namespace {
void usage() {
    std::fprintf(stderr, "usage: fakeservice [--host H] [--port N] [--data DIR] [--certs DIR] [--plain] "
                         "[--ready-file FILE] [--quiet]\n");
}
} // namespace

int main(int argc, char** argv) {
    FakeService::Options options;
    options.log = true;
    std::string certDir;
    std::string readyFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--host")
            options.host = value();
        else if (arg == "--port")
            options.port = std::atoi(value().c_str());
        else if (arg == "--data")
            options.dataFolder = value();
        else if (arg == "--certs")
            certDir = value();
        else if (arg == "--plain")
            options.tls = false;
        else if (arg == "--ready-file")
            readyFile = value();
        else if (arg == "--quiet")
            options.log = false;
        else {
            usage();
            return 2;
        }
    }
    const auto env = [](const char* name, std::string& target) {
        if (const char* v = std::getenv(name))
            target = v;
    };
    env("FAKESERVICE_USER", options.user);
    env("FAKESERVICE_PASSWORD", options.password);
    env("FAKESERVICE_DATA_API_USER", options.dataApiUser);
    env("FAKESERVICE_DATA_API_PASSWORD", options.dataApiPassword);

    // The server's threads inherit this mask, so the signals reach sigwait below only.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        if (options.tls && !certDir.empty()) {
            const FakeService::Certificates certs = FakeService::makeCertificates(certDir);
            options.certFile = certs.certFile;
            options.keyFile = certs.keyFile;
            options.caFile = certs.caFile;
        }
        FakeService::Server server(options);
        server.start();
        std::fprintf(stderr, "fakeservice: serving %s at %s (CA: %s)\n", options.dataFolder.c_str(),
                     server.baseUrl().c_str(), server.caFile().empty() ? "none" : server.caFile().c_str());
        if (!readyFile.empty()) {
            const std::string tmp = readyFile + ".tmp";
            std::ofstream(tmp) << server.baseUrl() << "\n" << server.caFile() << "\n";
            std::rename(tmp.c_str(), readyFile.c_str());
        }
        int sig = 0;
        sigwait(&signals, &sig);
        server.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fakeservice: %s\n", e.what());
        return 1;
    }
    return 0;
}
