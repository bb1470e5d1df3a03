#include "nesting/windows/NestCutController.h"

#include "dialogs/Pictures.h"
#include "nesting/Nest.h"
#include "platform/Busy.h"

#include <QCoreApplication>

NestCutController::NestCutController(Nesting::NestCutPanel& panel)
    : NestCutController(panel, Nesting::Nest::instance()) {}

NestCutController::NestCutController(Nesting::NestCutPanel& panel, Nesting::Nest& nest) : panel_(panel), nest_(nest) {}

void NestCutController::clearNest() {
    nest_.clearAll();
}

Nesting::NestCutResult NestCutController::cutNest() {
    // The requests and the send wait with user input held back; a second click on Cut made meanwhile (an
    // impatient double click) would arrive once the cut is over and cut the nest again. Delivered here, while
    // the cut still runs, such a click finds it running and does nothing. Timers and closes still wait for the
    // program to be idle.
    return Nesting::CutNest(panel_, [] {
        Busy::Wait wait;
        QCoreApplication::processEvents();
    });
}

bool NestCutController::cutButtonRed() {
    return Nesting::CheckforOverlapped();
}

QImage NestCutController::cutButtonPicture() {
    return cutButtonRed() ? Pictures::Cut_Nest_Red() : Pictures::Cut_Nest_Green();
}
