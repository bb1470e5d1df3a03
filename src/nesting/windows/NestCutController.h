#pragma once
// What the nesting panel's Clear and Cut buttons do, without the panel: WindowNest binds its two icon buttons'
// MouseUp handlers to clearNest() and cutNest() and paints the Cut button with cutButtonPicture(). Everything
// the buttons touch outside the nest goes through NestCutHost, which the panel implements over its controls
// and the main window's; messages and questions go through the UI seam.
#include "nesting/NestCut.h"

#include <QImage>

namespace Nesting {
class Nest;
}

// The windows around the buttons, as the buttons need them.
class NestCutHost : public Nesting::NestCutPanel {
public:
    // The main window's film-length field gets a text (its change handler sets the nest's film length).
    virtual void setFilmLengthText(const QString& text) = 0;
    // The nest's scroll bars back to 0, horizontal first, then vertical; their change handlers bring the
    // scroll offsets back; both repainted.
    virtual void resetScrollBars() = 0;
    // Repaints the main window's footer banner (Module1::BottomBannerText).
    virtual void repaintFooterBanner() = 0;
    // Refreshes the whole main window.
    virtual void refreshMainWindow() = 0;
    // Repaints the nest canvas.
    virtual void repaintNestCanvas() = 0;
};

class NestCutController {
public:
    explicit NestCutController(NestCutHost& host);
    NestCutController(NestCutHost& host, Nesting::Nest& nest);

    // The Clear button: the nest emptied (edit mode ended too), scroll bars 0, zoom 1, film length 60 inches,
    // footer banner empty, the windows repainted. No question asked.
    void clearNest();
    // The Cut button: the nest cut (Nesting::CutNest). A click while a cut runs does nothing, and neither do
    // the clicks that the cut's waits held back: they are delivered while the cut still counts as running.
    Nesting::NestCutResult cutNest();

    // The Cut button's colour: red while a placed template is marked as overlapping, green otherwise.
    static bool cutButtonRed();
    // "Cut_Nest_Red" or "Cut_Nest_Green" by that colour, to be drawn scaled into the button's 30 x 30 square.
    static QImage cutButtonPicture();

private:
    NestCutHost& host_;
    Nesting::Nest& nest_;
};
