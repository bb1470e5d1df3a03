#pragma once
#include <QString>

// One template's stored length and width correction, keyed by the template's path at the service.
struct Scale {
    QString Path;
    double X = 0;
    double Y = 0;
};
