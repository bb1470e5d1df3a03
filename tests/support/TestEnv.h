#pragma once
#include <QString>

class QWidget;

namespace TestEnv {
// The running test's own temporary folder; HOME and the XDG folders point inside it.
QString tempDir();
// The source tree (for sample data).
QString sourceDir();
// Renders a widget offscreen into a PNG under build/screenshots (or the given path); returns the path.
QString renderToPng(QWidget* widget, const QString& name);
} // namespace TestEnv
