#include "platform/widgets/EarlyFonts.h"

#include "platform/LazyLibrary.h"

#include <future>
#include <mutex>
#include <thread>

namespace EarlyFonts {

namespace {
struct Loader {
    std::mutex mutex;
    std::thread thread;
    // What the thread does after fontconfig's load; set once, by continueWith() or by finish().
    std::promise<std::function<void()>> next;
    bool nextGiven = false;
    std::function<void()> afterwards;
    // Joined at exit too, for a run that ends before the application object is made; what was left for afterwards
    // is dropped, Qt being gone by then.
    ~Loader() { join(); }
    // With the mutex held.
    void join() {
        if (!thread.joinable())
            return;
        if (!nextGiven) {
            nextGiven = true;
            next.set_value(nullptr);
        }
        thread.join();
    }
} g_loader;
} // namespace

void start() {
    const std::lock_guard lock(g_loader.mutex);
    if (g_loader.thread.joinable())
        return;
    g_loader.next = {};
    g_loader.nextGiven = false;
    // Qt's own first call would load the configuration once more if it came while this load was running (fontconfig
    // keeps whichever finishes first): finish() is what keeps the two apart.
    g_loader.thread = std::thread([next = g_loader.next.get_future()]() mutable {
        static LazyLibrary fontconfig("libfontconfig.so.1");
        if (auto* init = fontconfig.function<int()>("FcInit"))
            init();
        if (const std::function<void()> step = next.get())
            step();
    });
}

void continueWith(std::function<void()> onThread, std::function<void()> afterwards) {
    {
        const std::lock_guard lock(g_loader.mutex);
        if (g_loader.thread.joinable() && !g_loader.nextGiven) {
            g_loader.nextGiven = true;
            g_loader.afterwards = std::move(afterwards);
            g_loader.next.set_value(std::move(onThread));
            return;
        }
    }
    if (onThread)
        onThread();
    if (afterwards)
        afterwards();
}

void finish() {
    std::function<void()> afterwards;
    {
        const std::lock_guard lock(g_loader.mutex);
        g_loader.join();
        afterwards = std::exchange(g_loader.afterwards, nullptr);
    }
    if (afterwards)
        afterwards();
}

} // namespace EarlyFonts
