// The check of an update's program before anything of the installed program is touched: an ELF program of this
// computer's kind whose loader and libraries are here; everything else is refused with its cause in words.
#include "updater/ProgramFormat.h"

#include "UpdaterTestUtil.h"
#include "platform/Exceptions.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include <QFileInfo>
#include <elf.h>
#include <functional>
#include <gtest/gtest.h>

using namespace UpdaterTest;

namespace {

// What the check says of a file: "" when it passes.
QString refusal(const QString& path) {
    // The check returns normally when the program passes and throws otherwise. An exception of
    // another type isn't caught here and fails the test, so it can't pass for a refusal.
    try {
        Rore::CheckProgramRunsHere(path);
        return {};
    } catch (const RuntimeException& e) {
        return e.message();
    }
}

QString program(const QString& name, const QByteArray& bytes) {
    const QString path = TestEnv::tempDir() + "/" + name;
    // The owner's execute permission is set, so a refusal comes from the file's contents and not
    // from a missing permission.
    writeFile(path, bytes, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(ProgramFormat, TheRunningProgramAndTheStandInAreOfThisComputer) {
    const std::optional<Rore::ElfIdentity>& ours = Rore::RunningProgramIdentity();
    ASSERT_TRUE(ours.has_value());
    // The pointer size of the test itself tells which ELF class the running program must have.
    EXPECT_EQ(ours->elfClass, sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32);
    EXPECT_FALSE(ours->interpreter.isEmpty());
    const std::optional<Rore::ElfIdentity> standIn = Rore::ReadElfIdentity(SORBANE_FAKE_PROGRAM);
    ASSERT_TRUE(standIn.has_value());
    EXPECT_EQ(standIn->machine, ours->machine);
    EXPECT_EQ(standIn->interpreter, ours->interpreter);
    EXPECT_EQ(refusal(program("sorbane", fakeProgram())), "");
    // A program the kernel loads alone (a static one) needs no loader to be checked.
    if (QFileInfo::exists("/sbin/ldconfig") && Rore::ReadElfIdentity("/sbin/ldconfig")->interpreter.isEmpty()) {
        EXPECT_EQ(refusal("/sbin/ldconfig"), "");
    }
}

TEST(ProgramFormat, AnythingElseIsRefusedWithItsCauseAndTheDetailLogged) {
    const Rore::ElfIdentity ours = *Rore::RunningProgramIdentity();
    // Picks a machine type that is sure to differ: x86-64 on an ARM computer, AArch64 on others.
    const int other = ours.machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
    Rore::ElfIdentity otherKind = ours;
    otherKind.machine = other;
    const QString loader = ours.interpreter;
    // Only the last character changes, so a loader path ending in ".so.2" becomes one ending in
    // ".so.9". The length stays the same, as it does for "libc.so.6" and "libq.so.6" below.
    const QByteArray missingLoader = (loader.left(loader.size() - 1) + "9").toUtf8();
    // Changes one byte in a fresh copy of the program. EI_CLASS and EI_DATA index the
    // identification bytes at the start of an ELF file. Offset 16 is where the file type begins,
    // right after those 16 bytes; on a little-endian computer, writing ET_REL there yields the
    // "type 1" expected in the log.
    const auto patched = [](int at, char value) {
        QByteArray bytes = fakeProgram();
        bytes[at] = value;
        return bytes;
    };
    const QString notOurs = "The update's program is not a program this computer can run: it is no Linux (ELF) "
                            "program.";
    // The field shown is the whole message for the user, and logged is a fragment that must appear
    // in the log. An empty shown, as in the byte order row, means that just the beginning of the
    // message is compared.
    const struct {
        const char* name;
        QByteArray bytes;
        QString shown;
        QString logged;
    } cases[] = {
        {"for another processor", programForMachine(other),
         "The update's program is built for another kind of computer (" + Rore::ComputerKind(otherKind) +
             "), not for this one (" + Rore::ComputerKind(ours) + ").",
         QString("machine %1").arg(other)},
        {"of the other word size", patched(EI_CLASS, ours.elfClass == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64),
         "The update's program is built for another kind of computer (" + Rore::ComputerKind(ours) +
             (ours.elfClass == ELFCLASS64 ? ", 32-bit" : ", 64-bit") + "), not for this one (" +
             Rore::ComputerKind(ours) + ").",
         "class "},
        {"of the other byte order",
         patched(EI_DATA, ours.byteOrder == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB),
         {},
         "byte order "},
        {"an object file, no program", patched(16, ET_REL),
         "The update's program file is no program: it is another kind of ELF file.", "type 1"},
        {"a shell script", "#!/bin/sh\ntouch PWNED\n", notOurs, "no ELF file"},
        {"text without a first line", "touch PWNED\n", notOurs, "no ELF file"},
        {"an empty file", "", notOurs, "no ELF file"},
        {"the ELF magic alone",
         "\x7f"
         "ELF",
         notOurs, "no ELF file"},
        {"a header cut short", fakeProgram().left(40), notOurs, "cut short"},
        {"program headers beyond its end", fakeProgram().left(200), notOurs, "program headers"},
        {"a loader this computer lacks", programNaming(loader.toUtf8(), missingLoader),
         "The update's program needs a program loader that this computer does not have.", missingLoader},
        {"a library this computer lacks", programNaming("libc.so.6", "libq.so.6"),
         "The update's program cannot be started on this computer: a library it needs is missing or cannot be "
         "loaded.",
         "libq.so.6"},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so a fragment logged for an earlier file can't satisfy this one.
        testUi().logLines.clear();
        // The distance from the start of the table is the row's index, giving "p-0", "p-1" and so
        // on. This works because c is a reference into the table; with a copy the subtraction
        // would be meaningless.
        const QString shown = refusal(program(QString("p-%1").arg(&c - cases), c.bytes));
        if (c.shown.isEmpty())
            EXPECT_TRUE(shown.startsWith("The update's program is built for another kind of computer (")) << c.name;
        else
            EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_TRUE(testUi().logLines.join("\n").contains(c.logged))
            << c.name << ": " << testUi().logLines.join("\n").toStdString();
    }
    // Nothing of any of them ran.
    EXPECT_FALSE(QFileInfo::exists(TestEnv::tempDir() + "/PWNED"));
    // The script rows name PWNED without a folder, so it would appear in the working directory of
    // whatever ran them. Hence the look here as well as in the temporary folder.
    EXPECT_FALSE(QFileInfo::exists("PWNED"));
}

TEST(ProgramFormat, ComputerKindsNameTheMachineAndWhatIsUnusualAboutIt) {
    // A word size or byte order that is usual for the machine goes unmentioned, and a deviation is
    // appended: 32-bit x86-64 becomes "x86-64, 32-bit". RISC-V has no single usual size, so its
    // size is given even for 64 bits. An unknown machine is shown by number with both properties.
    const struct {
        int elfClass, byteOrder, machine;
        const char* kind;
    } cases[] = {
        {ELFCLASS64, ELFDATA2LSB, EM_X86_64, "x86-64"},
        {ELFCLASS32, ELFDATA2LSB, EM_386, "x86 (32-bit)"},
        {ELFCLASS64, ELFDATA2LSB, EM_AARCH64, "AArch64 (64-bit ARM)"},
        {ELFCLASS32, ELFDATA2LSB, EM_X86_64, "x86-64, 32-bit"},
        {ELFCLASS64, ELFDATA2MSB, EM_AARCH64, "AArch64 (64-bit ARM), big-endian"},
        {ELFCLASS64, ELFDATA2LSB, EM_RISCV, "RISC-V, 64-bit"},
        {ELFCLASS64, ELFDATA2MSB, EM_PPC64, "POWER (64-bit), big-endian"},
        {ELFCLASS32, ELFDATA2LSB, 9999, "machine type 9999, 32-bit, little-endian"},
    };
    for (const auto& c : cases) {
        // The interpreter is left unset, since these three fields are enough to form the text.
        Rore::ElfIdentity id;
        id.elfClass = c.elfClass;
        id.byteOrder = c.byteOrder;
        id.machine = c.machine;
        EXPECT_EQ(Rore::ComputerKind(id), c.kind);
    }
}
