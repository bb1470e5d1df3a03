#pragma once
// The About window: the program's name, its release stage and version, and its build date. One instance,
// created on first use; a click closes it.
#include <QMainWindow>

class QLabel;

class WindowAbout : public QMainWindow {
    Q_OBJECT
public:
    static WindowAbout* instance();
    static bool exists();

    // " " + stage word + "Version: " + major.minor.bug + " (" + non-release + ")".
    static QString VersionText(int stageCode, int major, int minor, int bug, int nonRelease);

    QLabel* LabelVersion() const { return version_; }
    QLabel* LabelAppName() const { return appName_; }
    QLabel* LabelBuildDate() const { return buildDate_; }

protected:
    void mousePressEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    WindowAbout();
    QLabel* version_ = nullptr;
    QLabel* appName_ = nullptr;
    QLabel* buildDate_ = nullptr;
};
