/*
 * Keeps the registered callbacks and runs them in order of registration.
 */
#include "platform/ModuleState.h"

#include <vector>

namespace ModuleState {
namespace {
std::vector<std::function<void()>>& resets() {
    // Built on first use, so static initialisers elsewhere can register early.
    static std::vector<std::function<void()>> r;
    return r;
}
} // namespace
void registerReset(std::function<void()> reset) {
    resets().push_back(std::move(reset));
}
void resetAll() {
    for (auto& r : resets())
        r();
}
} // namespace ModuleState
