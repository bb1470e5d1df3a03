// A stand-in of the program for the updater's tests. The updater installs only a program this computer can run,
// so the tests' program folders hold this one: it notes how it was started, "<tag> <arguments>", in the file
// named by SORBANE_TEST_STARTED_FILE (replacing what it held), where the tag is the text of the file "tag" beside
// it ("old" in the installed folder, "new" in an update).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string ownFolder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    const std::string self(path, static_cast<size_t>(n));
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

std::string tag() {
    std::string text;
    if (FILE* f = std::fopen((ownFolder() + "/tag").c_str(), "rb")) {
        char buffer[256];
        const size_t n = std::fread(buffer, 1, sizeof buffer, f);
        text.assign(buffer, n);
        std::fclose(f);
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const char* out = std::getenv("SORBANE_TEST_STARTED_FILE");
    if (!out || !*out)
        return 0;
    std::string line = tag();
    for (int i = 1; i < argc; ++i)
        line += std::string(" ") + argv[i];
    FILE* f = std::fopen(out, "wb");
    if (!f)
        return 1;
    std::fwrite(line.data(), 1, line.size(), f);
    return std::fclose(f) == 0 ? 0 : 1;
}
