#pragma once
// What the three parts of the main window's form share besides the kit's values of each class
// (platform/widgets/FormDefaults.h): its colours, its marks and dividers, the captions of the vehicle popups.
#include "mainwindow/WindowMain.h"
#include "platform/widgets/FormBuilder.h"
#include "platform/widgets/FormDefaults.h"

#include <QColor>

namespace WindowMainForm {

using W = WindowMain;
using Row = FormRow<WindowMain>;

inline const QColor kCaptionGrey = QColor(0x22, 0x22, 0x22);
inline const QColor kScaleRed = QColor(206, 26, 32);
inline const QColor kDividerGrey = QColor(0xBF, 0xBF, 0xBF);

using FormDefaults::button;
using FormDefaults::canvas;
using FormDefaults::join;
using FormDefaults::label;
using FormDefaults::listbox;
using FormDefaults::plain;
using FormDefaults::popup;
using FormDefaults::textField;

// The red marks of a scale correction, hidden until a correction is shown.
inline PropertyList scaleMark(const PropertyList& own) {
    return FormDefaults::rectangle(join({{"FillColor", kScaleRed}, {"Enabled", false}, {"Visible", false}}, own));
}

// The grey lines between the window's columns.
inline PropertyList divider(const PropertyList& own) {
    return FormDefaults::line(join({{"LineColor", kDividerGrey}}, own));
}

// A caption left of a vehicle popup.
inline Row vehicleCaption(const char* name, int top, int width, int tabIndex, const char* text) {
    return {.name = name,
            .kind = "Label",
            .left = 25,
            .top = top,
            .width = width,
            .height = 20,
            .properties = label({{"TabIndex", tabIndex},
                                 {"TabStop", true},
                                 {"Visible", true},
                                 {"Text", text},
                                 {"TextAlignment", 2},
                                 {"TextColor", kCaptionGrey},
                                 {"Transparent", true}})};
}

} // namespace WindowMainForm
