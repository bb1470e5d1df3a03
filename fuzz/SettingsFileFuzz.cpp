// Feeds arbitrary bytes to the settings reader as the settings file. Whatever the file holds, reading gives
// settings (the defaults where the file has nothing usable) and warnings, never a crash, and a file readable by
// others never gives a password.
#include "FuzzEnvironment.h"

#include <QFile>
#include <cstdint>

namespace {
QString g_file;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::start(argc, argv, false);
    static QTemporaryDir dir;
    g_file = dir.filePath(QStringLiteral("settings.json"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        QFile f(g_file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const bool open = size % 2;
    QFile::setPermissions(g_file, open ? (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther)
                                       : (QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QStringList warnings;
    const Settings s = Settings::load(g_file, &warnings);
    if (open && (!s.fileServerPassword.isEmpty() || !s.dataApiPassword.isEmpty()))
        FuzzEnvironment::finding("a password from a file others can read");
    // The same file read again gives the same settings.
    if (Settings::load(g_file).fileServerUrl != s.fileServerUrl)
        FuzzEnvironment::finding("a second read differs");
    return 0;
}
