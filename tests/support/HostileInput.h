#pragma once
// Inputs found by fuzzing the program's readers, small enough to keep in tests.
#include <QByteArray>

namespace HostileInput {

// An array holding an object whose first member is nested `levels` deep, then an ordinary "Path" member
// (at 100,000 levels, 200 KB: enough to overflow a recursive parser's stack).
inline QByteArray deepJson(int levels = 100000) {
    return "[{\"z\":" + QByteArray(levels, '[') + QByteArray(levels, ']') + ",\"Path\":\"a\"}]";
}

} // namespace HostileInput
