// The values every form's controls share: each class takes its own set, and a row's own value comes after them.
#include "platform/widgets/FormBuilder.h"
#include "platform/widgets/FormDefaults.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/Listbox.h"

#include <gtest/gtest.h>

namespace {

class Host : public Window {
public:
    explicit Host(const Form<Host>& form) {
        ApplyProperties({{"Width", 400}, {"Height", 300}});
        FormBuilder::build(*this, form);
    }
};

FormRow<Host> row(const char* name, const char* kind, PropertyList properties) {
    return {.name = name, .kind = kind, .left = 10, .top = 10, .width = 100, .height = 40, .properties = properties};
}

} // namespace

TEST(FormDefaults, EveryClassTakesItsSharedValuesAndARowsOwnValueWins) {
    using namespace FormDefaults;
    // The form is checked whole before a control is made: a shared name a class does not know fails the build.
    const Form<Host> form = {
        row("LabelCaption", "Label", label({{"Text", "Length"}, {"Multiline", true}})),
        row("CanvasIcon", "Canvas", canvas({{"Transparent", false}})),
        row("PopupMenuMake", "PopupMenu", popup({{"InitialValue", "Ford\rHonda"}, {"SelectedRowIndex", 1}})),
        row("PushButtonClose", "PushButton", button({{"Caption", "Close"}, {"Cancel", true}})),
        row("RectangleMark", "Rectangle", rectangle({{"FillColor", QColor(206, 26, 32)}})),
        row("LineDivider", "Line", line({{"X1", 0.0}, {"Y1", 0.0}, {"X2", 100.0}, {"Y2", 0.0}})),
        row("ListboxDevices", "Listbox", listbox({{"ColumnCount", 2}, {"HasBorder", true}})),
        row("TextFieldLength", "TextField", textField({{"Text", "60"}, {"HasBorder", false}})),
        row("TextAreaText", "TextArea", textArea({{"ReadOnly", true}})),
        row("ProgressBarSend", "ProgressBar", plain({{"MaximumValue", 100}})),
        row("HTMLViewerNotes", "HTMLViewer", plain({{"Renderer", 1}})),
        row("PagePanelModes", "PagePanel", plain({{"PanelCount", 2}})),
    };
    Host host(form);

    const auto& caption = host.ControlNamed<Label>("LabelCaption");
    EXPECT_TRUE(caption.wordWrap());
    EXPECT_EQ(caption.StoredProperty("FontName").toString(), "System");

    const auto& close = host.ControlNamed<PushButton>("PushButtonClose");
    EXPECT_TRUE(close.StoredProperty("Cancel").toBool());
    EXPECT_FALSE(close.StoredProperty("Default").toBool());

    const auto& make = host.ControlNamed<PopupMenu>("PopupMenuMake");
    EXPECT_EQ(make.SelectedRowValue(), "Honda");

    const auto& devices = host.ControlNamed<Listbox>("ListboxDevices");
    EXPECT_EQ(devices.frameShape(), QFrame::StyledPanel);
    EXPECT_FALSE(devices.showGrid());

    EXPECT_FALSE(host.ControlNamed<TextField>("TextFieldLength").hasFrame());
    EXPECT_EQ(host.ControlNamed<TextField>("TextFieldLength").StoredProperty("Index").toInt(), kNoIndex);
}

TEST(FormDefaults, AControlThatNamesNoTabStopKeepsQtsFocusPolicy) {
    // Labels, buttons and lists of a form that says nothing about the tab order stay as Qt makes them.
    const Form<Host> form = {row("ListboxDevices", "Listbox", FormDefaults::listbox({}))};
    Host host(form);
    Listbox fresh;
    EXPECT_EQ(host.ControlNamed<Listbox>("ListboxDevices").focusPolicy(), fresh.focusPolicy());
}
