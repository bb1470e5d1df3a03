/*
 * Holds one lock-free flag that request() raises and requested() reads; it stays raised until the
 * registered reset lowers it.
 */
#include "platform/Termination.h"

#include "platform/ModuleState.h"

#include <atomic>

namespace Termination {
namespace {

std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only set a lock-free flag");

const bool registered = (ModuleState::registerReset([] { g_requested.store(false); }), true);

} // namespace

void request() noexcept {
    // Relaxed order suffices, as the flag publishes no other data.
    g_requested.store(true, std::memory_order_relaxed);
}

bool requested() noexcept {
    return g_requested.load(std::memory_order_relaxed);
}

} // namespace Termination
