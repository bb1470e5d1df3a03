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

// What the thread does after fontconfig's load.
struct Steps {
    std::function<void()> onThread;
    std::function<void()> beside;
};

struct Loader {
    std::mutex mutex;
    std::thread thread;
    // Set once, by continueWith() or by finish().
    std::promise<Steps> next;
    bool nextGiven = false;
    // Set by the thread once `onThread` has run; finish() waits for it.
    std::future<void> ready;
    bool besideGiven = false;
    std::function<void()> afterwards;
    // Joined at exit too, for a run that ends before the application object is made; what was left for afterwards
    // is dropped, Qt being gone by then.
    ~Loader() { join(); }
    // With the mutex held.
    void handOverNothing() {
        if (!nextGiven) {
            nextGiven = true;
            next.set_value({});
        }
    }
    // With the mutex held.
    void waitUntilReady() {
        handOverNothing();
        if (ready.valid())
            ready.get();
    }
    // With the mutex held.
    void join() {
        if (!thread.joinable())
            return;
        waitUntilReady();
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
    g_loader.besideGiven = false;
    std::promise<void> ready;
    g_loader.ready = ready.get_future();
    // Qt's own first call would load the configuration once more if it came while this load was running (fontconfig
    // keeps whichever finishes first): finish() is what keeps the two apart.
    std::promise<Placement> placed;
    g_loader.thread = std::thread(
        [next = g_loader.next.get_future(), placement = placed.get_future(), ready = std::move(ready)]() mutable {
            static LazyLibrary fontconfig("libfontconfig.so.1");
            if (auto* init = fontconfig.function<int()>("FcInit"))
                init();
            release(placement.get());
            const Steps steps = next.get();
            if (steps.onThread)
                steps.onThread();
            ready.set_value();
            if (steps.beside)
                steps.beside();
        });
    placed.set_value(keepOffThisCore(g_loader.thread));
}

void continueWith(std::function<void()> onThread, std::function<void()> afterwards, std::function<void()> beside) {
    {
        const std::lock_guard lock(g_loader.mutex);
        if (g_loader.thread.joinable() && !g_loader.nextGiven) {
            g_loader.nextGiven = true;
            g_loader.besideGiven = beside != nullptr;
            g_loader.afterwards = std::move(afterwards);
            g_loader.next.set_value({std::move(onThread), std::move(beside)});
            return;
        }
    }
    if (onThread)
        onThread();
    if (afterwards)
        afterwards();
    if (beside)
        beside();
}

void finish() {
    std::function<void()> afterwards;
    {
        const std::lock_guard lock(g_loader.mutex);
        if (g_loader.thread.joinable()) {
            g_loader.waitUntilReady();
            // Without work beside the program, the thread is over: a later start() may begin another.
            if (!g_loader.besideGiven)
                g_loader.thread.join();
        }
        afterwards = std::exchange(g_loader.afterwards, nullptr);
    }
    if (afterwards)
        afterwards();
}

void stop() {
    finish();
    const std::lock_guard lock(g_loader.mutex);
    g_loader.join();
}

} // namespace EarlyFonts
