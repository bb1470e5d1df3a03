#pragma once
// The stored scale corrections between their three places: the list Module1::ScaledPaths, table Scale (the
// master copy while the program runs) and the preferences member "Scaling", an object with one member per
// template path whose value is {"X": width correction, "Y": length correction}, both strings.
#include "platform/Json.h"

namespace Module1 {

// Rebuilds Module1::ScaledPaths from table Scale (rows whose Path is "Nil" are skipped, each path once). When the
// database cannot be opened or read, says so and leaves the list as it was.
void UPD_DB_ScalingInfo_Get();

// At start-up: the scales of the preferences' "Scaling" object replace the rows of table Scale and fill
// Module1::ScaledPaths. The list is emptied first; without a usable "Scaling" object nothing else changes. A
// member whose value is not an object is passed over; a missing or non-text "X" or "Y" reads as empty.
void UPD_DB_ScalingInfo_Compare(const Json& prefs);

// The value of "Scaling" for Module1::ScaledPaths, in list order.
Json UTL_Create_JSON_scalearray();

} // namespace Module1
