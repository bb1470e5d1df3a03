#pragma once
// The columns of the main window's two template lists, read and written by position by the template list, the
// cut queue and the scale corrections. Both lists carry more values per row than they show.

// A template list row (ListboxTemplates): one template of the chosen vehicle.
namespace TemplateListColumn {
enum : int {
    Path = 0,        // the template's key on the server (hidden)
    Name = 1,        // a single blank; the description is painted there
    Length = 2,      // "###.0"
    Width = 3,       // "###.0"
    Preview = 4,     // the preview text (hidden)
    Cut = 5,         // the cut cell, its icon painted over the text
    Description = 6, // hidden
    ScaleX = 7,      // the stored width correction, empty when none (hidden)
    ScaleY = 8,      // the stored length correction, empty when none (hidden)
    Count = 9,
};
}

// A cut queue row (ListboxCutQ): one queued template. The list declares eleven columns; ScaleX, the twelfth
// value, is kept with the row beyond them. The scale cells lie the other way round than in a template row.
namespace CutListColumn {
enum : int {
    Path = 0,
    Name = 1, // a single blank; the description is painted there
    Length = 2,
    Width = 3,
    Preview = 4,
    Description = 6,
    Remove = 7,  // the remove icon
    Cut = 8,     // the cut icon
    CutFlag = 9, // "1" once the row has been cut, else "0"
    ScaleY = 10,
    ScaleX = 11,
    Count = 11, // declared columns
};
}
