#include "platform/Process.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <fcntl.h>
#include <utility>

namespace {

// How far the writer may run ahead of the program reading its input.
constexpr qint64 kInputAhead = 1024 * 1024;
// The input pipe of a program fed a large input: as deep as an unprivileged process may make it (Linux's default
// limit), so the program finds its next bytes waiting instead of waiting on the writer at every 64 KiB.
constexpr int kDeepInputPipe = 1024 * 1024;

ProcessResult run(const QString& program, const QStringList& args, const std::function<QByteArray()>& input,
                  int timeoutMs, bool deepInput = false) {
    ProcessResult r;
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    // Widened in the child, whose standard input is the pipe by then; a pipe that stays as it is works the same,
    // only slower.
    if (deepInput)
        p.setChildProcessModifier([] { ::fcntl(0, F_SETPIPE_SZ, kDeepInputPipe); });
    p.start(QIODevice::ReadWrite);
    if (!p.waitForStarted(timeoutMs)) {
        r.errorText = p.errorString();
        return r;
    }
    r.started = true;
    const QDeadlineTimer deadline(timeoutMs);
    bool timedOut = false;
    // The input goes a piece at a time, each handed to the process before the next is made; a program that stops
    // reading (it ended, or closed its input) ends the writing, not the run.
    bool first = true;
    for (QByteArray piece = input(); !piece.isEmpty() && p.state() == QProcess::Running; piece = input()) {
        p.write(piece);
        // The first piece goes into the pipe at once: the program has it while it starts and the next are made.
        if (std::exchange(first, false))
            p.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
        while (p.bytesToWrite() > kInputAhead && !timedOut) {
            if (!p.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))) && deadline.hasExpired())
                timedOut = true;
            if (p.state() != QProcess::Running)
                break;
        }
        if (timedOut || p.state() != QProcess::Running)
            break;
    }
    p.closeWriteChannel();
    // A program that ended while it was fed has finished already: waiting for it would only say so.
    if (!timedOut && p.state() != QProcess::NotRunning &&
        !p.waitForFinished(int(qMax<qint64>(1, deadline.remainingTime()))))
        timedOut = true;
    if (timedOut) {
        r.timedOut = true;
        r.errorText = QStringLiteral("timed out");
        p.kill();
        p.waitForFinished(1000);
    }
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    if (!r.timedOut) {
        if (p.exitStatus() == QProcess::CrashExit) {
            r.errorText = p.errorString();
            r.exitCode = -1;
        } else {
            r.exitCode = p.exitCode();
        }
    }
    return r;
}

} // namespace

ProcessResult runProcess(const QString& program, const QStringList& args, const QByteArray& input, int timeoutMs) {
    bool given = false;
    return run(
        program, args,
        [&] {
            const bool first = !given;
            given = true;
            return first ? input : QByteArray();
        },
        timeoutMs);
}

ProcessResult runProcessFeeding(const QString& program, const QStringList& args,
                                const std::function<QByteArray()>& input, int timeoutMs) {
    return run(program, args, input, timeoutMs, true);
}

QString commandErrorText(const QString& program, const QStringList& args, const ProcessResult& r) {
    QString output = QString::fromUtf8(r.out + r.err);
    if (!r.started || r.timedOut || output.isEmpty())
        output += r.errorText;
    return QStringLiteral("Error: ") + QString::number(r.exitCode) + output + QStringLiteral(" for Command: ") +
           (QStringList{program} + args).join(u' ');
}
