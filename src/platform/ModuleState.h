#pragma once
// Module properties are process-wide. Each module registers how to return its properties to their initial
// values, so a test can start from a fresh program state.
#include <functional>

namespace ModuleState {
void registerReset(std::function<void()> reset);
void resetAll();
} // namespace ModuleState
