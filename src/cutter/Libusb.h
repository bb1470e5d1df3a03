#pragma once
// libusb, and the libudev it brings, are loaded when a USB device is first listed or opened, not at start-up: the
// main window opens without touching USB. The functions keep libusb's own signatures and results; when the library
// cannot be loaded, init fails with LIBUSB_ERROR_NOT_SUPPORTED (the debug log says why) and nothing else is reached.
#include <libusb.h>

namespace Libusb {

int init(libusb_context** ctx);
void exit(libusb_context* ctx);
const char* strerror(int code);

ssize_t get_device_list(libusb_context* ctx, libusb_device*** list);
void free_device_list(libusb_device** list, int unrefDevices);
int get_device_descriptor(libusb_device* device, libusb_device_descriptor* descriptor);
int get_active_config_descriptor(libusb_device* device, libusb_config_descriptor** config);
void free_config_descriptor(libusb_config_descriptor* config);
uint8_t get_bus_number(libusb_device* device);
int get_port_numbers(libusb_device* device, uint8_t* ports, int length);

int open(libusb_device* device, libusb_device_handle** handle);
void close(libusb_device_handle* handle);
int kernel_driver_active(libusb_device_handle* handle, int interfaceNumber);
int detach_kernel_driver(libusb_device_handle* handle, int interfaceNumber);
int attach_kernel_driver(libusb_device_handle* handle, int interfaceNumber);
int claim_interface(libusb_device_handle* handle, int interfaceNumber);
int release_interface(libusb_device_handle* handle, int interfaceNumber);
int set_interface_alt_setting(libusb_device_handle* handle, int interfaceNumber, int alternateSetting);
int bulk_transfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
                  int* transferred, unsigned int timeout);

} // namespace Libusb
