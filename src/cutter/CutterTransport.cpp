/*
 * Looks up the factory in the active seams at each call, so installing one affects only transports
 * created afterwards.
 */
#include "cutter/CutterTransport.h"

#include "cutter/UsbTransport.h"
#include "platform/Seams.h"

namespace CutterTransports {

std::unique_ptr<CutterTransport> create() {
    if (const auto& factory = Seams::active().cutterTransport)
        return factory();
    return std::make_unique<UsbTransport>();
}

} // namespace CutterTransports
