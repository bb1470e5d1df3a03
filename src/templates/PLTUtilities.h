#pragma once
// Reading HP-GL into templates (module PLTUtilities). The nest's own properties and checks build on it in
// nesting/NestState.h; the template library is in templates/TemplateLibrary.h. Main thread only.
#include "geometry/RefArray.h"
#include "geometry/Template.h"

#include <QString>
#include <memory>

class TemplateGroup;

namespace PLTUtilities {

// The shared group without templates: made when the nesting panel opens, the reader's answer for text without
// strokes and the nesting canvas's idle moving group. Nobody changes it.
inline std::shared_ptr<TemplateGroup> EmptyTemplateGroup;

// Reads HP-GL template text (or a nest job, or HP-GL as other programs write it) into templates: every "PU"
// begins a stroke, which runs from where the pen goes down through every pair of the PD and PA moves that
// follow; the text before the first "PU" is a header and gives no points; strokes of fewer than three points
// are dropped; coordinates are truncated toward zero. Relative moves, arcs, curves, labels and coordinates
// under user scaling or rotation are not read: a cut in progress ends at them. With combine, templates lying wholly
// inside another are merged into it. Text without any stroke gives EmptyTemplateGroup. Outside input: any text reads
// without error.
std::shared_ptr<TemplateGroup> ReadPLTData(const QString& data, bool combine);

} // namespace PLTUtilities
