#include "nesting/windows/NestCutController.h"

#include "data/Module1.h"
#include "dialogs/Pictures.h"
#include "nesting/Nest.h"
#include "platform/Busy.h"

#include <QCoreApplication>

NestCutController::NestCutController(NestCutHost& host) : NestCutController(host, Nesting::Nest::instance()) {}

NestCutController::NestCutController(NestCutHost& host, Nesting::Nest& nest) : host_(host), nest_(nest) {}

void NestCutController::clearNest() {
    nest_.clear();
    host_.resetScrollBars();
    nest_.setZoom(1);
    host_.setFilmLengthText(QStringLiteral("60"));
    nest_.checkLength(60.0 * Nesting::Nest::kUnitsPerInch);
    Module1::BottomBannerText.clear();
    host_.repaintFooterBanner();
    host_.refreshMainWindow();
    host_.repaintNestCanvas();
}

Nesting::NestCutResult NestCutController::cutNest() {
    // The requests and the send wait with user input held back; a second click on Cut made meanwhile (an
    // impatient double click) would arrive once the cut is over and cut the nest again. Delivered here, while
    // the cut still runs, such a click finds it running and does nothing. Timers and closes still wait for the
    // program to be idle.
    return Nesting::CutNest(host_, [] {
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
