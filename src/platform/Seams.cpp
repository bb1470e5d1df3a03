/*
 * Holds one process-wide set of overrides; reset swaps in an empty one.
 */
#include "platform/Seams.h"

namespace {
SeamSet g_seams;
}

SeamSet& Seams::active() {
    return g_seams;
}

void Seams::reset() {
    g_seams = SeamSet();
}

QDateTime Clock::now() {
    return g_seams.clock ? g_seams.clock() : QDateTime::currentDateTime();
}
