// The virtual cutter: which strokes it reads from a job, and the program storing jobs that arrive over TCP,
// directly or through a real CUPS queue.
#include "support/CupsQueue.h"
#include "support/CutPicture.h"
#include "support/TestEnv.h"

#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "platform/Process.h"
#include "platform/Settings.h"
#include "virtualcutter/VirtualCutter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using Strokes = std::vector<QPolygon>;

QPolygon line(std::initializer_list<QPoint> points) {
    return QPolygon(QList<QPoint>(points));
}

struct StrokeCase {
    const char* name;
    QByteArray job;
    Strokes expected;
};

void PrintTo(const StrokeCase& c, std::ostream* os) {
    *os << c.name;
}

class VirtualCutterStrokes : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(VirtualCutterStrokes, ReadsThePenDownPaths) {
    EXPECT_EQ(VirtualCutter::penDownStrokes(GetParam().job), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, VirtualCutterStrokes,
    ::testing::Values(
        StrokeCase{"oneLine", "IN;PU0,0;PD400,0;PU;", {line({{0, 0}, {400, 0}})}},
        StrokeCase{"twoStrokes",
                   "PU0,0;PD100,0,100,100;PU;PD;PU200,200;PD300,200;",
                   {line({{0, 0}, {100, 0}, {100, 100}}), line({{200, 200}, {300, 200}})}},
        StrokeCase{"noSeparators", "PU0,0PD10,10\nPU", {line({{0, 0}, {10, 10}})}},
        StrokeCase{"relative", "PU10,10;PR;PD5,0,0,5;PA;PD0,0;", {line({{10, 10}, {15, 10}, {15, 15}, {0, 0}})}},
        StrokeCase{"lowerCase", "pu0,0;pd4,4;", {line({{0, 0}, {4, 4}})}},
        StrokeCase{"devicePrefixAndFeed", "\x1b.(;VS10;XF500;IN;PD;PU;", {}},
        StrokeCase{"oddCoordinate", "PD10,10,20;", {line({{0, 0}, {10, 10}})}},
        StrokeCase{"penUpMoves", "PD;PU5,5;", {}},
        StrokeCase{"initialiseResets", "PD10,10;IN;PD20,20;", {line({{0, 0}, {10, 10}}), line({{0, 0}, {20, 20}})}},
        StrokeCase{"garbage", "\xff\xfe;;,,PD-;PD1e999,5;", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Pixels of cuts (the origin mark not counted).
int darkPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += CutPicture::isCut(image.pixel(x, y));
    return n;
}

TEST(VirtualCutterPicture, FitsTheStrokesAndDrawsThem) {
    const QImage blank = VirtualCutter::render({});
    EXPECT_FALSE(blank.isNull());
    EXPECT_EQ(darkPixels(blank), 0);
    const QPoint mark = CutPicture::markedOrigin(blank);
    EXPECT_NEAR(mark.x(), VirtualCutter::kOriginMarkMargin, 1);
    EXPECT_NEAR(mark.y(), VirtualCutter::kOriginMarkMargin, 1);

    const QImage picture = VirtualCutter::render({line({{0, 0}, {10160, 0}, {10160, 5080}})}, 400);
    EXPECT_EQ(picture.width(), 400);
    EXPECT_LE(picture.height(), 400);
    EXPECT_GT(darkPixels(picture), 300);
}

// The picture faces the way the nest canvas draws the film (x along the roll to the right, y across it
// downwards) and holds the origin, marked: a cut far out on the film is drawn there, not at the picture's corner.
TEST(VirtualCutterPicture, FacesTheWayTheNestCanvasDoesWithTheOriginMarked) {
    // An "L" lying 4000 units along the roll and 2000 across it: its long leg at the smaller y.
    const Strokes cut = {
        line({{4000, 2000}, {12000, 2000}, {12000, 2500}, {4500, 2500}, {4500, 6000}, {4000, 6000}, {4000, 2000}})};
    const int side = 600;
    const QImage picture = VirtualCutter::render(cut, side);
    picture.save(TestEnv::screenshotPath(QStringLiteral("virtualcutter-orientation")));
    const int margin = VirtualCutter::kOriginMarkMargin;
    const double scale = double(side - 2 * margin) / 12000; // the origin to the far end of the long leg
    ASSERT_EQ(picture.width(), side);
    ASSERT_EQ(picture.height(), int(std::lround(6000 * scale)) + 2 * margin);

    const QPoint origin = CutPicture::markedOrigin(picture);
    EXPECT_NEAR(origin.x(), margin, 1);
    EXPECT_NEAR(origin.y(), margin, 1);
    const QRect ink =
        CutPicture::boundsOf(picture, [](const QImage& i, int x, int y) { return CutPicture::isCut(i.pixel(x, y)); });
    EXPECT_NEAR(ink.left(), margin + 4000 * scale, 2);
    EXPECT_NEAR(ink.top(), margin + 2000 * scale, 2);
    EXPECT_NEAR(ink.right(), margin + 12000 * scale, 2);
    EXPECT_NEAR(ink.bottom(), margin + 6000 * scale, 2);
    // The long leg is the top of the drawing, the short one goes down its left side.
    const auto cutAt = [&](double x, double y) {
        return CutPicture::isCut(
            picture.pixel(int(std::lround(margin + x * scale)), int(std::lround(margin + y * scale))));
    };
    EXPECT_TRUE(cutAt(8000, 2000));
    EXPECT_TRUE(cutAt(4000, 5000));
    EXPECT_FALSE(cutAt(8000, 6000));
    EXPECT_FALSE(cutAt(12000, 5000));
    // Each arm of the mark runs from the origin the way its axis grows.
    EXPECT_TRUE(CutPicture::isMark(picture.pixel(origin + QPoint(VirtualCutter::kOriginMarkArm / 2, 0))));
    EXPECT_TRUE(CutPicture::isMark(picture.pixel(origin + QPoint(0, VirtualCutter::kOriginMarkArm / 2))));
    EXPECT_FALSE(CutPicture::isMark(picture.pixel(origin - QPoint(VirtualCutter::kOriginMarkArm / 2, 0))));
    EXPECT_FALSE(CutPicture::isMark(picture.pixel(origin - QPoint(0, VirtualCutter::kOriginMarkArm / 2))));
}

// Cuts on both sides of the origin (a job that starts behind the head): the origin stays inside the picture.
TEST(VirtualCutterPicture, CutsBehindTheOriginKeepItInThePicture) {
    const QImage picture = VirtualCutter::render({line({{-3000, -1000}, {3000, 1000}})}, 400);
    const int margin = VirtualCutter::kOriginMarkMargin;
    const QPoint origin = CutPicture::markedOrigin(picture);
    EXPECT_NEAR(origin.x(), margin + (400 - 2 * margin) / 2.0, 2);
    EXPECT_NEAR(origin.y(), picture.height() / 2.0, 2);
}

// The virtual cutter program, ending after `jobs` jobs; answers its port.
class VirtualCutterProgram : public ::testing::Test {
protected:
    QProcess process;
    QString out = TestEnv::tempDir() + QStringLiteral("/cuts");

    void TearDown() override {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }

    int start(int jobs) {
        const QString program =
            QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/virtualcutter/virtualcutter");
        process.start(program, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--out"), out,
                                QStringLiteral("--jobs"), QString::number(jobs)});
        if (!process.waitForStarted(30000))
            return 0;
        QByteArray first;
        while (!first.contains('\n') && process.waitForReadyRead(30000))
            first += process.readAllStandardOutput();
        const auto m =
            QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)")).match(QString::fromUtf8(first));
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }

    // One job, sent as a CUPS socket backend sends it: connect, write, close.
    static void send(int port, const QByteArray& job) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
        ASSERT_TRUE(socket.waitForConnected(30000));
        socket.write(job);
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState) {
            ASSERT_TRUE(socket.waitForDisconnected(30000));
        }
    }

    QByteArray stored(int number, const char* ext) {
        QFile f(out + QStringLiteral("/job-%1.%2").arg(number, 4, 10, QChar(u'0')).arg(QLatin1String(ext)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(VirtualCutterProgram, StoresEachJobWithAPictureOfItsCuts) {
    const int port = start(2);
    ASSERT_GT(port, 0) << process.readAllStandardError().toStdString();

    const QByteArray jobs[] = {"IN;PU0,0;PD4000,0,4000,2000,0,2000,0,0;PU;", "IN;PU0,0;PD1000,1000;PU;"};
    for (const QByteArray& job : jobs)
        ASSERT_NO_FATAL_FAILURE(send(port, job));
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);

    EXPECT_EQ(stored(1, "plt"), jobs[0]);
    EXPECT_EQ(stored(2, "plt"), jobs[1]);
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(stored(1, "png"), "PNG"));
    EXPECT_GT(darkPixels(picture), 1000);
    const QByteArray said = process.readAllStandardOutput();
    EXPECT_TRUE(said.contains("job 1: 42 bytes, 1 pen-down strokes")) << said.toStdString();
    EXPECT_TRUE(said.contains("job 2: 24 bytes, 1 pen-down strokes")) << said.toStdString();
}

// The demo starts a new cutter on the same folder at every run: the earlier run's jobs stay as they were.
TEST_F(VirtualCutterProgram, StartedAgainKeepsTheJobsItFindsAndNumbersOnAfterThem) {
    const QByteArray jobs[] = {"IN;PU0,0;PD4000,0;PU;", "IN;PU0,0;PD0,3000;PU;"};
    for (const QByteArray& job : jobs) {
        const int port = start(1);
        ASSERT_GT(port, 0) << process.readAllStandardError().toStdString();
        ASSERT_NO_FATAL_FAILURE(send(port, job));
        ASSERT_TRUE(process.waitForFinished(60000));
    }
    EXPECT_EQ(stored(1, "plt"), jobs[0]);
    EXPECT_EQ(stored(2, "plt"), jobs[1]);
    EXPECT_TRUE(process.readAllStandardOutput().contains("job 2: 21 bytes"));
}

TEST_F(VirtualCutterProgram, TakesAJobFromACupsQueue) {
    SKIP_WITHOUT_CUPS();
    const int port = start(1);
    ASSERT_GT(port, 0);
    const QString queue = QStringLiteral("SorbaneVirtualCutter%1").arg(QCoreApplication::applicationPid());
    const ProcessResult made = runProcess(Settings::get().lpadminPath,
                                          {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
                                           QStringLiteral("socket://127.0.0.1:%1").arg(port)});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();

    auto cutter = std::make_shared<Cutter>(QString(), QString());
    cutter->DeviceName = QStringLiteral("Virtual cutter");
    cutter->QueName = queue;
    CutterUtilities::mycutter = cutter;
    CutterUtilities::CUPS = true;
    const QString job =
        QStringLiteral("IN;PU0,0;PD2000,0,1000,1732,0,0;PU3000,0;PD5000,0,5000,2000,3000,2000,3000,0;PU;");
    const QString answer = CutterUtilities::Send_onthread(job);

    const bool finished = process.waitForFinished(60000);
    runProcess(Settings::get().lpadminPath, {QStringLiteral("-x"), queue});
    EXPECT_EQ(answer, QStringLiteral("sent: ") + job);
    ASSERT_TRUE(finished);
    EXPECT_EQ(stored(1, "plt"), (job + u'\n').toUtf8());
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(stored(1, "png"), "PNG"));
    EXPECT_GT(darkPixels(picture), 1000);
    // Kept beside the window screenshots, to look at what the cutter would have cut.
    const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(shots);
    picture.save(shots + QStringLiteral("/virtualcutter-cups-job.png"));
}

} // namespace
