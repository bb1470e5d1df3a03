#include "dialogs/WindowAbout.h"

#include "data/App.h"
#include "dialogs/MainMenuBar.h"
#include "platform/widgets/OneWindow.h"

#include <QFileInfo>
#include <QLabel>

namespace {
OneWindow<WindowAbout> g_window;

QLabel* label(QWidget* parent, const QString& name, const QString& text, const QRect& geometry, int pointSize,
              Qt::Alignment align) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    l->setAlignment(align | Qt::AlignVCenter);
    if (pointSize > 0) {
        QFont f = l->font();
        f.setPointSize(pointSize);
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}
} // namespace

QString WindowAbout::VersionText(int stageCode, int major, int minor, int bug, int nonRelease) {
    QString stage;
    if (stageCode == 2)
        stage = QStringLiteral("Beta: ");
    else if (stageCode == 1)
        stage = QStringLiteral("Alpha: ");
    else if (stageCode == 0)
        stage = QStringLiteral("Development: ");
    return QStringLiteral(" ") + stage +
           QStringLiteral("Version: %1.%2.%3 (%4)").arg(major).arg(minor).arg(bug).arg(nonRelease);
}

WindowAbout::WindowAbout() {
    setObjectName(QStringLiteral("WindowAbout"));
    MainMenuBar::instance().installOn(this);
    setWindowTitle(QStringLiteral("About"));
    auto* content = new QWidget(this);
    setCentralWidget(content);
    content->setFixedSize(560, 236);
    version_ = label(
        content, QStringLiteral("LabelVersion"),
        VersionText(App::StageCode, App::MajorVersion, App::MinorVersion, App::BugVersion, App::NonReleaseVersion),
        QRect(357, 146, 183, 20), 0, Qt::AlignRight);
    QString name = QFileInfo(App::ExecutableFile()).fileName();
    name.replace(QStringLiteral(".debug"), QString());
    appName_ = label(content, QStringLiteral("LabelAppName"), name, QRect(20, 146, 282, 25), 18, Qt::AlignLeft);
    buildDate_ = label(content, QStringLiteral("LabelBuildDate"),
                       App::BuildDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).left(10),
                       QRect(357, 163, 183, 20), 0, Qt::AlignRight);
    setFixedSize(sizeHint());
}

void WindowAbout::mouseReleaseEvent(QMouseEvent*) {
    hide();
    close();
}

WindowAbout* WindowAbout::instance() {
    return g_window.instance([] { return new WindowAbout(); });
}

bool WindowAbout::exists() {
    return g_window.exists();
}
