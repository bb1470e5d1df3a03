#pragma once
// Whether a program file can run on this computer. An update's program is checked before anything of the installed
// program is touched: it must be an ELF program of the running program's class, byte order and machine, its
// program loader must be on this computer, and that loader must find every library it needs (the running
// program's own loader lists them with "--list", which loads nothing of the program's code and runs none of it).
//
//   Rore::CheckProgramRunsHere(unpacked + "/sorbane"); // raises RuntimeException with the cause in words
#include <QString>
#include <optional>

namespace Rore {

// What the ELF header of a file says about it.
struct ElfIdentity {
    int elfClass = 0;  // ELFCLASS32 or ELFCLASS64
    int byteOrder = 0; // ELFDATA2LSB or ELFDATA2MSB
    int type = 0;      // ET_EXEC, ET_DYN, ...
    int machine = 0;   // EM_X86_64, EM_AARCH64, ...
    // The program loader it names ("" when it names none, as a static program). Read only from a file of the
    // running program's class and byte order: another's is refused before its loader matters.
    QString interpreter;
};

// The identity of an ELF file; nullopt, with why in error, for a file that cannot be read or is no ELF file.
std::optional<ElfIdentity> ReadElfIdentity(const QString& path, QString* error = nullptr);
// The running program's identity (its own file, read once); nullopt when it cannot be read.
const std::optional<ElfIdentity>& RunningProgramIdentity();
// The kind of computer a program is built for, as its user calls it ("x86-64", "AArch64 (64-bit ARM)"), with the
// word size and byte order when they are not the machine's usual ones.
QString ComputerKind(const ElfIdentity& identity);

// Raises RuntimeException, with a message for the user, when the file is no program this computer can run; the
// detail (the header's values, the loader's answer) goes to the debug log.
void CheckProgramRunsHere(const QString& path);
// How long the loader may take to list a program's libraries, in milliseconds (it takes some tens).
inline constexpr int kLoaderCheckTimeoutMs = 10000;

} // namespace Rore
