#include "platform/Process.h"

#include <QDeadlineTimer>
#include <QProcess>

namespace {

// How far the writer may run ahead of the program reading its input.
constexpr qint64 kInputAhead = 256 * 1024;

ProcessResult run(const QString& program, const QStringList& args, const std::function<QByteArray()>& input,
                  int timeoutMs) {
    ProcessResult r;
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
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
    for (QByteArray piece = input(); !piece.isEmpty() && p.state() == QProcess::Running; piece = input()) {
        p.write(piece);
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
    return run(program, args, input, timeoutMs);
}

QString commandErrorText(const QString& program, const QStringList& args, const ProcessResult& r) {
    QString output = QString::fromUtf8(r.out + r.err);
    if (!r.started || r.timedOut || output.isEmpty())
        output += r.errorText;
    return QStringLiteral("Error: ") + QString::number(r.exitCode) + output + QStringLiteral(" for Command: ") +
           (QStringList{program} + args).join(u' ');
}
