/*
 * Builds the property lists of form rows by plain concatenation, from the general to the
 * particular. Classes that show text go through withText, which stacks control(), text(), the
 * class's values and the row's own; canvas, rectangle and plain leave out the font entries, while
 * line and container start from short lists of their own. Nothing is merged here: a name given
 * twice stays in the list twice, and order alone decides which value comes last.
 */
#include "platform/widgets/FormDefaults.h"

#include <QColor>

namespace FormDefaults {

// Takes common by value, so appending leaves a list the caller still holds as it was, the static
// one of editable() included. Enabled true joined with Enabled false gives two entries, the row's
// last; an empty own returns common unchanged.
PropertyList join(PropertyList common, const PropertyList& own) {
    common.insert(common.end(), own.begin(), own.end());
    return common;
}

PropertyList control() {
    return {{"Index", kNoIndex}, {"AllowAutoDeactivate", true}, {"Tooltip", QString()}, {"Enabled", true}};
}

PropertyList text() {
    return {{"FontName", "System"}, {"FontSize", 0},   {"FontUnit", 0},
            {"Bold", false},        {"Italic", false}, {"Underline", false}};
}

namespace {

// The innermost join runs first, so shared stands before own. Swapped, a class default would undo
// what a row asks for.
PropertyList withText(const PropertyList& shared, const PropertyList& own) {
    return join(join(join(control(), text()), shared), own);
}

// What a text field and a text area share.
const PropertyList& editable() {
    // Built once, at the first call, and handed out by reference; it stays constant because text
    // fields and text areas both start from it.
    static const PropertyList values = {
        {"Transparent", false},        {"HasBorder", true},      {"AllowFocusRing", true},
        {"AllowSpellChecking", false}, {"AllowTabs", false},     {"MaximumCharactersAllowed", 0},
        {"ValidationMask", QString()}, {"DataField", QString()}, {"DataSource", QString()}};
    return values;
}

} // namespace

PropertyList label(const PropertyList& own) {
    return withText({{"Multiline", false}, {"Selectable", false}, {"DataField", QString()}, {"DataSource", QString()}},
                    own);
}

PropertyList canvas(const PropertyList& own) {
    return join(join(control(), {{"Transparent", true},
                                 {"DoubleBuffer", false},
                                 {"AllowFocus", false},
                                 {"AllowFocusRing", true},
                                 {"AllowTabs", false}}),
                own);
}

PropertyList popup(const PropertyList& own) {
    return withText({{"InitialValue", QString()},
                     {"SelectedRowIndex", 0},
                     {"Transparent", false},
                     {"DataField", QString()},
                     {"DataSource", QString()}},
                    own);
}

PropertyList button(const PropertyList& own) {
    return withText({{"Default", false}, {"Cancel", false}, {"MacButtonStyle", 0}, {"Transparent", false}}, own);
}

PropertyList rectangle(const PropertyList& own) {
    return join(join(control(), {{"BorderThickness", 0},
                                 {"TopLeftColor", QColor(0, 0, 0)},
                                 {"BottomRightColor", QColor(0, 0, 0)},
                                 {"Transparent", false}}),
                own);
}

// Does not start from control(), so a line gets neither AllowAutoDeactivate nor Tooltip unless its
// row names them.
PropertyList line(const PropertyList& own) {
    return join({{"Index", kNoIndex}, {"Transparent", false}, {"Enabled", true}}, own);
}

// In Listbox a HeadingIndex of -1 makes Sort return at once, and grid styles of 1 draw no lines,
// since only values above 1 do.
PropertyList listbox(const PropertyList& own) {
    return withText({{"ColumnCount", 0},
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
                     {"DataSource", QString()}},
                    own);
}

PropertyList textField(const PropertyList& own) {
    return withText(editable(), own);
}

PropertyList textArea(const PropertyList& own) {
    return withText(editable(), own);
}

PropertyList plain(const PropertyList& own) {
    return join(control(), own);
}

// Names Visible itself, which control() leaves out.
PropertyList container(const PropertyList& own) {
    return join({{"Transparent", true},
                 {"EraseBackground", true},
                 {"HasBackgroundColor", false},
                 {"AllowTabs", true},
                 {"AllowFocus", false},
                 {"AllowFocusRing", false},
                 {"Enabled", true},
                 {"Visible", true}},
                own);
}

} // namespace FormDefaults
