#include "dialogs/SetupPlotter.h"

namespace Module1 {
void SetupPlotterMethod() {}
} // namespace Module1
