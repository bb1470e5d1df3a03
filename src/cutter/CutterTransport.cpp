#include "cutter/CutterTransport.h"

#include "cutter/UsbTransport.h"
#include "platform/ModuleState.h"

#include <mutex>

namespace CutterTransports {

namespace {
std::mutex g_mutex; // the send thread creates transports while the UI thread may install a factory
Factory g_factory;

const bool registered = (ModuleState::registerReset([] { setFactory({}); }), true);
} // namespace

std::unique_ptr<CutterTransport> create() {
    Factory factory;
    {
        std::lock_guard lock(g_mutex);
        factory = g_factory;
    }
    if (factory)
        return factory();
    return std::make_unique<UsbTransport>();
}

void setFactory(Factory factory) {
    std::lock_guard lock(g_mutex);
    g_factory = std::move(factory);
}

} // namespace CutterTransports
