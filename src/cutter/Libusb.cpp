/*
 * Forwards each call to the libusb function of the same name, found by name at run time, so
 * nothing here links against the library. The wrappers share one library object; each looks up its
 * function on its first call and keeps the pointer, even a null one, for the rest of the process.
 * Calls then go straight through, arguments and results unchanged. Where the function is missing,
 * a wrapper returns an error code or a neutral value, or does nothing if it returns void.
 */
#include "cutter/Libusb.h"

#include "platform/LazyLibrary.h"
#include "platform/Ui.h"

namespace Libusb {

namespace {

LazyLibrary& library() {
    // Built on the first call, not at program start, and then shared by every lookup below.
    static LazyLibrary lib("libusb-1.0.so.0");
    return lib;
}

// The function of that name, typed as libusb's header declares it; null when the library or the function is missing.
// Each caller keeps it in a static: it is looked up once. Every function but init is reached only through a context
// init gave, so a missing one answers as libusb does for an unusable device.
#define SORBANE_LIBUSB(name) library().function<decltype(::libusb_##name)>("libusb_" #name)

} // namespace

int init(libusb_context** ctx) {
    // A null result is kept as well: once this lookup has failed, later calls fail too until the
    // program restarts.
    static auto* const f = SORBANE_LIBUSB(init);
    if (!f) {
        // Logged on each failed call, not just the first. ctx is left unwritten, so the caller
        // must go by the result.
        Ui::debugLogWithPath(QStringLiteral("USB is not available: ") + library().error());
        return LIBUSB_ERROR_NOT_SUPPORTED;
    }
    return f(ctx);
}

void exit(libusb_context* ctx) {
    static auto* const f = SORBANE_LIBUSB(exit);
    if (f)
        f(ctx);
}

const char* strerror(int code) {
    static auto* const f = SORBANE_LIBUSB(strerror);
    return f ? f(code) : "libusb cannot be loaded";
}

ssize_t get_device_list(libusb_context* ctx, libusb_device*** list) {
    static auto* const f = SORBANE_LIBUSB(get_device_list);
    // A negative result means that no list was stored: *list is untouched here and must not be
    // read or freed.
    return f ? f(ctx, list) : ssize_t{LIBUSB_ERROR_NOT_SUPPORTED};
}

void free_device_list(libusb_device** list, int unrefDevices) {
    static auto* const f = SORBANE_LIBUSB(free_device_list);
    if (f)
        f(list, unrefDevices);
}

int get_device_descriptor(libusb_device* device, libusb_device_descriptor* descriptor) {
    static auto* const f = SORBANE_LIBUSB(get_device_descriptor);
    return f ? f(device, descriptor) : LIBUSB_ERROR_NOT_SUPPORTED;
}

int get_active_config_descriptor(libusb_device* device, libusb_config_descriptor** config) {
    static auto* const f = SORBANE_LIBUSB(get_active_config_descriptor);
    // On failure *config is not written; only a descriptor obtained with success goes to
    // free_config_descriptor.
    return f ? f(device, config) : LIBUSB_ERROR_NOT_SUPPORTED;
}

void free_config_descriptor(libusb_config_descriptor* config) {
    static auto* const f = SORBANE_LIBUSB(free_config_descriptor);
    if (f)
        f(config);
}

uint8_t get_bus_number(libusb_device* device) {
    static auto* const f = SORBANE_LIBUSB(get_bus_number);
    // The unsigned return type has no room for a negative error code, so a missing function reads
    // as bus 0.
    return f ? f(device) : 0;
}

int get_port_numbers(libusb_device* device, uint8_t* ports, int length) {
    static auto* const f = SORBANE_LIBUSB(get_port_numbers);
    // A result of zero or more is the number of ports written; a negative one is an error, so test
    // the sign before using it as a length.
    return f ? f(device, ports, length) : LIBUSB_ERROR_NOT_SUPPORTED;
}

int open(libusb_device* device, libusb_device_handle** handle) {
    static auto* const f = SORBANE_LIBUSB(open);
    return f ? f(device, handle) : LIBUSB_ERROR_NOT_SUPPORTED;
}

void close(libusb_device_handle* handle) {
    static auto* const f = SORBANE_LIBUSB(close);
    if (f)
        f(handle);
}

int kernel_driver_active(libusb_device_handle* handle, int interfaceNumber) {
    static auto* const f = SORBANE_LIBUSB(kernel_driver_active);
    return f ? f(handle, interfaceNumber) : LIBUSB_ERROR_NOT_SUPPORTED;
}

int detach_kernel_driver(libusb_device_handle* handle, int interfaceNumber) {
    static auto* const f = SORBANE_LIBUSB(detach_kernel_driver);
    return f ? f(handle, interfaceNumber) : LIBUSB_ERROR_NOT_SUPPORTED;
}

int attach_kernel_driver(libusb_device_handle* handle, int interfaceNumber) {
    static auto* const f = SORBANE_LIBUSB(attach_kernel_driver);
    return f ? f(handle, interfaceNumber) : LIBUSB_ERROR_NOT_SUPPORTED;
}

int claim_interface(libusb_device_handle* handle, int interfaceNumber) {
    static auto* const f = SORBANE_LIBUSB(claim_interface);
    return f ? f(handle, interfaceNumber) : LIBUSB_ERROR_NOT_SUPPORTED;
}

int release_interface(libusb_device_handle* handle, int interfaceNumber) {
    static auto* const f = SORBANE_LIBUSB(release_interface);
    return f ? f(handle, interfaceNumber) : LIBUSB_ERROR_NOT_SUPPORTED;
}

int set_interface_alt_setting(libusb_device_handle* handle, int interfaceNumber, int alternateSetting) {
    static auto* const f = SORBANE_LIBUSB(set_interface_alt_setting);
    return f ? f(handle, interfaceNumber, alternateSetting) : LIBUSB_ERROR_NOT_SUPPORTED;
}

int bulk_transfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
                  int* transferred, unsigned int timeout) {
    static auto* const f = SORBANE_LIBUSB(bulk_transfer);
    if (!f) {
        *transferred = 0;
        return LIBUSB_ERROR_NOT_SUPPORTED;
    }
    return f(handle, endpoint, data, length, transferred, timeout);
}

#undef SORBANE_LIBUSB

} // namespace Libusb
