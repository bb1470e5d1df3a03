#pragma once
// What every control of a class carries in the program's forms besides its own values: one set for every form,
// so a form's row names only what sets that control apart. A builder gives the shared values first and the row's
// own after them; a later value of a name replaces the earlier, so a row may also change a shared one.
//
//   .properties = FormDefaults::button({{"TabIndex", 2}, {"TabStop", true}, {"Caption", "Close"}})
#include "platform/widgets/Properties.h"

namespace FormDefaults {

// The shared values, then own.
PropertyList join(PropertyList common, const PropertyList& own);

// The framework's mark for a control outside any control set.
inline constexpr int kNoIndex = -2147483647 - 1;

// What every drawn control carries. Neither Visible nor TabStop: a control that names neither keeps Qt's own.
PropertyList control();
// The face of a control that shows text: the desktop's own, plain.
PropertyList text();

PropertyList label(const PropertyList& own);
PropertyList canvas(const PropertyList& own);
PropertyList popup(const PropertyList& own);
PropertyList button(const PropertyList& own);
// A filled box without a border.
PropertyList rectangle(const PropertyList& own);
PropertyList line(const PropertyList& own);
PropertyList listbox(const PropertyList& own);
PropertyList textField(const PropertyList& own);
PropertyList textArea(const PropertyList& own);
// A control that shows no text of its own (a page panel, a progress bar, an HTML viewer).
PropertyList plain(const PropertyList& own);

// A container control hosted as a dialog: no background of its own, focus passed on to its controls.
PropertyList container(const PropertyList& own);

} // namespace FormDefaults
