#pragma once
// One entry of the device list (CutterUtilities::USBdevices): a connected USB device, or while the list is
// being merged, a CUPS destination. A plain record; its makers fill it in place.
#include <QString>
#include <QtGlobal>

class USBdevice {
public:
    bool CUPS = false;   // the device's cutter model is driven through a CUPS queue
    QString DeviceName;  // the name shown: the platform's, or the cutter model's display name
    qint64 idx = 0;      // unused
    QString Mfg;         // vendor name from the vendor list, or the cutter model table's maker key
    QString ProductID;   // decimal text; "none" when the device reports none
    QString ProductName; // a second name (see the merge)
    QString QueName;     // the CUPS queue through which the device is reached
    QString SerialNo;    // USB serial; "none" when unreported, "nil" on a destination entry not yet matched
    bool supported = false;
    QString URI;      // CUPS device URI ("usb://...")
    QString VendorID; // decimal text; "none" when the device reports none
};
