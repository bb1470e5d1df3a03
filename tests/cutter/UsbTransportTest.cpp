// The libusb transport on a machine that may have no USB bus at all: nothing is found, nothing crashes, and
// the cutter reports the failure.
#include "cutter/Cutter.h"
#include "cutter/UsbTransport.h"

#include <gtest/gtest.h>
#include <libusb.h>

namespace {

// Ids no cutter uses (vendor 0xffff is reserved).
constexpr qint64 kNoVendor = 0xffff;
constexpr qint64 kNoProduct = 0xfffe;

TEST(UsbTransport, MissingDeviceFailsToConnectWithANegativeErrorNumber) {
    UsbTransport t;
    t.VendorID = kNoVendor;
    t.ProductID = kNoProduct;
    EXPECT_FALSE(t.Connect());
    EXPECT_LT(t.LastError(), 0);
    EXPECT_FALSE(t.WriteRaw(1, "IN;"));
    t.Close();
    t.Close();
}

TEST(UsbTransport, IdsOutsideSixteenBitsNameNoDevice) {
    for (const auto& ids : {std::pair<qint64, qint64>{-1, 1}, {1, 0x10000}, {0x1'0000'0b4dLL, 0x110a}}) {
        UsbTransport t;
        t.VendorID = ids.first;
        t.ProductID = ids.second;
        EXPECT_FALSE(t.Connect());
        EXPECT_EQ(t.LastError(), LIBUSB_ERROR_NOT_FOUND);
    }
}

TEST(UsbTransport, WritingWithoutAConnectionFails) {
    UsbTransport t;
    EXPECT_FALSE(t.WriteRaw(1, "IN;PU0,0;"));
    EXPECT_EQ(t.LastError(), LIBUSB_ERROR_NO_DEVICE);
}

TEST(UsbTransport, CutterOnAMissingDeviceReportsFailedToConnect) {
    Cutter cutter{QString::number(kNoVendor), QString::number(kNoProduct)};
    EXPECT_TRUE(cutter.response.startsWith(QStringLiteral("Failed to connect: -"))) << cutter.response.toStdString();

    cutter.response.clear();
    cutter.Send(QStringLiteral("IN;PU0,0;PD400,0;PU;"));
    EXPECT_TRUE(cutter.response.startsWith(QStringLiteral("Failed to connect: -"))) << cutter.response.toStdString();
}

} // namespace
