#include "mainwindow/WindowMain.h"

#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "dialogs/MainMenuBar.h"
#include "platform/widgets/OneWindow.h"
#include "prefs/Preferences.h"

#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {
OneWindow<WindowMain> g_window;

class BannerCanvas : public QWidget {
public:
    explicit BannerCanvas(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("CanvasBanner"));
        setMinimumHeight(26);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::black);
        p.drawText(rect().adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, WindowMain::BannerText());
    }
};
} // namespace

QString WindowMain::BannerText() {
    const std::shared_ptr<Cutter> cutter = CutterUtilities::mycutter;
    return QStringLiteral("Plotter Selected: ") + (cutter ? cutter->DeviceName : QString());
}

WindowMain::WindowMain() {
    setObjectName(QStringLiteral("WindowMain"));
    MainMenuBar::instance().installOn(this);
    setWindowTitle(QString());
    setMinimumSize(1330, 600);
    setMaximumSize(2000, 1200);
    resize(1330, 700);
    auto* central = new QWidget(this);
    central->setAutoFillBackground(true);
    QPalette pal = central->palette();
    pal.setColor(QPalette::Window, Qt::white);
    central->setPalette(pal);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    banner_ = new BannerCanvas(central);
    layout->addWidget(banner_);
    filmLength_ = new QLineEdit(QStringLiteral("60"), central);
    filmLength_->setObjectName(QStringLiteral("FilmLengthTextField"));
    filmLength_->setVisible(false);
    layout->addStretch(1);
    setCentralWidget(central);
}

WindowMain::~WindowMain() = default;

void WindowMain::Event_Open() {
    Module1::UTL_ReadPrefs();
}

WindowMain* WindowMain::instance() {
    return g_window.instance([] { return new WindowMain(); },
                             [](WindowMain& w) {
                                 w.Event_Open();
                                 w.show();
                             });
}

bool WindowMain::exists() {
    return g_window.exists();
}
