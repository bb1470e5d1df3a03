#include "platform/widgets/EarlyFonts.h"

#include "platform/LazyLibrary.h"

#include <thread>

namespace EarlyFonts {

namespace {
// Joined at exit too, for a run that ends before the application object is made.
struct Loader {
    std::thread thread;
    ~Loader() { finish(); }
} g_loader;
} // namespace

void start() {
    if (g_loader.thread.joinable())
        return;
    // Qt's own first call would load the configuration once more if it came while this load was running (fontconfig
    // keeps whichever finishes first): finish() is what keeps the two apart.
    g_loader.thread = std::thread([] {
        static LazyLibrary fontconfig("libfontconfig.so.1");
        if (auto* init = fontconfig.function<int()>("FcInit"))
            init();
    });
}

void finish() {
    if (g_loader.thread.joinable())
        g_loader.thread.join();
}

} // namespace EarlyFonts
