/*
 * Sends bytes to one USB device, picked by vendor and product id, over its first bulk OUT
 * endpoint. Connect finds the device, opens it, takes the interface from a kernel driver if one
 * holds it, and claims it; WriteRaw then sends the data in pieces; Close undoes whatever steps
 * were reached. The members record that progress, with null or -1 for a step not taken, so Close
 * can run at any point and more than once. A failed Connect cleans up after itself, while a failed
 * WriteRaw leaves the connection open for the caller to close.
 */
#include "cutter/UsbTransport.h"

#include "cutter/Libusb.h"

#include <QElapsedTimer>

namespace {

// A negative interfaceNumber means nothing has been found yet; the search loops and the final
// check rely on it.
struct OutEndpoint {
    int interfaceNumber = -1;
    int altSetting = 0;
    unsigned char address = 0;
};

// Pipe 1 is the first bulk OUT endpoint of the active configuration (cutters present a printer-class
// interface with one bulk OUT and sometimes one bulk IN endpoint).
OutEndpoint findBulkOut(libusb_device* device, int* error) {
    OutEndpoint found;
    libusb_config_descriptor* config = nullptr;
    *error = Libusb::get_active_config_descriptor(device, &config);
    if (*error != 0)
        return found;
    for (int i = 0; i < config->bNumInterfaces && found.interfaceNumber < 0; ++i) {
        const libusb_interface& iface = config->interface[i];
        for (int a = 0; a < iface.num_altsetting && found.interfaceNumber < 0; ++a) {
            const libusb_interface_descriptor& alt = iface.altsetting[a];
            for (int e = 0; e < alt.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor& ep = alt.endpoint[e];
                const bool bulk = (ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) == LIBUSB_TRANSFER_TYPE_BULK;
                const bool out = (ep.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_OUT;
                if (bulk && out) {
                    found.interfaceNumber = alt.bInterfaceNumber;
                    found.altSetting = alt.bAlternateSetting;
                    found.address = ep.bEndpointAddress;
                    // This leaves only the endpoint loop; the two outer loops stop because
                    // interfaceNumber is no longer negative.
                    break;
                }
            }
        }
    }
    Libusb::free_config_descriptor(config);
    if (found.interfaceNumber < 0)
        *error = LIBUSB_ERROR_NOT_FOUND;
    return found;
}

} // namespace

UsbTransport::~UsbTransport() {
    Close();
}

bool UsbTransport::fail(int error) {
    // Close leaves lastError_ alone, so the reason for the failure survives the cleanup.
    lastError_ = error;
    Close();
    return false;
}

bool UsbTransport::Connect() {
    // Connecting again first drops the earlier connection, so its handle and context are not
    // leaked.
    Close();
    // USB ids are 16 bits; anything else names no device.
    if (VendorID < 0 || VendorID > 0xFFFF || ProductID < 0 || ProductID > 0xFFFF)
        return fail(LIBUSB_ERROR_NOT_FOUND);

    int rc = Libusb::init(&ctx_);
    if (rc != 0) {
        ctx_ = nullptr;
        return fail(rc);
    }

    libusb_device** list = nullptr;
    const ssize_t count = Libusb::get_device_list(ctx_, &list);
    if (count < 0)
        return fail(static_cast<int>(count));
    libusb_device* device = nullptr;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor desc{};
        if (Libusb::get_device_descriptor(list[i], &desc) == 0 && desc.idVendor == VendorID &&
            desc.idProduct == ProductID) {
            // With two devices of the same ids, the first one in the list is used.
            device = list[i];
            break;
        }
    }
    if (!device) {
        Libusb::free_device_list(list, 1);
        return fail(LIBUSB_ERROR_NOT_FOUND);
    }
    // The device pointer is valid only while the list holds its reference, so the endpoint search
    // and the open both come before the list is freed.
    OutEndpoint endpoint = findBulkOut(device, &rc);
    if (rc == 0)
        rc = Libusb::open(device, &handle_);
    Libusb::free_device_list(list, 1); // the open handle keeps its own reference
    if (rc != 0) {
        handle_ = nullptr;
        return fail(rc);
    }

