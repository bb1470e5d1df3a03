#pragma once
// What the nesting panel's Clear and Cut buttons do, without the panel: WindowNest binds its two icon buttons'
// MouseUp handlers to clearNest() and cutNest() and paints the Cut button with cutButtonPicture(). What the cut
// reads of the windows comes through Nesting::NestCutPanel, which the panel implements; what clearing does to
// them, through the nest's own view (Nesting::NestView); messages and questions go through the UI seam.
#include "nesting/NestCut.h"

#include <QImage>

namespace Nesting {
class Nest;
}

class NestCutController {
public:
    explicit NestCutController(Nesting::NestCutPanel& panel);
    NestCutController(Nesting::NestCutPanel& panel, Nesting::Nest& nest);

    // The Clear button: Nest::clearAll (the nest emptied, edit mode ended too, scroll bars 0, zoom 1, film
    // length 60 inches, footer banner empty, the windows repainted). No question asked.
    void clearNest();
    // The Cut button: the nest cut (Nesting::CutNest). A click while a cut runs does nothing, and neither do
    // the clicks that the cut's waits held back: they are delivered while the cut still counts as running.
    Nesting::NestCutResult cutNest();

    // The Cut button's colour: red while a placed template is marked as overlapping, green otherwise.
    static bool cutButtonRed();
    // "Cut_Nest_Red" or "Cut_Nest_Green" by that colour, to be drawn scaled into the button's 30 x 30 square.
    static QImage cutButtonPicture();

private:
    Nesting::NestCutPanel& panel_;
    Nesting::Nest& nest_;
};
