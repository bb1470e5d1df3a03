// The CUPS usb backend's listing: its device lines cut into "name|serial|uri", from output the backend writes
// and from a stand-in backend script at the configured path (exit codes, a hung backend, no backend, a backend
// this user may not run).
#include "cutter/CutterUtilities.h"
#include "cutter/DeviceSources.h"

#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include "platform/ModuleState.h"
#include "platform/Settings.h"

#include "support/QtPrint.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

namespace CU = CutterUtilities;
using namespace std::chrono_literals;

namespace {

struct CutCase {
    const char* name;
    QString output;
    QString listing;
};
void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class BackendCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(BackendCut, DeviceLinesBecomeNameSerialUri) {
    EXPECT_EQ(CU::CutBackendOutput(GetParam().output), GetParam().listing);
}

// Lines as the usb backend prints them: class, URI, make and model, info, IEEE 1284 device ID, location.
const QString kEpson = QStringLiteral(
    "direct usb://EPSON/Stylus%20Photo%20R300?serial=L12345678 \"EPSON Stylus Photo R300\" \"EPSON Stylus Photo "
    "R300\" \"MFG:EPSON;CMD:ESCPL2,BDC,D4;MDL:Stylus Photo R300;CLS:PRINTER;DES:EPSON Stylus Photo R300;\" \"\"");
const QString kVinyl = QStringLiteral("direct usb://Vinylcraft/Pro60?serial=VC00112233 \"Vinylcraft Pro60\" "
                                      "\"Vinylcraft Pro60 USB #1\" \"MFG:Vinylcraft;MDL:Pro60;SERN:VC00112233;\" \"\"");
const QString kAcme = QStringLiteral("direct usb://Acme/X100?serial=AC1 \"Acme X100\" \"Acme X100\" "
                                     "\"MFG:Acme;MDL:X100;SERN:AC1;CLS:PRINTER;\" \"\"");

INSTANTIATE_TEST_SUITE_P(
    Cases, BackendCut,
    ::testing::Values(
        CutCase{"EmptyOutput", QString(), QString()},
        CutCase{"SernGivesNineCharacters", kVinyl + u'\n',
                QStringLiteral("Vinylcraft Pro60|VC0011223|usb://Vinylcraft/Pro60?serial=VC00112233")},
        // A short serial takes what follows it, up to nine characters in all.
        CutCase{"ShortSernRunsOn", kAcme + u'\n', QStringLiteral("Acme X100|AC1;CLS:P|usb://Acme/X100?serial=AC1")},
        CutCase{"DirectUsbWithoutSernTakesTheQueryValue", kEpson + u'\n',
                QStringLiteral("EPSON Stylus Photo R300|L12345678|usb://EPSON/Stylus%20Photo%20R300?serial=L12345678")},
        CutCase{"QueryOfAnyNameGivesItsValue",
                QStringLiteral("direct usb://Maker/Model?interface=1 \"Maker Model\" \"\" \"\" \"\"\n"),
                QStringLiteral("Maker Model|1|usb://Maker/Model?interface=1")},
        CutCase{"NoEqualsTakesTheFirstWord", QStringLiteral("direct usb://Maker/Model \"Maker Model\" \"x\"\n"),
                QStringLiteral("Maker Model|direct|usb://Maker/Model")},
        CutCase{"LetterCaseOfTheMarksIsIgnored",
                QStringLiteral("DIRECT USB://M/P \"M P\" \"\" \"MDL:P;sern:123456789012;\"\n"),
                QStringLiteral("M P|123456789|USB://M/P")},
        CutCase{"OtherLinesAreSkippedAndOrderKept",
                QStringLiteral("network socket \"Unknown\" \"AppSocket/HP JetDirect\"\n") + kVinyl + u'\n' +
                    QStringLiteral("serial serial:/dev/ttyS0 \"Unknown\" \"Serial Port #1\"\n") + kEpson + u'\n' +
                    kAcme + u'\n',
                QStringLiteral("Vinylcraft Pro60|VC0011223|usb://Vinylcraft/Pro60?serial=VC00112233\r"
                               "EPSON Stylus Photo R300|L12345678|usb://EPSON/Stylus%20Photo%20R300?serial=L12345678\r"
                               "Acme X100|AC1;CLS:P|usb://Acme/X100?serial=AC1")},
        // Without a final line end the last line gives up its last character.
        CutCase{"LastLineWithoutLineEndLosesItsLastCharacter",
                QStringLiteral("direct usb://M/P?serial=XY \"M P\" \"\" \"\" \"\"\ndirect usb://M/Q?serial=Z9"),
                QStringLiteral("M P|XY|usb://M/P?serial=XY\r|Z|usb://M/Q?serial=Z")},
        CutCase{"CarriageReturnLineEndsLeaveEmptyLinesThatAreSkipped",
                kAcme + QStringLiteral("\r\n") + kVinyl + QStringLiteral("\r\n"),
                QStringLiteral("Acme X100|AC1;CLS:P|usb://Acme/X100?serial=AC1\r"
                               "Vinylcraft Pro60|VC0011223|usb://Vinylcraft/Pro60?serial=VC00112233")},
        // A separator inside the backend's text never splits a field.
        CutCase{"SeparatorsInsideFieldsBecomeBlanks",
                QStringLiteral("direct usb://M/P|Q?serial=A\tB \"M|P\tQ\" \"\" \"\" \"\"\n"),
                QStringLiteral("M P Q|A B|usb://M/P Q?serial=A B")},
        CutCase{"NoQuotesNoBlank", QStringLiteral("direct usb://M/P?serial=1\n"),
                QStringLiteral("|1|usb://M/P?serial=1")},
        CutCase{"ShortLine", QStringLiteral("SERN:\n"), QStringLiteral("||")}),
    [](const auto& info) { return std::string(info.param.name); });

class BackendRun : public ::testing::Test {
protected:
    QString backend(const QString& body) {
        const QString path = TestEnv::writeScript(QStringLiteral("usb"), body);
        Settings s = Settings::get();
        s.cupsUsbBackend = path;
        Settings::set(s);
        return path;
    }
};

TEST_F(BackendRun, ReadsStandardOutputOnlyWithoutMessage) {
    backend(QStringLiteral("echo 'DEBUG: list_devices SERN:NOTADEVICE' >&2\n"
                           "echo 'direct usb://Acme/X100?serial=AC1 \"Acme X100\" \"\" \"SERN:AC0000001;\" \"\"'\n"
                           "echo 'network beh \"Unknown\" \"Backend Error Handler\"'\n"));
    EXPECT_EQ(CU::Mac_USB_GetDevices_backend(), QStringLiteral("Acme X100|AC0000001|usb://Acme/X100?serial=AC1"));
    EXPECT_TRUE(testUi().messages.isEmpty());
}

TEST_F(BackendRun, NonZeroExitIsShownAndTheOutputStillRead) {
    const QString path = backend(QStringLiteral("echo 'direct usb://M/P?serial=1 \"M P\" \"\" \"\" \"\"'\nexit 3\n"));
    EXPECT_EQ(CU::Mac_USB_GetDevices_backend(), QStringLiteral("M P|1|usb://M/P?serial=1"));
    EXPECT_EQ(testUi().messages, QStringList{QStringLiteral("Error: 3 for Command: ") + path});
}

// A backend this user may not run (CUPS installs it for root alone, mode 0700) is no error of the user's: it is
// left out of the listing with one line in the debug log, and nothing of it is run.
struct UnrunnableCase {
    const char* name;
    // Makes the backend in the folder and answers the setting's value.
    std::function<QString(const QString& folder)> make;
    const char* why; // in the debug-log line
};

void PrintTo(const UnrunnableCase& c, std::ostream* os) {
    *os << c.name;
}

class UnrunnableBackend : public BackendRun, public ::testing::WithParamInterface<UnrunnableCase> {};

TEST_P(UnrunnableBackend, IsLeftOutWithOneDebugLine) {
    const QString folder = TestEnv::tempDir();
    const QString ran = folder + QStringLiteral("/backend-ran");
    const QString path = GetParam().make(folder);
    Settings s = Settings::get();
    s.cupsUsbBackend = path;
    Settings::set(s);

    EXPECT_EQ(CU::Mac_USB_GetDevices_backend(), QString());

    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join(" / ").toStdString();
    ASSERT_EQ(testUi().logLines.size(), 1) << testUi().logLines.join(" / ").toStdString();
    EXPECT_TRUE(testUi().logLines[0].contains(QStringLiteral("The CUPS usb backend is left out of the device list: ") +
                                              path + QStringLiteral(": ")))
        << testUi().logLines[0].toStdString();
    EXPECT_TRUE(testUi().logLines[0].contains(QLatin1String(GetParam().why))) << testUi().logLines[0].toStdString();
    EXPECT_FALSE(QFile::exists(ran)) << "the backend ran";
}

// The script would list a device and leave a mark that it ran.
QString markingScript(const QString& folder) {
    return TestEnv::writeScript(QStringLiteral("usb"),
                                QStringLiteral("touch '%1/backend-ran'\n"
                                               "echo 'direct usb://M/P?serial=1 \"M P\" \"\" \"\" \"\"'\n")
                                    .arg(folder));
}

INSTANTIATE_TEST_SUITE_P(
    Backends, UnrunnableBackend,
    ::testing::Values(
        // As Debian installs it for root: this user may read it but not run it. No execute bit at all, so the
        // test holds for root too, who may run any file that has one.
        UnrunnableCase{"NotExecutableForThisUser",
                       [](const QString& folder) {
                           const QString path = markingScript(folder);
                           QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ReadGroup | QFileDevice::ReadOther);
                           return path;
                       },
                       "Permission denied"},
        UnrunnableCase{"Missing", [](const QString& folder) { return folder + QStringLiteral("/no-such-backend"); },
                       "No such file"},
        UnrunnableCase{"BareNameNotOnThePath", [](const QString&) { return QStringLiteral("no-such-usb-backend"); },
                       "not found"},
        // Executable, yet it cannot be started: its interpreter does not exist.
        UnrunnableCase{"CannotBeStarted",
                       [](const QString& folder) {
                           const QString path = folder + QStringLiteral("/usb");
                           QFile f(path);
                           EXPECT_TRUE(f.open(QIODevice::WriteOnly));
                           f.write("#!/no/such/interpreter\ntouch '" + QFile::encodeName(folder) + "/backend-ran'\n");
                           f.close();
                           f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
                           return path;
                       },
                       ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The time limits a case shortens are the program's own again for the next case: a 300 ms limit left behind
// fails whatever runs lpadmin or the backend next on a busy machine.
TEST(ToolTimeLimits, AreTheirInitialValuesAgainAfterAReset) {
    CU::ToolTimeout = 300ms;
    CU::LpTimeout = 300ms;
    ModuleState::resetAll();
    EXPECT_EQ(CU::ToolTimeout, 30s);
    EXPECT_EQ(CU::LpTimeout, 120s);
}

TEST_F(BackendRun, EmptySettingRunsNothing) {
    Settings s = Settings::get();
    s.cupsUsbBackend.clear();
    Settings::set(s);
    EXPECT_EQ(CU::Mac_USB_GetDevices_backend(), QString());
    EXPECT_TRUE(testUi().messages.isEmpty());
}

// The system's own backend, where we may run it: this machine has no USB bus, so it lists nothing.
TEST(BackendSystem, RealBackendListsNothingWithoutUsb) {
    const QFileInfo real(Settings::get().cupsUsbBackend);
    if (!real.isExecutable())
        GTEST_SKIP() << "no runnable usb backend at " << real.filePath().toStdString();
    if (QFileInfo::exists(QStringLiteral("/sys/bus/usb/devices")))
        GTEST_SKIP() << "this machine has a USB bus";
    EXPECT_EQ(CU::Mac_USB_GetDevices_backend(), QString());
    EXPECT_TRUE(testUi().messages.isEmpty());
}

} // namespace
