#pragma once
#include <QString>

class QWidget;

namespace TestEnv {
// The running test's own temporary folder; HOME and the XDG folders point inside it.
QString tempDir();
// The source tree (for sample data).
QString sourceDir();
// Where a test's picture named name goes: build/screenshots/<name>.png (the folder is made).
QString screenshotPath(const QString& name);
// Writes an executable shell script (body follows "#!/bin/sh") into the test's folder; returns its path.
QString writeScript(const QString& name, const QString& body);
// Renders a widget offscreen into a PNG under build/screenshots (or the given path); returns the path.
QString renderToPng(QWidget* widget, const QString& name);
} // namespace TestEnv
