#pragma once
// The canvas class of the nesting panel's drawing surfaces: the two rulers and, through DragCanvas, the nest
// canvas. A plain canvas with the scroll and mouse bookkeeping the panel keeps on each of them; it handles no
// event of its own. Forms name the class "Canvasbase" and may set the six stored values by name; "ctrlkey" and
// "FocusDrawn" are accepted and ignored, as nothing reads them.
#include "platform/widgets/Canvas.h"

class Canvasbase : public Canvas {
    Q_OBJECT
public:
    explicit Canvasbase(QWidget* parent = nullptr);

    static const ControlProperties& classProperties();
    const ControlProperties& properties() const override { return classProperties(); }

    // The value of the panel's horizontal / vertical scroll bar at this canvas's last scroll (canvas pixels).
    qint64 mHorizontalScrollBarLast = 0;
    // Where the last press on a ruler was, in its own pixels.
    qint64 mOldX = 0;
    qint64 mOldY = 0;
    qint64 mVerticalScrollBarLast = 0;
};
