/*
 * Keeps the one unowned pointer to the main window's host, null until one is installed and again
 * after a module reset.
 */
#include "data/WindowMainHost.h"

#include "platform/ModuleState.h"

namespace {
WindowMainHost* g_host = nullptr;
const bool registered = (ModuleState::registerReset([] { g_host = nullptr; }), true);
} // namespace

WindowMainHost* WindowMainHost::current() {
    return g_host;
}

void WindowMainHost::install(WindowMainHost* host) {
    g_host = host;
}

void WindowMainHost::uninstall(WindowMainHost* host) {
    if (g_host == host)
        g_host = nullptr;
}
