// Feeds arbitrary bytes to the updater's check of a new program's file, and checks it against a reading of the ELF
// header of its own: a file it accepts is an ELF program of this computer's class, byte order and machine, whose
// loader (when it names one) is a file here; whatever it refuses is refused with a cause in words.
#include "FuzzEnvironment.h"
#include "updater/ProgramFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstring>
#include <elf.h>

namespace {

quint16 read16(const std::uint8_t* p, bool bigEndian) {
    return bigEndian ? quint16(p[0] << 8 | p[1]) : quint16(p[1] << 8 | p[0]);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::start(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QString file = [] {
        const QString dir = QDir::tempPath() + QStringLiteral("/programformat-fuzz-%1").arg(::getpid());
        QDir().mkpath(dir);
        return dir + QStringLiteral("/sorbane");
    }();
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            FuzzEnvironment::finding("the fuzz target cannot write its file");
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString why;
    const std::optional<Rore::ElfIdentity> id = Rore::ReadElfIdentity(file, &why);
    const bool elf = size >= EI_NIDENT + 4 && std::memcmp(data, ELFMAG, SELFMAG) == 0;
    if (id && !elf)
        FuzzEnvironment::finding("a file that is no ELF file read as one");
    if (!id && why.isEmpty())
        FuzzEnvironment::finding("an identity refused without its cause");
    if (id) {
        const bool big = data[EI_DATA] == ELFDATA2MSB;
        if (id->elfClass != data[EI_CLASS] || id->byteOrder != data[EI_DATA] ||
            id->type != read16(data + EI_NIDENT, big) || id->machine != read16(data + EI_NIDENT + 2, big))
            FuzzEnvironment::finding("an identity that is not the header's");
        if (id->interpreter.contains(QChar(0)) || id->interpreter.size() > 4096)
            FuzzEnvironment::finding("a loader's path that is no path", id->interpreter);
        if (Rore::ComputerKind(*id).isEmpty())
            FuzzEnvironment::finding("a kind of computer without a name");
    }

    bool accepted = false;
    try {
        Rore::CheckProgramRunsHere(file);
        accepted = true;
    } catch (const RuntimeException& e) {
        if (e.message().isEmpty())
            FuzzEnvironment::finding("a program refused without its cause");
    }
    if (!accepted)
        return 0;
    const std::optional<Rore::ElfIdentity>& ours = Rore::RunningProgramIdentity();
    if (!id || !ours || id->elfClass != ours->elfClass || id->byteOrder != ours->byteOrder ||
        id->machine != ours->machine)
        FuzzEnvironment::finding("a program of another computer accepted");
    if (id->type != ET_EXEC && id->type != ET_DYN)
        FuzzEnvironment::finding("an ELF file that is no program accepted");
    if (!id->interpreter.isEmpty() &&
        (!QFileInfo(id->interpreter).isAbsolute() || !QFileInfo(id->interpreter).isFile()))
        FuzzEnvironment::finding("a program whose loader is not here accepted", id->interpreter);
    return 0;
}
