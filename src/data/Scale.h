#pragma once
// One template's stored length and width correction, keyed by the template's path at the service.
#include "platform/Text.h"

#include <QString>

struct Scale {
    int idx = 0;    // position in the stored-scale list, written by every look-up walk that passes the record
    QString Length; // the template's length (nothing sets it yet)
    QString Path;   // the template's path: the key
    QString Width;  // the template's width (nothing sets it yet)
    QString X;      // width correction: a scale value such as ".25" or "-.05", or empty
    QString Y;      // length correction, the same form

    // The corrected width and length as whole numbers, truncated toward zero.
    int XCalc() const { return static_cast<int>(Text::val(Width) + Text::val(X)); }
    int YCalc() const { return static_cast<int>(Text::val(Length) + Text::val(Y)); }
};
