#pragma once
// Runs a program with an argument vector (never through a shell), optionally feeding its standard input.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

struct ProcessResult {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QString errorText; // why it did not start or finish
};

ProcessResult runProcess(const QString& program, const QStringList& args, const QByteArray& input = {},
                         int timeoutMs = 30000);
// The same, with the standard input made a piece at a time by `input` (an empty piece ends it), so an input of
// megabytes need not be held whole. The time-out counts from the start to the end of the whole run.
ProcessResult runProcessFeeding(const QString& program, const QStringList& args,
                                const std::function<QByteArray()>& input, int timeoutMs);

// How the program reports a command that failed: "Error: " + exit code (-1 when it did not start or was
// stopped) + its output (standard output, then error; why it did not start or finish when it said nothing)
// + " for Command: " + the program and its arguments joined by blanks.
QString commandErrorText(const QString& program, const QStringList& args, const ProcessResult& r);
