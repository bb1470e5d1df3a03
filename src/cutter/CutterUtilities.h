#pragma once
// Module state of the cutter subsystem (current cutter, job text, rules, last status).
namespace CutterUtilities {

// While true the cutter model table is built from the local table "Cutter" instead of the server's
// "cuttersettings_v2.json".
inline bool localsettings = false;

} // namespace CutterUtilities
