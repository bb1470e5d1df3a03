#pragma once
// The stored scale corrections between their three places: the list Module1::ScaledPaths, table Scale (the
// master copy while the program runs) and the preferences member "Scaling", an object with one member per
// template path whose value is {"X": width correction, "Y": length correction}, both strings.
#include "platform/Json.h"

namespace Module1 {

// Rebuilds Module1::ScaledPaths from table Scale (rows whose Path is "Nil" are skipped, each path once). When the
// database cannot be opened or read, says so and leaves the list as it was. When the start-up copy could not
// reach the table, the list is first written into it (and kept as it is while that still fails).
void UPD_DB_ScalingInfo_Get();

// At start-up: the scales of the preferences' "Scaling" object replace the rows of table Scale and fill
// Module1::ScaledPaths: when the two differ, the preferences win (they are written after every change of the
// table, in one step, and they outlive a database made anew). The list is emptied first; without a usable
// "Scaling" object nothing else changes. A member whose value is not an object is passed over; a missing or
// non-text "X" or "Y" reads as empty. When the table cannot be written, the list still takes the scales, so
// no preferences write of this run loses them, and the next reload brings the table in line.
void UPD_DB_ScalingInfo_Compare(const Json& prefs);

// The value of "Scaling" for Module1::ScaledPaths, in list order.
Json UTL_Create_JSON_scalearray();

} // namespace Module1
