#pragma once
// One row of a vehicle's template library: its identity and display size as the service lists them, its
// HP-GL template text and its vector preview.
#include <QString>
#include <memory>

class PicturePreview;

class LBdata {
public:
    QString Description;
    QString DispLength;
    QString DispWidth;
    QString Path;
    std::shared_ptr<PicturePreview> Pic2DPreview; // null until the row's plotter data arrived
    QString PLT;
};

using LBdataRef = std::shared_ptr<LBdata>;
