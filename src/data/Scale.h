#pragma once
// One template's stored length and width correction, keyed by the template's path at the service.
#include <QString>

struct Scale {
    int idx = 0;    // position in the stored-scale list, written by every look-up walk that passes the record
    QString Length; // the template's length (unused so far)
    QString Path;   // the template's path: the key
    QString Width;  // the template's width (unused so far)
    QString X;      // width correction: a scale value such as ".25" or "-.05", or empty
    QString Y;      // length correction, the same form
};