    // The kernel's usblp driver takes printer-class interfaces; borrow the interface and give it back on Close.
    if (Libusb::kernel_driver_active(handle_, endpoint.interfaceNumber) == 1) {
        rc = Libusb::detach_kernel_driver(handle_, endpoint.interfaceNumber);
        if (rc != 0)
            return fail(rc);
        // Noted before the claim, so that a claim that fails still gives the interface back to the
        // kernel driver.
        detachedInterface_ = endpoint.interfaceNumber;
    }
    interface_ = endpoint.interfaceNumber;
    rc = Libusb::claim_interface(handle_, interface_);
    if (rc != 0) {
        // The claim failed, so Close must not release this interface.
        interface_ = -1;
        return fail(rc);
    }
    // Setting 0 is the default after configuration, so only another one has to be selected, and
    // only once the interface is claimed.
    if (endpoint.altSetting != 0) {
        rc = Libusb::set_interface_alt_setting(handle_, interface_, endpoint.altSetting);
        if (rc != 0)
            return fail(rc);
    }
    outEndpoint_ = endpoint.address;
    lastError_ = 0;
    return true;
}

bool UsbTransport::WriteRaw(int pipe, const QByteArray& data) {
    if (!handle_) {
        lastError_ = LIBUSB_ERROR_NO_DEVICE;
        return false;
    }
    if (pipe != 1) {
        lastError_ = LIBUSB_ERROR_INVALID_PARAM;
        return false;
    }
    // libusb takes a non-const buffer for both directions; an OUT transfer only reads it.
    auto* bytes = reinterpret_cast<unsigned char*>(const_cast<char*>(data.constData()));
    const qsizetype size = data.size();
    qsizetype offset = 0;
    QElapsedTimer clock;
    clock.start();
    while (offset < size) {
        // Each transfer may wait for progress no longer than noDataTimeout, the whole write no longer than
        // completionTimeout (0 means no bound, as with libusb).
        int timeout = noDataTimeout;
        if (completionTimeout > 0) {
            const qint64 left = completionTimeout - clock.elapsed();
            if (left <= 0) {
                lastError_ = LIBUSB_ERROR_TIMEOUT;
                return false;
            }
            // The shorter bound wins: with noDataTimeout 5000 and 2000 ms left of the whole write,
            // this transfer gets 2000. A noDataTimeout of 0 also takes the time left, as libusb
            // would otherwise wait without end.
            if (timeout <= 0 || left < timeout)
                timeout = static_cast<int>(left);
        }
        // At most 1 MiB goes per transfer, which also keeps the length within an int: 2,500,000
        // bytes go as 1,048,576, 1,048,576 and 402,848.
        const int length = static_cast<int>(qMin<qsizetype>(size - offset, 1 << 20));
        int transferred = 0;
        const int rc = Libusb::bulk_transfer(handle_, outEndpoint_, bytes + offset, length, &transferred, timeout);
        // Counted before the result is looked at, since a transfer that timed out may have moved
        // some bytes; sending those again would repeat part of the job.
        offset += transferred;
        if (rc == 0 || (rc == LIBUSB_ERROR_TIMEOUT && transferred > 0))
            continue;
        lastError_ = rc;
        return false;
    }
    return true;
}

void UsbTransport::Close() {
    if (handle_) {
        // The order matters: the interface is released before the kernel driver can take it back,
        // both need the open handle, and the handle must be closed before its context ends.
        if (interface_ >= 0)
            Libusb::release_interface(handle_, interface_);
        if (detachedInterface_ >= 0)
            Libusb::attach_kernel_driver(handle_, detachedInterface_);
        Libusb::close(handle_);
    }
    handle_ = nullptr;
    interface_ = -1;
    detachedInterface_ = -1;
    outEndpoint_ = 0;
    if (ctx_)
        Libusb::exit(ctx_);
    ctx_ = nullptr;
}
