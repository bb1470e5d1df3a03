#include "platform/Process.h"

#include <QProcess>

ProcessResult runProcess(const QString& program, const QStringList& args, const QByteArray& input, int timeoutMs) {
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
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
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

QString commandErrorText(const QString& program, const QStringList& args, const ProcessResult& r) {
    QString output = QString::fromUtf8(r.out + r.err);
    if (!r.started || r.timedOut || output.isEmpty())
        output += r.errorText;
    return QStringLiteral("Error: ") + QString::number(r.exitCode) + output + QStringLiteral(" for Command: ") +
           (QStringList{program} + args).join(u' ');
}
