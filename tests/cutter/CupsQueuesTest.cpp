// CUPS destinations as device list entries, and queue creation with lpadmin: the argument vector through a
// recording stand-in, and for real against the private scheduler (the queue is listed, has the options
// asked for, and a job through it arrives byte for byte).
#include "cutter/Cutter.h"
#include "platform/Seams.h"
#include "cutter/CutterUtilities.h"
#include "cutter/DeviceSources.h"
#include "cutter/USBdevice.h"

#include "support/CupsQueue.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include "platform/Exceptions.h"
#include "platform/Settings.h"

#include "support/QtPrint.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <cups/cups.h>
#include <gtest/gtest.h>

namespace CU = CutterUtilities;
using namespace std::chrono_literals;

namespace {

// The serial "none" differs from the "nil" that isNewDestinationEntry asks for, so an entry made
// here can't be mistaken for one that CUPS_ReadPrinters_MBS appended.
std::shared_ptr<USBdevice> usbEntry(const QString& name) {
    auto d = std::make_shared<USBdevice>();
    d->DeviceName = name;
    d->SerialNo = QStringLiteral("none");
    return d;
}

// A destination's entry carries only its queue name and the serial "nil". The two flags are
// compared with a fresh object rather than with literals, so this check follows the type's
// defaults, which NewEntryHasItsInitialValues pins to false.
bool isNewDestinationEntry(const USBdevice& d, const QString& name) {
    const USBdevice fresh;
    return d.QueName == name && d.SerialNo == u"nil" && d.CUPS == fresh.CUPS && d.supported == fresh.supported &&
           d.DeviceName.isEmpty() && d.Mfg.isEmpty() && d.ProductID.isEmpty() && d.ProductName.isEmpty() &&
           d.URI.isEmpty() && d.VendorID.isEmpty() && d.idx == 0;
}

TEST(CupsDestinationEntries, NewEntryHasItsInitialValues) {
    // SerialNo starts out empty; the "nil" of a destination's entry is therefore put there by the
    // read.
    const USBdevice d;
    EXPECT_FALSE(d.CUPS);
    EXPECT_FALSE(d.supported);
    EXPECT_EQ(d.idx, 0);
    EXPECT_TRUE(d.DeviceName.isEmpty() && d.Mfg.isEmpty() && d.ProductID.isEmpty() && d.ProductName.isEmpty() &&
                d.QueName.isEmpty() && d.SerialNo.isEmpty() && d.URI.isEmpty() && d.VendorID.isEmpty());
}

TEST(CupsDestinationEntries, AppendedBehindTheListItReturns) {
    CU::USBdevices = {usbEntry(QStringLiteral("A")), usbEntry(QStringLiteral("B")), usbEntry(QStringLiteral("C"))};
    // Copies the pointers, so the loop below compares identity: the three old entries must be the
    // same objects, not equal replacements.
    const auto old = CU::USBdevices;
    // The seam answers in place of a scheduler, which fixes both the names and their order.
    Seams::active().cupsDestinations = [] {
        return QStringList{QStringLiteral("Vendor_PX24"), QStringLiteral("Office")};
    };

    auto& list = CU::CUPS_ReadPrinters_MBS();

    // The addresses must match because callers get the shared list itself, not a copy; a later
    // read grows what this reference sees.
    EXPECT_EQ(&list, &CU::USBdevices);
    ASSERT_EQ(list.size(), 5u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(list[i], old[i]);
    EXPECT_TRUE(isNewDestinationEntry(*list[3], QStringLiteral("Vendor_PX24")));
    EXPECT_TRUE(isNewDestinationEntry(*list[4], QStringLiteral("Office")));

    // A second read appends again: nothing is merged here.
    EXPECT_EQ(CU::CUPS_ReadPrinters_MBS().size(), 7u);
}

TEST(CupsDestinationEntries, NoDestinationsOrNoSchedulerLeaveTheListAsItIs) {
    CU::USBdevices = {usbEntry(QStringLiteral("A"))};
    // An empty list means a scheduler that answered with no queues, while nullopt below means no
    // answer at all. Both must leave the one entry alone.
    Seams::active().cupsDestinations = [] { return QStringList(); };
    EXPECT_EQ(CU::CUPS_ReadPrinters_MBS().size(), 1u);
    Seams::active().cupsDestinations = [] { return std::nullopt; };
    EXPECT_EQ(CU::CUPS_ReadPrinters_MBS().size(), 1u);
}

TEST(CupsDestinationEntries, UnreachableSchedulerIsNoError) {
    // Listening without a port lets the system pick a free one. Once closed, nothing should be
    // answering there, so the connection is refused instead of waiting for a timeout.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const QByteArray server = "127.0.0.1:" + QByteArray::number(probe.serverPort());
    probe.close();
    cupsSetServer(server.constData());
    // The server name is CUPS client state that outlives the test body. The destructor resets it
    // to the default even when an assertion leaves early, or later tests would talk to the dead
    // port.
    struct Restore {
        ~Restore() { cupsSetServer(nullptr); }
    } restore;

    // The failure must stay distinguishable from an empty list at this level, although the list
    // built from it below looks the same.
    EXPECT_EQ(CupsDestinations::names(), std::nullopt);
    EXPECT_TRUE(CU::CUPS_ReadPrinters_MBS().empty());
    EXPECT_TRUE(testUi().messages.isEmpty());
}

TEST(CupsDestinationEntries, SchedulerQueuesAreListed) {
    SKIP_WITHOUT_CUPS();
    CupsQueue queue;
    ASSERT_TRUE(queue.create()) << queue.error().toStdString();

    const auto& list = CU::CUPS_ReadPrinters_MBS();

    // Counting the matches catches a queue listed twice, and tolerates other queues on the same
    // scheduler.
    const auto found =
        std::count_if(list.begin(), list.end(), [&](const auto& d) { return isNewDestinationEntry(*d, queue.name()); });
    EXPECT_EQ(found, 1);
}

// ---- queue creation ----

class AddCutter : public ::testing::Test {
protected:
    // CUPS_AddCutter stores the queue name in the current cutter and raises when there is none, so
    // each test starts with one.
    void SetUp() override {
        CU::mycutter = std::make_shared<Cutter>(QString(), QString());
        CU::mycutter->DeviceName = QStringLiteral("Vinylcraft Pro60");
    }
    // An lpadmin that writes each argument into the file "args", NUL-terminated, prints a line and exits.
    QString fakeLpadmin(int exitCode, const QString& line = QString()) {
        // printf repeats its format for each argument, and NUL is the one byte an argument can't
        // contain, so spaces, quotes and line feeds inside one survive. The line is itself used as
        // a printf format: a backslash and n in it come out as a line feed.
        const QString path = TestEnv::writeScript(
            QStringLiteral("lpadmin"), QStringLiteral("printf '%s\\0' \"$@\" >'%1/args'\nprintf '%2'\nexit %3\n")
                                           .arg(TestEnv::tempDir(), line)
                                           .arg(exitCode));
        // Settings are read, changed in one field and set again, so the other paths keep their
        // values.
        Settings s = Settings::get();
        s.lpadminPath = path;
        Settings::set(s);
        return path;
    }
    // The marker tells an lpadmin that never ran from one that ran with the wrong arguments.
    static QStringList receivedArgs() {
        QFile f(TestEnv::tempDir() + QStringLiteral("/args"));
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("<not run>")};
        // With arguments -p and Q the file holds "-p", NUL, "Q", NUL, which splits into three
        // parts, the last one empty.
        QStringList args = QString::fromUtf8(f.readAll()).split(QChar(0));
        args.removeLast(); // behind the last terminator
        return args;
    }
};

TEST_F(AddCutter, SevenArgumentsEachWhole) {
    fakeLpadmin(0);
    // Spaces, quotes and a semicolon would split or run as a command if a shell saw the name; it
    // has to arrive as one argument.
    const QString queue = QStringLiteral("Vinylcraft Pro60; rm -rf \"x\" 'y'");
    // QChar(24) is the control character 0x18, expected as %18 in the argument. The %20 already
    // present isn't encoded a second time, and the plain space stays a space.
    const QString uri = QStringLiteral("usb://Vinylcraft/Pro%2060?serial=A B;C") + QChar(24) + u'x' + QChar(24);

    CU::CUPS_AddCutter(queue, uri);

    EXPECT_EQ(receivedArgs(),
              QStringList({QStringLiteral("-p"), queue, QStringLiteral("-v"),
                           QStringLiteral("usb://Vinylcraft/Pro%2060?serial=A B;C%18x%18"), QStringLiteral("-o"),
                           QStringLiteral("printer-error-policy=abort-job"), QStringLiteral("-E")}));
    EXPECT_TRUE(testUi().messages.isEmpty());
    // The cutter keeps the name exactly as passed in.
    EXPECT_EQ(CU::mycutter->QueName, queue);
}

TEST_F(AddCutter, FailureIsShownWithOutputAndTheQueueIsStillTaken) {
    const QString lpadmin = fakeLpadmin(1, QStringLiteral("lpadmin: Unable to do it.\\n"));

    CU::CUPS_AddCutter(QStringLiteral("Vinylcraft_Pro60"), QStringLiteral("usb://Vinylcraft/Pro60?serial=1"));

    // The text is the exit code, the tool's output with its line feed, then the program and its
    // arguments joined by single spaces. The joined form is for display only, since it no longer
    // shows where an argument ends.
    EXPECT_EQ(testUi().messages,
              QStringList{QStringLiteral("Error: 1lpadmin: Unable to do it.\n for Command: ") + lpadmin +
                          QStringLiteral(" -p Vinylcraft_Pro60 -v usb://Vinylcraft/Pro60?serial=1 -o "
                                         "printer-error-policy=abort-job -E")});
    EXPECT_EQ(CU::mycutter->QueName, u"Vinylcraft_Pro60");
}

TEST_F(AddCutter, LpadminThatCannotStartOrHangsIsReported) {
    // No file exists at this path yet, so the process can't start and the code shown is -1.
    Settings s = Settings::get();
    s.lpadminPath = TestEnv::tempDir() + QStringLiteral("/no-lpadmin");
    Settings::set(s);
    CU::CUPS_AddCutter(QStringLiteral("Q"), QStringLiteral("usb://M/P?serial=1"));
    ASSERT_EQ(testUi().messages.size(), 1);
    EXPECT_TRUE(testUi().messages[0].startsWith(u"Error: -1")) << testUi().messages[0].toStdString();
    EXPECT_TRUE(testUi().messages[0].endsWith(s.lpadminPath + QStringLiteral(" -p Q -v usb://M/P?serial=1 -o "
                                                                             "printer-error-policy=abort-job -E")));

    // The limit is far below the script's 30 seconds, so the call has to give up on its own.
    CU::ToolTimeout = 300ms;
    // The script takes the path already configured above, so the second call starts a program
    // where the first found none. With exec, sleep replaces the shell, and ending the process ends
    // the sleep too.
    TestEnv::writeScript(QStringLiteral("no-lpadmin"), QStringLiteral("exec sleep 30\n"));
    QElapsedTimer clock;
    clock.start();
    CU::CUPS_AddCutter(QStringLiteral("Q2"), QStringLiteral("usb://M/P?serial=1"));
    // Ten seconds leaves room for a slow machine, yet is still well short of the 30 a full wait
    // would take.
    EXPECT_LT(clock.elapsed(), 10000);
    // Messages accumulate over both calls, so the timeout is the second one.
    ASSERT_EQ(testUi().messages.size(), 2);
    EXPECT_TRUE(testUi().messages[1].startsWith(u"Error: -1timed out for Command: "))
        << testUi().messages[1].toStdString();
    EXPECT_EQ(CU::mycutter->QueName, u"Q2");
}

// The missing cutter is noticed only when the queue name is to be stored, after lpadmin has done
// its work: the queue exists despite the exception.
TEST_F(AddCutter, WithoutCurrentCutterLpadminRunsThenItRaises) {
    fakeLpadmin(0);
    CU::mycutter.reset();
    EXPECT_THROW(CU::CUPS_AddCutter(QStringLiteral("Q"), QStringLiteral("usb://M/P")), NilObjectException);
    // Index 1 is the argument after -p. value() yields an empty string when the list is shorter,
    // so a run that never happened fails here without an out-of-range access.
    EXPECT_EQ(receivedArgs().value(1), u"Q");
}

// The attribute of a queue as the scheduler reports it; empty when it has none.
QString printerAttribute(const QString& queue, const char* name) {
    // cupsDoRequest frees the request, which is why only the reply is deleted below.
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    char uri[1024];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     queue.toUtf8().constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, name);
    ipp_t* reply = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    // Starts empty so that a failed request or a missing attribute yields an empty string.
    char text[1024] = "";
    // IPP_TAG_ZERO matches a value of whatever type, needed because callers ask for a URI, a
    // boolean and an enum alike. ippAttributeString turns these into words such as "true" and
    // "idle".
    if (ipp_attribute_t* attr = reply ? ippFindAttribute(reply, name, IPP_TAG_ZERO) : nullptr)
        ippAttributeString(attr, text, sizeof text);
    const QString value = QString::fromUtf8(text);
    ippDelete(reply);
    return value;
}

