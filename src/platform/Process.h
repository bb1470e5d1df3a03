#pragma once
// Runs a program with an argument vector (never through a shell), optionally feeding its standard input.
#include <QByteArray>
#include <QString>
#include <QStringList>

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
