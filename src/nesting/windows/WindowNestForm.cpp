// The nesting panel's form: its eighteen controls in creation order (which is also their TabIndex order), with
// their places, locks, stored values and the 28 handlers, bound in the order the panel declares them. Places are
// for the panel at its form size of 1330 x 700; the main window embeds it at its nest page's size.
//
// The frame first (the two scroll bars and the rulers around the canvas), then the library list, the hidden zoom
// pair and the film width, then the canvas, the buttons, the filter field and the list's headings.
#include "nesting/windows/WindowNest.h"

#include "platform/widgets/FormBuilder.h"
#include "platform/widgets/FormDefaults.h"

#include <QColor>

namespace {

using W = WindowNest;
using Row = FormRow<WindowNest>;
using FormDefaults::canvas;
using FormDefaults::join;

const QColor kCaptionGrey(34, 34, 34);

// What every control of this form stores besides the kit's values of its class: it stands on the panel itself.
PropertyList onPanel(const PropertyList& own) {
    return join({{"InitialParent", QString()}, {"TabPanelIndex", 0}}, own);
}

// A scroll bar: hidden and disabled until the canvas finds the nest does not fit, range 0 to 100.
PropertyList scrollBar(int tabIndex, int pageStep, bool allowFocus) {
    return FormDefaults::plain(onPanel({{"Enabled", false},
                                        {"Visible", false},
                                        {"TabIndex", tabIndex},
                                        {"TabStop", true},
                                        {"Transparent", false},
                                        {"AllowFocus", allowFocus},
                                        {"AllowLiveScrolling", true},
                                        {"MinimumValue", 0},
                                        {"MaximumValue", 100},
                                        {"Value", 0},
                                        {"LineStep", 1},
                                        {"PageStep", pageStep}}));
}

// The bookkeeping a canvas of the nest carries, each at its start value.
PropertyList canvasbaseValues() {
    return {{"ctrlkey", false}, {"FocusDrawn", false}, {"mHorizontalScrollBarLast", 0},
            {"mOldX", 0},       {"mOldY", 0},          {"mVerticalScrollBarLast", 0}};
}

// A ruler: a transparent canvas that takes no focus.
PropertyList ruler(int tabIndex, bool visible) {
    return canvas(onPanel(join({{"Visible", visible},
                                {"TabIndex", tabIndex},
                                {"TabStop", true},
                                {"AllowFocus", false},
                                {"AllowFocusRing", false}},
                               canvasbaseValues())));
}

// A caption of the panel.
PropertyList caption(const char* text, int tabIndex, int alignment, const QColor& colour, bool transparent) {
    return FormDefaults::label(onPanel({{"Visible", true},
                                        {"TabIndex", tabIndex},
                                        {"TabStop", true},
                                        {"Text", text},
                                        {"TextAlignment", alignment},
                                        {"TextColor", colour},
                                        {"Transparent", transparent}}));
}

// A text field (the text fields store no parent of their own).
PropertyList field(const char* text, int tabIndex, int alignment, bool visible) {
    return FormDefaults::textField({{"Visible", visible},
                                    {"TabIndex", tabIndex},
                                    {"TabStop", true},
                                    {"TabPanelIndex", 0},
                                    {"Text", text},
                                    {"TextAlignment", alignment},
                                    {"TextColor", QColor(0, 0, 0)},
                                    {"BackgroundColor", QColor(0xFF, 0xFF, 0xFF)},
                                    {"Password", false},
                                    {"ReadOnly", false},
                                    {"Format", QString()},
                                    {"Hint", QString()}});
}

// An icon button: a 30 x 30 canvas answering the mouse only.
PropertyList iconButton(int tabIndex) {
    return canvas(onPanel({{"Visible", true}, {"TabIndex", tabIndex}, {"TabStop", true}}));
}

const Form<WindowNest>& form() {
    static const Form<WindowNest> rows = {
        // --- The frame: scroll bars and rulers around the canvas ---
        {.name = "VerticalScrollBar",
         .kind = "ScrollBar",
         .left = 1314,
         .top = 20,
         .width = 15,
         .height = 662,
         .locks = Lock::Top | Lock::Right | Lock::Bottom,
         .properties = scrollBar(0, 10, true),
         .events = {on("ValueChanged", &ScrollBar::ValueChanged, &W::VerticalScrollBar_ValueChanged),
                    on("MouseWheel", &ScrollBar::MouseWheel, &W::VerticalScrollBar_MouseWheel)}},
        // Nothing shows the length ruler; its handlers are bound all the same.
        {.name = "CanvasRulerLength",
         .kind = "Canvasbase",
         .left = 410,
         .top = 0,
         .width = 920,
         .height = 20,
         .locks = Lock::Left | Lock::Top | Lock::Right,
         .properties = ruler(1, false),
         .events = {on("Paint", &Canvas::Paint, &W::CanvasRulerLength_Paint),
                    on("MouseDown", &Canvas::MouseDown, &W::CanvasRulerLength_MouseDown)}},
        // 1360 high, far past the panel's bottom edge: the film's width at larger zooms still has marks.
        {.name = "CanvasRulerWidth",
         .kind = "Canvasbase",
         .left = 390,
         .top = 20,
         .width = 20,
         .height = 1360,
         .locks = Lock::Left | Lock::Top,
         .properties = ruler(2, true),
         .events = {on("Paint", &Canvas::Paint, &W::CanvasRulerWidth_Paint),
                    on("MouseDrag", &Canvas::MouseDrag, &W::CanvasRulerWidth_MouseDrag),
                    on("MouseWheel", &Canvas::MouseWheel, &W::CanvasRulerWidth_MouseWheel),
                    on("MouseDown", &Canvas::MouseDown, &W::CanvasRulerWidth_MouseDown)}},
        {.name = "HorizontalScrollBar",
         .kind = "ScrollBar",
         .left = 411,
         .top = 684,
         .width = 905,
         .height = 15,
         .locks = Lock::Left | Lock::Right | Lock::Bottom,
         .properties = scrollBar(3, 20, false),
         .events = {on("ValueChanged", &ScrollBar::ValueChanged, &W::HorizontalScrollBar_ValueChanged)}},

        // --- The library list, the hidden zoom pair and the film width ---
        // No columns or rows: filling the list sets them.
        {.name = "NestListboxTemplates",
         .kind = "Listbox",
         .left = 20,
         .top = 392,
         .width = 358,
         .height = 300,
         .locks = Lock::Left | Lock::Top | Lock::Bottom,
         .properties = FormDefaults::listbox(onPanel({{"Visible", true},
                                                      {"TabIndex", 17},
                                                      {"TabStop", false},
                                                      {"DefaultRowHeight", 65},
                                                      {"AllowRowDragging", true},
                                                      {"AllowRowReordering", false},
                                                      {"HasHorizontalScrollbar", true},
                                                      {"HasVerticalScrollbar", false}})),
         .events = {on("CellBackgroundPaint", &Listbox::CellBackgroundPaint,
                       &W::NestListboxTemplates_CellBackgroundPaint),
                    on("CellClick", &Listbox::CellClick, &W::NestListboxTemplates_CellClick),
                    on("CellTextPaint", &Listbox::CellTextPaint, &W::NestListboxTemplates_CellTextPaint),
                    on("DoubleClick", &Listbox::DoubleClick, &W::NestListboxTemplates_DoubleClick),
                    on("DragRow", &Listbox::DragRow, &W::NestListboxTemplates_DragRow),
                    on("Change", &Listbox::Change, &W::NestListboxTemplates_Change),
                    on("CompareRows", &Listbox::CompareRows, &W::NestListboxTemplates_CompareRows),
                    on("Open", &Control::Open, &W::NestListboxTemplates_Open)}},
        {.name = "NestLabelTemplateName",
         .kind = "Label",
         .left = 30,
         .top = 365,
         .width = 91,
         .height = 21,
         .properties = caption("Template name", 18, 0, kCaptionGrey, true)},
        // The zoom pair mirror each other; nothing shows them.
        {.name = "ZoomSlider",
         .kind = "Slider",
         .left = 30,
         .top = 290,
         .width = 103,
         .height = 25,
         .properties = FormDefaults::plain(onPanel({{"Visible", false},
                                                    {"TabIndex", 21},
                                                    {"TabStop", true},
                                                    {"Transparent", false},
                                                    {"MinimumValue", 1},
                                                    {"MaximumValue", 10},
                                                    {"Value", 1},
                                                    {"LineStep", 1},
                                                    {"PageStep", 2},
                                                    {"TickMarkStyle", 2},
                                                    {"AllowLiveScrolling", true}})),
         .events = {on("ValueChanged", &Slider::ValueChanged, &W::ZoomSlider_ValueChanged)}},
        {.name = "TextFieldZoom",
         .kind = "TextField",
         .left = 65,
         .top = 282,
         .width = 23,
         .height = 20,
         .properties = field("1", 23, 0, false),
         .events = {on("TextChange", &TextField::TextChange, &W::TextFieldZoom_TextChange)}},
        // The film roll's width in inches; its text is in place before its handlers are bound.
        {.name = "TextFieldWidth",
         .kind = "TextField",
         .left = 186,
         .top = 306,
         .width = 50,
         .height = 22,
         .properties = field("60", 24, 2, true),
         .events = {on("TextChange", &TextField::TextChange, &W::TextFieldWidth_TextChange),
                    on("Open", &Control::Open, &W::TextFieldWidth_Open)}},
        {.name = "NestLabelFilmWidth",
         .kind = "Label",
         .left = 186,
         .top = 283,
         .width = 50,
         .height = 16,
         .properties = caption("Width", 25, 2, QColor(0, 0, 0), false)},

        // --- The canvas, the buttons, the filter and the list's headings ---
        // Its class handles its own events.
        {.name = "CanvasNest",
         .kind = "DragCanvas",
         .left = 410,
         .top = 20,
         .width = 905,
         .height = 665,
         .locks = Lock::All,
         .properties = canvas(onPanel(join({{"Visible", true},
                                            {"TabIndex", 28},
                                            {"TabStop", true},
                                            {"AllowFocus", true},
                                            {"AllowFocusRing", false},
                                            {"Editing", false},
                                            {"mLastX", 0},
                                            {"mLastY", 0},
                                            {"oX", 0},
                                            {"oY", 0},
                                            {"Selected", false}},
                                           canvasbaseValues())))},
        {.name = "CanvasCutNest",
         .kind = "Canvas",
         .left = 336,
         .top = 298,
         .width = 30,
         .height = 30,
         .properties = iconButton(34),
         .events = {on("Paint", &Canvas::Paint, &W::CanvasCutNest_Paint),
                    on("MouseDown", &Canvas::MouseDown, &W::CanvasCutNest_MouseDown),
                    on("MouseUp", &Canvas::MouseUp, &W::CanvasCutNest_MouseUp)}},
        {.name = "CanvasClearCanvas",
         .kind = "Canvas",
         .left = 296,
         .top = 298,
         .width = 30,
         .height = 30,
         .properties = iconButton(35),
         .events = {on("Paint", &Canvas::Paint, &W::CanvasClearCanvas_Paint),
                    on("MouseDown", &Canvas::MouseDown, &W::CanvasClearCanvas_MouseDown),
                    on("MouseUp", &Canvas::MouseUp, &W::CanvasClearCanvas_MouseUp)}},
        // Its empty text is in place before its handler is bound: building lists nothing.
        {.name = "TextFieldFind",
         .kind = "TextField",
         .left = 186,
         .top = 337,
         .width = 183,
         .height = 22,
         .properties = field("", 37, 0, true),
         .events = {on("TextChange", &TextField::TextChange, &W::TextFieldFind_TextChange)}},
        {.name = "NestLabelLength",
         .kind = "Label",
         .left = 208,
         .top = 365,
         .width = 45,
         .height = 20,
         .properties = caption("Length", 38, 2, QColor(0, 0, 0), false)},
        {.name = "NestLabelPreview",
         .kind = "Label",
         .left = 308,
         .top = 365,
         .width = 70,
         .height = 21,
         .properties = caption("Preview", 39, 2, kCaptionGrey, true)},
        {.name = "NestLabelWidth",
         .kind = "Label",
         .left = 265,
         .top = 365,
         .width = 40,
         .height = 20,
         .properties = caption("Width", 40, 2, QColor(0, 0, 0), false)},
        {.name = "NestLabelFilter",
         .kind = "Label",
         .left = 145,
         .top = 339,
         .width = 40,
         .height = 20,
         .properties = caption("Filter", 41, 0, QColor(0, 0, 0), false)},
    };
    return rows;
}

} // namespace

void WindowNest::_CreateControls0() {
    FormBuilder::build(*this, form());
}