TEST_F(AddCutter, QueueOnTheSchedulerIsListedAndTakesAJobUnchanged) {
    SKIP_WITHOUT_CUPS();
    CupsQueue device; // only its listener: the queue is ours to make
    ASSERT_TRUE(device.startListener()) << device.error().toStdString();
    device.adoptQueue();

    // The listener's address becomes the queue's device, so whatever the scheduler prints comes
    // back to this test.
    CU::CUPS_AddCutter(device.name(), device.deviceUri());

    // Stops here with lpadmin's own words if the queue wasn't made, since the checks below would
    // only fail as a consequence.
    ASSERT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join(u'\n').toStdString();
    EXPECT_EQ(CU::mycutter->QueName, device.name());
    const auto& list = CU::CUPS_ReadPrinters_MBS();
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [&](const auto& d) { return d->QueName == device.name(); }), 1);
    EXPECT_EQ(printerAttribute(device.name(), "device-uri"), device.deviceUri());
    EXPECT_EQ(printerAttribute(device.name(), "printer-error-policy"), u"abort-job");
    EXPECT_EQ(printerAttribute(device.name(), "printer-is-accepting-jobs"), u"true");
    EXPECT_EQ(printerAttribute(device.name(), "printer-state"), u"idle");

    // Through the program's own CUPS send, as a cut would go.
    const QString job =
        QStringLiteral("IN;PU0,0;PD400,0,400,400,0,400,0,0;PU;") + QString(2000, u'x') + QStringLiteral("\x1b.(é;");
    // Selects the CUPS route for Send, which hands the job to the queue name stored by
    // CUPS_AddCutter.
    CU::mycutter->CUPS = true;
    CU::mycutter->Send(job);
    EXPECT_EQ(CU::mycutter->response, QStringLiteral("sent: ") + job);
    // The device gets the UTF-8 form plus one line feed, while the response above repeats the job
    // without it.
    EXPECT_EQ(device.waitForJob(), (job + u'\n').toUtf8());
}

TEST_F(AddCutter, SchedulerRefusingTheNameIsShown) {
    SKIP_WITHOUT_CUPS();
    // The slash and the space make this a name that lpadmin itself turns down, so the refusal is
    // real and not staged.
    const QString bad = QStringLiteral("bad/queue name");

    CU::CUPS_AddCutter(bad, QStringLiteral("socket://127.0.0.1:9"));

    ASSERT_EQ(testUi().messages.size(), 1);
    const QString message = testUi().messages[0];
    // Only the beginning and the end are pinned, because the wording between them belongs to
    // lpadmin.
    EXPECT_TRUE(message.startsWith(u"Error: 1lpadmin: ")) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral(" for Command: ") + Settings::get().lpadminPath +
                                 QStringLiteral(" -p bad/queue name -v socket://127.0.0.1:9 -o "
                                                "printer-error-policy=abort-job -E")))
        << message.toStdString();
    EXPECT_EQ(CU::mycutter->QueName, bad);
}

} // namespace
