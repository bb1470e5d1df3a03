#pragma once
// What the three parts of the main window's form share: the values every control of a class carries besides
// its own, applied first so that a row's own values come after them.
#include "mainwindow/WindowMain.h"
#include "platform/widgets/FormBuilder.h"

#include <QColor>

namespace WindowMainForm {

using W = WindowMain;
using Row = FormRow<WindowMain>;

inline const QColor kCaptionGrey = QColor(0x22, 0x22, 0x22);
inline const QColor kScaleRed = QColor(206, 26, 32);
inline const QColor kDividerGrey = QColor(0xBF, 0xBF, 0xBF);

inline PropertyList join(PropertyList common, const PropertyList& own) {
    common.insert(common.end(), own.begin(), own.end());
    return common;
}

// The framework's mark for a control outside any control set.
inline constexpr int kNoIndex = -2147483647 - 1;

inline PropertyList control() {
    return {{"Index", kNoIndex}, {"AllowAutoDeactivate", true}, {"Tooltip", QString()}, {"Enabled", true}};
}

inline PropertyList text() {
    return {{"FontName", "System"}, {"FontSize", 0},   {"FontUnit", 0},
            {"Bold", false},        {"Italic", false}, {"Underline", false}};
}

inline PropertyList label(const PropertyList& own) {
    return join(
        join(join(control(), text()),
             {{"Multiline", false}, {"Selectable", false}, {"DataField", QString()}, {"DataSource", QString()}}),
        own);
}

inline PropertyList canvas(const PropertyList& own) {
    return join(join(control(), {{"Transparent", true},
                                 {"DoubleBuffer", false},
                                 {"AllowFocus", false},
                                 {"AllowFocusRing", true},
                                 {"AllowTabs", false}}),
                own);
}

inline PropertyList popup(const PropertyList& own) {
    return join(join(join(control(), text()), {{"InitialValue", QString()},
                                               {"SelectedRowIndex", 0},
                                               {"Transparent", false},
                                               {"DataField", QString()},
                                               {"DataSource", QString()}}),
                own);
}

inline PropertyList button(const PropertyList& own) {
    return join(join(join(control(), text()),
                     {{"Default", false}, {"Cancel", false}, {"MacButtonStyle", 0}, {"Transparent", false}}),
                own);
}

inline PropertyList rectangle(const PropertyList& own) {
    return join(join(control(), {{"FillColor", kScaleRed},
                                 {"BorderThickness", 0},
                                 {"TopLeftColor", QColor(0, 0, 0)},
                                 {"BottomRightColor", QColor(0, 0, 0)},
                                 {"Transparent", false},
                                 {"Enabled", false},
                                 {"Visible", false}}),
                own);
}

inline PropertyList line(const PropertyList& own) {
    return join({{"Index", kNoIndex}, {"LineColor", kDividerGrey}, {"Transparent", false}, {"Enabled", true}}, own);
}

// The two template lists share everything but their height, row height, scroll bar and row dragging.
inline PropertyList listbox(const PropertyList& own) {
    return join(join(join(control(), text()), {{"ColumnCount", 0},
                                               {"ColumnWidths", QString()},
                                               {"InitialValue", QString()},
                                               {"HasHeader", false},
                                               {"HeadingIndex", -1},
                                               {"HasBorder", false},
                                               {"GridLinesHorizontalStyle", 1},
                                               {"GridLinesVerticalStyle", 1},
                                               {"HasHorizontalScrollbar", false},
                                               {"AllowAutoHideScrollbars", true},
                                               {"RowSelectionType", 0},
                                               {"RequiresSelection", false},
                                               {"DropIndicatorVisible", false},
                                               {"AllowResizableColumns", false},
                                               {"AllowExpandableRows", false},
                                               {"AllowFocusRing", false},
                                               {"Transparent", false},
                                               {"_ScrollOffset", 0},
                                               {"_ScrollWidth", -1},
                                               {"DataField", QString()},
                                               {"DataSource", QString()}}),
                own);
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
