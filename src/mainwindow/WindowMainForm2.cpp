// The main window's form, controls 61 to 65: the captions of the year and model popups, the nest's film-length
// field with its caption (both shown only while nesting is on), and the vehicle chooser's heading.
#include "mainwindow/WindowMainForm.h"

using namespace WindowMainForm;

namespace {

// Describes five controls as a table of rows, which _CreateControls2 hands to FormBuilder to
// create in the window. The two vehicle captions come from vehicleCaption, which fixes their left
// edge and height, so just position, width, tab index and text are given here. The film-length
// field and its caption start hidden, and ShowNesting switches them together. They share left edge
// and width: the caption ends at 283 + 16 = 299, which leaves 7 above the field at 306.
const Form<WindowMain>& form2() {
    // Built once, on the first call, and kept until the program ends, so the reference returned
    // stays valid.
    static const Form<WindowMain> form = {
        vehicleCaption("LabelYear", 196, 40, 19, "Year"),
        vehicleCaption("LabelModelYrBodyStyle", 255, 45, 21, "Model"),
        // Its text "60" is in place before its handlers are bound.
        {.name = "FilmLengthTextField",
         .kind = "TextField",
         .left = 116,
         .top = 306,
         .width = 50,
         .height = 22,
         .properties = textField({{"TabIndex", 119},
                                  {"TabStop", true},
                                  {"Visible", false},
                                  {"Text", "60"},
                                  {"TextAlignment", 2},
                                  {"TextColor", QColor(0, 0, 0)},
                                  {"BackgroundColor", QColor(0xFF, 0xFF, 0xFF)},
                                  {"ReadOnly", true},
                                  {"Format", "###.0;\\z\\e\\r\\o"},
                                  {"Password", false},
                                  {"Hint", QString()}}),
         .events = {on("TextChange", &TextField::TextChange, &W::FilmLengthTextField_TextChange),
                    on("Open", &Control::Open, &W::FilmLengthTextField_Open)}},
        {.name = "FilmLengthLabel",
         .kind = "Label",
         .left = 116,
         .top = 283,
         .width = 50,
         .height = 16,
         .properties = label({{"TabIndex", 120},
                              {"TabStop", true},
                              {"Visible", false},
                              {"Text", "Length"},
                              {"TextAlignment", 2},
                              {"TextColor", QColor(0, 0, 0)},
                              {"Transparent", false}})},
        {.name = "LabelSelectVehicle",
         .kind = "Label",
         .left = 20,
         .top = 126,
         .width = 135,
         .height = 26,
         .properties = label({{"TabIndex", 10},
                              {"TabStop", false},
                              {"Visible", true},
                              {"Text", "Select Vehicle"},
                              {"FontName", "Tahoma"},
                              {"FontSize", 18},
                              {"Bold", true},
                              {"TextAlignment", 0},
                              {"TextColor", QColor(0, 0, 0)},
                              {"Transparent", true}})},
    };
    return form;
}

} // namespace

// The table holds member pointers rather than bound handlers, so the window is passed along as the
// object they are to be called on. The form's accessors, such as FilmLengthTextField, should not
// be used before their controls are built.
void WindowMain::_CreateControls2() {
    FormBuilder::build(*this, form2());
}
