// Every window's captions fit the boxes their forms give them, in the faces the program shows them in: a face
// wider than the one a form names clips a caption's last letters ("Cut Lis").
#include "cutter/windows/CutterSettings.h"
#include "cutter/windows/SetupPlotterDialog.h"
#include "data/App.h"
#include "data/Module1.h"
#include "dialogs/DialogUtilities.h"
#include "dialogs/WindowAbout.h"
#include "dialogs/WindowCalibration.h"
#include "dialogs/WindowEULA.h"
#include "mainwindow/WindowMain.h"
#include "platform/widgets/Controls.h"
#include "support/TestEnv.h"
#include "updater/windows/RoreUpdateWindow.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

// What of a caption does not fit its control: empty when it all does.
QString overflow(QWidget* control) {
    if (auto* label = qobject_cast<QLabel*>(control)) {
        const QString text = label->text();
        if (text.trimmed().isEmpty() || label->textFormat() == Qt::RichText)
            return {};
        const QRect box =
            label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        // Ours are measured when first shown: the face they will be shown in.
        auto* ours = qobject_cast<Label*>(label);
        const QFontMetrics fm(ours ? ours->captionFont() : label->font());
        if (label->wordWrap()) {
            const QRect needed = fm.boundingRect(box, Qt::TextWordWrap | int(label->alignment()), text);
            if (needed.width() > box.width() || needed.height() > box.height())
                return QStringLiteral("needs %1 x %2, has %3 x %4")
                    .arg(needed.width())
                    .arg(needed.height())
                    .arg(box.width())
                    .arg(box.height());
            return {};
        }
        for (const QString& line : text.split(u'\n')) {
            if (fm.horizontalAdvance(line) > box.width())
                return QStringLiteral("\"%1\" needs %2, has %3")
                    .arg(line)
                    .arg(fm.horizontalAdvance(line))
                    .arg(box.width());
        }
        return {};
    }
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        if (button->text().isEmpty())
            return {};
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect box = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const int needed = button->fontMetrics().horizontalAdvance(button->text());
        if (needed > box.width())
            return QStringLiteral("needs %1, has %2").arg(needed).arg(box.width());
    }
    return {};
}

// The captions of a window that do not fit, one line each: name, text and what is missing.
QStringList clipped(QWidget* window) {
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const QString why = overflow(w);
        if (!why.isEmpty())
            out << w->objectName() + QStringLiteral(": ") + why;
    }
    return out;
}

// How many captions of a window were looked at, so that a window found empty cannot pass unseen.
int captions(QWidget* window) {
    int n = 0;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().trimmed().isEmpty())
            ++n;
        if (auto* b = qobject_cast<QPushButton*>(w); b && !b->text().isEmpty())
            ++n;
    }
    return n;
}

TEST(CaptionFit, TheFacesTheFormsNameAreThereAsTheyAre) {
    // Tahoma comes from its metric-compatible copy, not from a substitute.
    for (bool bold : {false, true}) {
        QFont tahoma(QStringLiteral("Tahoma"));
        tahoma.setPixelSize(18);
        tahoma.setBold(bold);
        EXPECT_EQ(QFontInfo(tahoma).family(), "Tahoma") << "bold " << bold;
        EXPECT_EQ(QFontInfo(tahoma).bold(), bold);
        EXPECT_EQ(QFontInfo(tahoma).styleName(), bold ? "Bold" : "Regular");
    }
}

TEST(CaptionFit, EveryWindowsCaptionsFitTheirControls) {
    ASSERT_TRUE(App::dbCheck());
    App::db.reset();
    Module1::currentValue = QStringList(6, QString());

    struct Checked {
        const char* window;
        QWidget* widget;
    };
    std::vector<Checked> windows;
    WindowMain& main = *WindowMain::instance();
    windows.push_back({"WindowMain", &main});
    windows.push_back({"WindowAbout", WindowAbout::instance()});
    windows.push_back({"WindowEULA", WindowEULA::instance()});
    windows.push_back({"WindowCalibration", WindowCalibration::instance()});
    windows.push_back({"RoreUpdateWindow", RoreUpdateWindow::instance()});
    // The dialogs' host has no caption of its own: the two panels it shows are checked on their own.
    auto setup = std::make_unique<SetupPlotterDialog>();
    windows.push_back({"SetupPlotterDialog", setup.get()});
    auto settings = std::make_unique<CutterSettings>();
    windows.push_back({"CutterSettings", settings.get()});

    for (const Checked& c : windows) {
        SCOPED_TRACE(c.window);
        ASSERT_NE(c.widget, nullptr);
        EXPECT_GT(captions(c.widget), 0);
        EXPECT_EQ(clipped(c.widget).join(u'\n').toStdString(), "");
    }
    // The heading that lost its last letter, as the user sees it.
    main.Show();
    main.ShowAdvancedSimple("Simple");
    TestEnv::renderToPng(&main.ControlNamed<Label>("LabelTemplateList1"), "cut-list-heading");
    TestEnv::renderToPng(&main, "WindowMain_advanced_captions");
}

} // namespace
