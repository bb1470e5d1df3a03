// The toolbar icons (Update, Calibrate, Nest, Cut List), the top, logo and footer banners, and the daily timer.
#include "mainwindow/WindowMain.h"

#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "data/Module1.h"
#include "dialogs/Pictures.h"
#include "dialogs/WindowCalibration.h"
#include "nesting/Nest.h"
#include "platform/Seams.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "prefs/Preferences.h"
#include "refresh/Refresh.h"
#include "service/HTTP.h"
#include "updater/AppUpdate.h"
#include "updater/UpdateChecker.h"
#include "mainwindow/WindowMainDrawing.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

using namespace WindowMainDrawing;

namespace {

// The banners' blue, top and bottom of the strip alike.
const QColor kBannerBlue(0, 111, 188);

// The font a banner text is measured in before it is placed: the drawing default, "System" at 12 points. The
// text is drawn larger and bold; the factor k of each banner leaves room for that. (The desktop's own default
// font differs from system to system and would move the text past the banner's right edge on some.)
QFont measuringFont() {
    return fontFor(QStringLiteral("System"), 12, QApplication::font());
}

// A blue strip with a text in white that keeps to the right edge, placed by the text's width times k.
void paintBanner(Canvas& c, Graphics& g, const QString& text, double k) {
    const int w = g.Width();
    const int h = g.Height();
    // The strip's top and bottom are one blue: a fill, not a gradient drawn line by line.
    g->fillRect(QRect(0, 0, w, h), kBannerBlue);
    const int measured = QFontMetrics(measuringFont()).horizontalAdvance(text);
    const int x = static_cast<int>(c.Width() - k * measured); // towards zero; a long text starts left of the strip
    QFont font = fontFor(QStringLiteral("System"), 14, g->font());
    font.setBold(true);
    g->setFont(font);
    g->setPen(Qt::white);
    g->drawText(x, 17, text);
}

} // namespace

QString WindowMain::BannerText() {
    const std::shared_ptr<Cutter> cutter = CutterUtilities::mycutter;
    return QStringLiteral("Plotter Selected: ") + (cutter ? cutter->DeviceName : QString());
}

QString WindowMain::FooterText() {
    return Nesting::Nest::instance().nesting() ? Module1::BottomBannerText : Module1::currentPath;
}

// --- Cut List: the Simple and Advanced modes ---

void WindowMain::CanvasCutListActivate_Paint(Canvas&, Graphics& g, const QVector<QRect>&) {
    const bool simple = Module1::setting.isEmpty() || Text::equalsCI(Module1::setting, QStringLiteral("Simple"));
    drawIcon(g, simple ? Pictures::cut_list() : Pictures::cut_list_blue(), 40);
}

bool WindowMain::CanvasCutListActivate_MouseDown(Canvas&, int, int) {
    return true;
}

void WindowMain::CanvasCutListActivate_MouseUp(Canvas& c, int, int) {
    // The word names the mode being left; any other value than "Advanced" counts as Simple.
    const QString leaving = Text::equalsCI(Module1::setting, QStringLiteral("Advanced")) ? QStringLiteral("Advanced")
                                                                                         : QStringLiteral("Simple");
    Module1::setting = leaving;
    ShowAdvancedSimple(leaving);
    Module1::UTL_WritePrefs();
    c.Invalidate(true);
}

// --- Nest: nesting on and off ---

void WindowMain::CanvasNestButton_Paint(Canvas&, Graphics& g, const QVector<QRect>&) {
    const Nesting::Nest& nest = Nesting::Nest::instance();
    if (Text::equalsCI(nest.setting(), QStringLiteral("on")))
        drawIcon(g, Pictures::nest_icon_blue(), 40);
    else if (!nest.nesting())
        drawIcon(g, Pictures::nest_icon(), 40);
}

bool WindowMain::CanvasNestButton_MouseDown(Canvas&, int, int) {
    return true;
}

void WindowMain::CanvasNestButton_MouseUp(Canvas&, int, int) {
    // Nesting starts off at every start: the first click turns it on.
    Nesting::Nest& nest = Nesting::Nest::instance();
    nest.setSetting(Text::equalsCI(nest.setting(), QStringLiteral("on")) ? QStringLiteral("on")
                                                                         : QStringLiteral("off"));
    nest.setSetting(ShowNesting(nest.setting()));
}

// --- Calibrate ---

void WindowMain::CanvasCalibrate_Paint(Canvas&, Graphics& g, const QVector<QRect>&) {
    drawIcon(g, Pictures::calibrate(), 40);
}

bool WindowMain::CanvasCalibrate_MouseDown(Canvas&, int, int) {
    return true;
}

void WindowMain::CanvasCalibrate_MouseUp(Canvas&, int, int) {
    // The one calibration window, not modal: a second click brings the open one forward as it is.
    WindowCalibration::instance()->Show();
}

// --- Update: the vehicle table from the maker's file server ---

void WindowMain::CanvasUpdate_Paint(Canvas&, Graphics& g, const QVector<QRect>&) {
    drawIcon(g, Module1::Updating ? Pictures::update_green() : Pictures::UpdateIcon(), 40);
}

bool WindowMain::CanvasUpdate_MouseDown(Canvas&, int, int) {
    return true;
}

void WindowMain::CanvasUpdate_MouseUp(Canvas& c, int, int) {
    QPointer<Canvas> icon(&c);
    c.Invalidate(true);
    // Blocks the window until the download and the import have ended; the icon is green meanwhile.
    const QString answer = Module1::UPD_VEH_VehiclesNew();
    // A list refused for its size has been named already.
    if (Refresh::isFailure(answer) && answer != HTTP::kTooLarge)
        Ui::MsgBox(QStringLiteral("Could not connect to server.") + QChar(13) +
                   QStringLiteral("You must be online to update."));
    if (icon)
        icon->Invalidate(true);
}

// --- Banners ---

void WindowMain::CanvasBanner_Paint(Canvas& c, Graphics& g, const QVector<QRect>&) {
    paintBanner(c, g, BannerText(), 1.35);
}

void WindowMain::CanvasFooterBanner_Paint(Canvas& c, Graphics& g, const QVector<QRect>&) {
    paintBanner(c, g, FooterText(), Nesting::Nest::instance().nesting() ? 1.3 : 1.35);
}

void WindowMain::CanvasLogoBanner_Paint(Canvas&, Graphics& g, const QVector<QRect>&) {
    const QImage logo = Pictures::WindowMainLogo();
    if (logo.isNull())
        return;
    g->setRenderHint(QPainter::SmoothPixmapTransform);
    g->drawImage(QRect(0, 0, 348, 57), logo);
}

void WindowMain::LabelCutterSelected_Open(Label&) {}

void WindowMain::NestPanel_Open(PagePanel&) {}

// --- The daily timer ---

void WindowMain::TimerTemplatePicker_S_Action(Timer&) {
    const bool due = Module1::UpdateCheck();
    const QDateTime now = Clock::now();
    if (!due)
        return;
    if (const std::shared_ptr<Rore::UpdateChecker> checker = Module1::updater) {
        // A checker the menu or the window's start never configured (the server was unreachable then) has no
        // manifest address and would refuse the check: configure it as the menu's check does.
        if (checker->UpdateURL.isEmpty())
            App::CheckUpgrade(false);
        else
            checker->ExecuteAsync();
    }
    Module1::UpgradeCheck = now;
}
