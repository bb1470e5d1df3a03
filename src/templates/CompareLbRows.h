#pragma once
// The one order of both template lists: descriptions that contain "Kit" first, then descriptions that begin
// with a number (ordered by that number, 2 before 10), then the rest, each group in text order ignoring case.
#include <QString>

namespace Module1 {

// -1 when the row described a comes first, 1 when b comes first, 0 when they tie. Writes one debug-log line.
// A total order on any texts (antisymmetric and transitive), so a sort through it always ends.
int CompareLbRows(const QString& a, const QString& b);

} // namespace Module1
