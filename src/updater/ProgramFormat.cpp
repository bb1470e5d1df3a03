/*
 * Decides whether an update's program file can run here by comparing its ELF header with that of
 * the running program. ReadElfIdentity() turns a file into an ElfIdentity, checking sizes and
 * offsets before it uses them; CheckProgramRunsHere() reads one for the update, takes the running
 * program's from RunningProgramIdentity(), and goes from the cheap header tests to starting the
 * loader. The loader comes last because it is the one step that runs another process. Each
 * rejection ends in refuse(), which logs the detail and throws the user's text.
 */
#include "updater/ProgramFormat.h"

#include "platform/Exceptions.h"
#include "platform/Process.h"
#include "platform/Ui.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <elf.h>
#include <vector>

namespace Rore {

namespace {

// The ELF structures of the running program's own class: a file of another class is refused before its program
// headers are read.
#if __SIZEOF_POINTER__ == 8
using Ehdr = Elf64_Ehdr;
using Phdr = Elf64_Phdr;
#else
using Ehdr = Elf32_Ehdr;
using Phdr = Elf32_Phdr;
#endif

// What a file's identification bytes must say for the Ehdr and Phdr layouts chosen above to fit
// it.
constexpr int kNativeClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr int kNativeOrder = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB;
// A program has about a dozen program headers; a header that claims thousands is no program's.
constexpr int kMaxProgramHeaders = 512;
// A loader's path is a short absolute path ("/lib64/ld-linux-x86-64.so.2").
constexpr quint64 kMaxInterpreterBytes = 4096;

// Puts the number together byte by byte in the file's own order, so it also works for files of the
// other byte order. The bytes 3E 00 read as little-endian give 0x003E, which is 62 (EM_X86_64);
// read as big-endian they would give 0x3E00.
quint16 read16(const unsigned char* p, int order) {
    return order == ELFDATA2MSB ? quint16(p[0] << 8 | p[1]) : quint16(p[1] << 8 | p[0]);
}

// Lets a failing check store its cause and return the empty result in one statement; error may be
// null.
std::optional<ElfIdentity> refused(QString* error, const QString& why) {
    if (error)
        *error = why;
    return std::nullopt;
}

// The usual class and order decide what ComputerKind() leaves unsaid. A 0 equals no real class or
// order, so for such a machine that property is always spelled out.
struct Machine {
    int number;
    const char* name;
    int usualClass; // 0: either
    int usualOrder; // 0: either
};

const Machine kMachines[] = {
    {EM_X86_64, "x86-64", ELFCLASS64, ELFDATA2LSB},
    {EM_386, "x86 (32-bit)", ELFCLASS32, ELFDATA2LSB},
    {EM_AARCH64, "AArch64 (64-bit ARM)", ELFCLASS64, ELFDATA2LSB},
    {EM_ARM, "ARM (32-bit)", ELFCLASS32, ELFDATA2LSB},
    {EM_RISCV, "RISC-V", 0, ELFDATA2LSB},
    {EM_LOONGARCH, "LoongArch", ELFCLASS64, ELFDATA2LSB},
    {EM_PPC64, "POWER (64-bit)", ELFCLASS64, 0},
    {EM_PPC, "PowerPC (32-bit)", ELFCLASS32, ELFDATA2MSB},
    {EM_S390, "IBM Z", 0, ELFDATA2MSB},
    {EM_MIPS, "MIPS", 0, 0},
    {EM_SPARCV9, "SPARC (64-bit)", ELFCLASS64, ELFDATA2MSB},
    {EM_SPARC, "SPARC (32-bit)", ELFCLASS32, ELFDATA2MSB},
    {EM_IA_64, "Itanium", ELFCLASS64, ELFDATA2LSB},
};

QString headerText(const ElfIdentity& id) {
    return QStringLiteral("class %1, byte order %2, type %3, machine %4, loader \"%5\"")
        .arg(id.elfClass)
        .arg(id.byteOrder)
        .arg(id.type)
        .arg(id.machine)
        .arg(id.interpreter);
}

// Refuses the program: the user reads why, the debug log has what was found.
[[noreturn]] void refuse(const QString& path, const QString& shown, const QString& detail) {
    Ui::debugLogWithPath(QStringLiteral("The update's program %1 was refused: %2").arg(path, detail));
    throw RuntimeException(shown);
}

} // namespace

std::optional<ElfIdentity> ReadElfIdentity(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(error, QStringLiteral("it cannot be read (%1)").arg(file.errorString()));
    // May return fewer bytes than asked for from a short file, so each later step checks the size
    // it needs.
    const QByteArray head = file.read(sizeof(Ehdr));
    const auto* h = reinterpret_cast<const unsigned char*>(head.constData());
    // The 16 identification bytes and the two 16-bit fields after them make 20 bytes, the least
    // that the reads of type and machine below need. The size is tested first, so the comparison
    // stays within the data.
    if (head.size() < EI_NIDENT + 4 || std::memcmp(h, ELFMAG, SELFMAG) != 0)
        return refused(error, QStringLiteral("it is no ELF file"));
    ElfIdentity id;
    id.elfClass = h[EI_CLASS];
    id.byteOrder = h[EI_DATA];
    if ((id.elfClass != ELFCLASS32 && id.elfClass != ELFCLASS64) ||
        (id.byteOrder != ELFDATA2LSB && id.byteOrder != ELFDATA2MSB))
        return refused(error, QStringLiteral("its ELF class or byte order is unknown"));
    // Type and machine stand at the same places in every class.
    id.type = read16(h + EI_NIDENT, id.byteOrder);
    id.machine = read16(h + EI_NIDENT + 2, id.byteOrder);
    // The loader stays empty here, which would otherwise mean a static program.
    // CheckProgramRunsHere() compares class and byte order before it looks at the loader, and that
    // order must be kept.
    if (id.elfClass != kNativeClass || id.byteOrder != kNativeOrder)
        return id;

    if (head.size() < qsizetype(sizeof(Ehdr)))
        return refused(error, QStringLiteral("its header is cut short"));
    Ehdr header;
    // Copied rather than cast, because the byte array does not promise the alignment that the
    // structure needs.
    std::memcpy(&header, h, sizeof header);
    // Without program headers there can be no loader entry, so the identity is complete.
    if (header.e_phnum == 0)
        return id;
    // The entry size must match Phdr because the table is walked in steps of that size. The offset
    // is compared as unsigned before the cast, since a huge value would turn negative as qint64.
    // The limit on the count keeps the read below small: 512 entries of 56 bytes are 28672 bytes
    // in the 64-bit class.
    if (header.e_phentsize != sizeof(Phdr) || header.e_phnum > kMaxProgramHeaders ||
        header.e_phoff > quint64(file.size()) || !file.seek(static_cast<qint64>(header.e_phoff)))
        return refused(error, QStringLiteral("its program headers cannot be read"));
    const QByteArray table = file.read(qint64(header.e_phnum) * qint64(sizeof(Phdr)));
    // An offset within the file does not mean that the whole table is, so the length read is
    // checked before the loop relies on it.
    if (table.size() != qsizetype(header.e_phnum) * qsizetype(sizeof(Phdr)))
        return refused(error, QStringLiteral("its program headers are cut short"));
    // The first loader entry decides; if the loop finds none, the loader stays empty and the
    // program counts as static.
    for (int i = 0; i < header.e_phnum; ++i) {
        Phdr ph;
        std::memcpy(&ph, table.constData() + qsizetype(i) * qsizetype(sizeof(Phdr)), sizeof ph);
        if (ph.p_type != PT_INTERP)
            continue;
        // Two bytes are the least that can hold a path, one character and its NUL. The upper limit
        // bounds the read before its size is taken from the file.
        if (ph.p_filesz < 2 || ph.p_filesz > kMaxInterpreterBytes || ph.p_offset > quint64(file.size()) ||
            !file.seek(static_cast<qint64>(ph.p_offset)))
            return refused(error, QStringLiteral("the loader it names cannot be read"));
        const QByteArray name = file.read(qint64(ph.p_filesz));
        // One path, ended by its NUL and holding no other.
        if (name.size() != qsizetype(ph.p_filesz) || !name.endsWith('\0') || name.indexOf('\0') != name.size() - 1)
            return refused(error, QStringLiteral("the loader it names cannot be read"));
        // The closing NUL is cut off: "/lib64/ld-linux-x86-64.so.2" takes 28 bytes in the file and
        // gives 27 characters.
        id.interpreter = QFile::decodeName(name.left(name.size() - 1));
        break;
    }
    return id;
}

const std::optional<ElfIdentity>& RunningProgramIdentity() {
    // The static runs the lambda on the first call only, and a failure is remembered just like a
    // success. The reference returned stays valid until the program ends.
    static const std::optional<ElfIdentity> identity = [] {
        QString why;
        std::optional<ElfIdentity> id = ReadElfIdentity(QStringLiteral("/proc/self/exe"), &why);
        if (!id)
            Ui::debugLogWithPath(QStringLiteral("The running program's own file cannot be read: ") + why);
        return id;
    }();
    return identity;
}

// For example, 64-bit RISC-V gives "RISC-V, 64-bit", a big-endian AArch64 file "AArch64 (64-bit
// ARM), big-endian", and an unlisted number 999 "machine type 999, 64-bit, little-endian".
QString ComputerKind(const ElfIdentity& id) {
    const Machine* known = nullptr;
    for (const Machine& m : kMachines) {
        if (m.number == id.machine)
            known = &m;
    }
    QString kind = known ? QString::fromLatin1(known->name) : QStringLiteral("machine type %1").arg(id.machine);
    if (!known || known->usualClass != id.elfClass)
        kind += id.elfClass == ELFCLASS64 ? QStringLiteral(", 64-bit") : QStringLiteral(", 32-bit");
    if (!known || known->usualOrder != id.byteOrder)
        kind += id.byteOrder == ELFDATA2MSB ? QStringLiteral(", big-endian") : QStringLiteral(", little-endian");
    return kind;
}

void CheckProgramRunsHere(const QString& path) {
    QString why;
    const std::optional<ElfIdentity> id = ReadElfIdentity(path, &why);
    if (!id)
        refuse(path,
               QStringLiteral("The update's program is not a program this computer can run: it is no Linux "
                              "(ELF) program."),
               why);
    // refuse() does not return, so id holds a value from here on; the same goes for ours after the
    // next test.
    const std::optional<ElfIdentity>& ours = RunningProgramIdentity();
    if (!ours)
        refuse(path,
               QStringLiteral("The update's program could not be checked: this program cannot read its own file."),
               headerText(*id));
    // All three must match, since one machine number can stand for files of either class or byte
    // order.
    if (id->elfClass != ours->elfClass || id->byteOrder != ours->byteOrder || id->machine != ours->machine)
        refuse(path,
               QStringLiteral("The update's program is built for another kind of computer (%1), not for this one "
                              "(%2).")
                   .arg(ComputerKind(*id), ComputerKind(*ours)),
               headerText(*id));
    // Position-independent programs carry ET_DYN, the type that shared libraries have too, so both
    // types must pass.
    if (id->type != ET_EXEC && id->type != ET_DYN)
        refuse(path, QStringLiteral("The update's program file is no program: it is another kind of ELF file."),
               headerText(*id));
    if (id->interpreter.isEmpty())
        return; // a static program: the kernel loads it alone
    // A relative path would be looked up from the current folder, so it is refused even if a file
    // is there. isFile() follows links, so a loader that is a link to a regular file passes.
    if (!QFileInfo(id->interpreter).isAbsolute() || !QFileInfo(id->interpreter).isFile())
        refuse(path, QStringLiteral("The update's program needs a program loader that this computer does not have."),
               headerText(*id));
    if (ours->interpreter.isEmpty()) {
        Ui::debugLogWithPath(QStringLiteral("The libraries of the update's program %1 were not checked: this "
                                            "program names no loader of its own.")
                                 .arg(path));
        return;
    }
    // The running program's own loader, never one the update names: it only lists what it would load.
    const ProcessResult listed =
        runProcess(ours->interpreter, {QStringLiteral("--list"), path}, {}, kLoaderCheckTimeoutMs);
    // A loader that did not start, did not end in time or reported an error all count as a
    // refusal. After a timeout the exit code says nothing, so the log has "nothing in time" in its
    // place.
    if (!listed.started || listed.timedOut || listed.exitCode != 0)
        refuse(path,
               QStringLiteral("The update's program cannot be started on this computer: a library it needs is "
                              "missing or cannot be loaded."),
               QStringLiteral("%1 --list answered %2: %3 %4")
                   .arg(ours->interpreter)
                   .arg(listed.timedOut ? QStringLiteral("nothing in time") : QString::number(listed.exitCode))
                   .arg(QString::fromLocal8Bit(listed.err).trimmed(), QString::fromLocal8Bit(listed.out).trimmed()));
}

} // namespace Rore
