// A cutter that exists only on loopback: point a raw CUPS queue at it (lpadmin -p Q -E -v
// socket://127.0.0.1:PORT) or write to the port directly, and every job is kept with a picture of its cuts.
//   virtualcutter [--host H] [--port N] [--out DIR] [--jobs N]
// Prints "listening on H:PORT" once ready and one line per stored job; with --jobs it ends after N jobs.
#include "virtualcutter/VirtualCutter.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

namespace {
void usage() {
    std::fprintf(stderr, "usage: virtualcutter [--host H] [--port N] [--out DIR] [--jobs N]\n");
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    QString out = QDir::currentPath();
    int maxJobs = 0;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (i + 1 >= args.size()) {
            usage();
            return 2;
        }
        const QString value = args[++i];
        bool ok = true;
        if (arg == QLatin1String("--host"))
            host = value;
        else if (arg == QLatin1String("--port"))
            port = static_cast<quint16>(value.toUShort(&ok));
        else if (arg == QLatin1String("--out"))
            out = value;
        else if (arg == QLatin1String("--jobs"))
            maxJobs = value.toInt(&ok);
        else
            ok = false;
        if (!ok) {
            usage();
            return 2;
        }
    }
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "virtualcutter: cannot create %s\n", qPrintable(out));
        return 1;
    }

    VirtualCutter::Server server{QDir(out)};
    QObject::connect(&server, &VirtualCutter::Server::jobStored,
                     [&](int n, const QString& plt, const QString& png, qsizetype bytes, int strokes) {
                         std::printf("job %d: %lld bytes, %d pen-down strokes -> %s %s\n", n,
                                     static_cast<long long>(bytes), strokes, qPrintable(plt), qPrintable(png));
                         std::fflush(stdout);
                         if (maxJobs > 0 && n >= maxJobs)
                             app.quit();
                     });
    QObject::connect(&server, &VirtualCutter::Server::storeFailed,
                     [](const QString& why) { std::fprintf(stderr, "virtualcutter: %s\n", qPrintable(why)); });
    if (!server.listen(host, port)) {
        std::fprintf(stderr, "virtualcutter: cannot listen on %s:%u: %s\n", qPrintable(host), port,
                     qPrintable(server.errorString()));
        return 1;
    }
    std::printf("listening on %s:%u\n", qPrintable(host), server.port());
    std::fflush(stdout);
    return app.exec();
}
