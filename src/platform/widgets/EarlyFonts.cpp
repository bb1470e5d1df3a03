#include "platform/widgets/EarlyFonts.h"

#include "platform/LazyLibrary.h"

#include <future>
#include <mutex>
#include <thread>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace EarlyFonts {

namespace {

// The cores the process may run on, and the core the thread keeps off while it loads fontconfig.
struct Placement {
#if defined(__linux__)
    cpu_set_t allowed{};
    bool kept = false;
#endif
};

// The scheduler may start a new thread on the core of the thread that made it, the other cores looking busier by
// their recent past than they are, and leave the two sharing that core for the whole start: the main thread then
// loses about as much time as fontconfig's load takes. So the thread is kept off the main thread's core while it
// loads, where there is another core to go to.
Placement keepOffThisCore(std::thread& thread) {
    Placement p;
#if defined(__linux__)
    const int here = sched_getcpu();
    if (here < 0 || sched_getaffinity(0, sizeof p.allowed, &p.allowed) != 0 || !CPU_ISSET(here, &p.allowed) ||
        CPU_COUNT(&p.allowed) < 2)
        return p;
    cpu_set_t others = p.allowed;
    CPU_CLR(here, &others);
    p.kept = pthread_setaffinity_np(thread.native_handle(), sizeof others, &others) == 0;
#else
    (void)thread;
#endif
    return p;
}

// Back to every core the process may use, once the load is done.
void release(const Placement& p) {
#if defined(__linux__)
    if (p.kept)
        pthread_setaffinity_np(pthread_self(), sizeof p.allowed, &p.allowed);
#else
    (void)p;
#endif
}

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
    std::promise<Placement> placed;
    g_loader.thread = std::thread([next = g_loader.next.get_future(), placement = placed.get_future()]() mutable {
        static LazyLibrary fontconfig("libfontconfig.so.1");
        if (auto* init = fontconfig.function<int()>("FcInit"))
            init();
        release(placement.get());
        if (const std::function<void()> step = next.get())
            step();
    });
    placed.set_value(keepOffThisCore(g_loader.thread));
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
