// The nesting panel's Clear and Cut buttons over a small host of their own: what Clear resets and in which
// order, the Cut button's colour and picture, and a click that the cut's waits held back.
#include "nesting/windows/NestCutController.h"

#include "geometry/GeometryTestUtil.h"
#include "cutter/CutterUtilities.h"
#include "data/Module1.h"
#include "dialogs/Pictures.h"
#include "nesting/Nest.h"
#include "nesting/NestState.h"
#include "platform/Seams.h"
#include "platform/widgets/Canvas.h"
#include "support/EventLoop.h"
#include "support/FakeWindowHost.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

namespace CU = CutterUtilities;

namespace {

// The windows around the buttons, as the cut reads them and as the nest's view: every call noted in order.
struct RecordingHost : Nesting::NestCutPanel, Nesting::NestView {
    QStringList calls;
    QString width = QStringLiteral("48");

    QString filmWidthText() override { return width; }
    void scrollBarsReset() override { calls << QStringLiteral("scroll bars"); }
    void footerBannerChanged() override { calls << QStringLiteral("banner ") + Module1::BottomBannerText; }
    void refreshWindow() override { calls << QStringLiteral("window"); }
};

TemplateRef placedAt(qint64 x, qint64 y, qint64 size, bool overlapped = false) {
    auto t = templateOf({square(x, y, size)});
    t->Overlapped = overlapped;
    return t;
}

class NestCutControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        PLTUtilities::NestPanelOpened();
        PLTUtilities::FilmWidthText(QStringLiteral("48"), false);
        window.filmLength = [this](const QString& text) {
            fieldTexts << text;
            PLTUtilities::FilmLengthEntered(text);
        };
        Nesting::Nest::instance().setView(&host);
    }
    FakeWindowHost window;
    QStringList fieldTexts; // what the main window's film-length field was given through the window host
    RecordingHost host;
    NestCutController buttons{host};
};

TEST_F(NestCutControllerTest, ClearEmptiesTheNestAndResetsTheViewInOrder) {
    auto& nest = Nesting::Nest::instance();
    PLTUtilities::PLTO.append(placedAt(0, 0, 1000));
    nest.editTemplate(placedAt(5000, 0, 1000));
    ASSERT_TRUE(nest.editing());
    nest.setZoom(4);
    Module1::BottomBannerText = QStringLiteral("Ford FF150 Hood FF150_T_Hood");
    CU::pltData = QStringLiteral("IN;PU;");
    const qint64 width = nest.widthBoundary();

    buttons.clearNest();

    EXPECT_TRUE(nest.empty());
    EXPECT_FALSE(nest.editing());
    EXPECT_EQ(nest.zoom(), 1);
    EXPECT_TRUE(Module1::BottomBannerText.isEmpty());
    EXPECT_EQ(nest.lengthBoundary(), 60960);
    // The bars go back while the old zoom still holds; the window redraws once zoom and film are back.
    EXPECT_EQ(host.calls, (QStringList{"scroll bars", "window", "banner "}));
    EXPECT_EQ(fieldTexts, (QStringList{"60", "60.0"})); // typed, then the 60-inch length as the field shows it
    // Left as they were: the film width, the last job.
    EXPECT_EQ(nest.widthBoundary(), width);
    EXPECT_EQ(CU::pltData, u"IN;PU;");
    EXPECT_TRUE(testUi().questions.empty());

    host.calls.clear();
    buttons.clearNest(); // an empty nest runs the same steps
    EXPECT_EQ(host.calls.size(), 3);
}

TEST_F(NestCutControllerTest, CutButtonIsRedWhileAPlacedTemplateIsMarked) {
    EXPECT_FALSE(NestCutController::cutButtonRed());
    PLTUtilities::PLTO.append(placedAt(0, 0, 1000));
    PLTUtilities::PLTO.append(placedAt(5000, 0, 1000));
    EXPECT_FALSE(NestCutController::cutButtonRed());
    EXPECT_EQ(NestCutController::cutButtonPicture(), Pictures::Cut_Nest_Green());
    PLTUtilities::PLTO[1] = PLTUtilities::PLTO[1]->OverlapTemplate(true);
    EXPECT_TRUE(NestCutController::cutButtonRed());
    EXPECT_EQ(NestCutController::cutButtonPicture(), Pictures::Cut_Nest_Red());
    // The pieces of a template under edit do not count.
    PLTUtilities::PLTO.clear();
    PLTUtilities::PLTOC.append(placedAt(0, 0, 1000, true));
    EXPECT_FALSE(NestCutController::cutButtonRed());
}

// The two buttons as the panel paints them, with a clean nest and with a marked one, for a look at both faces.
TEST_F(NestCutControllerTest, ButtonFacesRendered) {
    QWidget strip;
    strip.resize(75, 40);
    strip.setStyleSheet(QStringLiteral("background: white"));
    Canvas clear(&strip), cut(&strip);
    clear.widget()->setGeometry(5, 5, 30, 30);
    clear.Paint = [](Canvas&, Graphics& g, const QVector<QRect>&) {
        g->drawImage(QRect(0, 0, 30, 30), Pictures::delete_cut_list());
    };
    cut.widget()->setGeometry(40, 5, 30, 30);
    cut.Paint = [](Canvas&, Graphics& g, const QVector<QRect>&) {
        g->drawImage(QRect(0, 0, 30, 30), NestCutController::cutButtonPicture());
    };
    PLTUtilities::PLTO.append(placedAt(0, 0, 1000));
    EXPECT_FALSE(TestEnv::renderToPng(&strip, QStringLiteral("nest-buttons-clean")).isEmpty());
    PLTUtilities::PLTO.append(placedAt(500, 500, 1000, true));
    EXPECT_FALSE(TestEnv::renderToPng(&strip, QStringLiteral("nest-buttons-overlapping")).isEmpty());
    EXPECT_FALSE(Pictures::Cut_Nest_Green().isNull());
    EXPECT_FALSE(Pictures::Cut_Nest_Red().isNull());
}

// The cut's waits hold clicks back (an impatient double click on Cut); they come out while the cut still runs,
// so the second click finds it running. Here the second click is posted while the overlap question is asked.
class PostingUi : public RecordingUi {
public:
    std::function<void()> whileAsked;
    Ui::Answer ask(const Ui::Question& q) override {
        if (whileAsked)
            whileAsked();
        return RecordingUi::ask(q);
    }
};

TEST_F(NestCutControllerTest, ClickHeldBackDuringTheCutDoesNothing) {
    PostingUi ui;
    Seams::active().ui = &ui;
    PLTUtilities::PLTO.append(placedAt(0, 0, 5000));
    PLTUtilities::PLTO.append(placedAt(4000, 4000, 5000)); // overlapping: the cut asks first
    ui.answers = {Ui::Answer::Cancel};
    std::optional<Nesting::NestCutResult> second;
    QObject context;
    ui.whileAsked = [&] {
        QMetaObject::invokeMethod(
            &context, [&] { second = buttons.cutNest(); }, Qt::QueuedConnection);
    };

    EXPECT_EQ(buttons.cutNest(), Nesting::NestCutResult::Cancelled);

    EXPECT_EQ(second, Nesting::NestCutResult::Running);
    EventLoop::quiet();
    EXPECT_EQ(ui.questions.size(), 1u);
    EXPECT_FALSE(Nesting::cutRunning());
}

} // namespace
