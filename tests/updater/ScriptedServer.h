#pragma once
// A plain HTTP server of the updater's tests, in the test's own thread.
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <vector>

namespace UpdaterTest {

// A plain HTTP server in this thread that answers each connection with a script: pieces of bytes, each after a
// pause. It records every request head it receives.
class ScriptedServer : public QObject {
public:
    struct Piece {
        int afterMs;
        QByteArray bytes;
    };
    std::vector<Piece> script;
    bool closeAtEnd = true;
    QList<QByteArray> heads;

    ScriptedServer() {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* c = server_.nextPendingConnection()) {
                auto* buffer = new QByteArray;
                connect(c, &QObject::destroyed, [buffer] { delete buffer; });
                connect(c, &QTcpSocket::readyRead, c, [this, c, buffer] {
                    *buffer += c->readAll();
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0 || buffer->isEmpty())
                        return;
                    heads << buffer->left(end);
                    buffer->clear();
                    play(c, 0);
                });
            }
        });
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    QString urlWithCredentials(const QString& credentials, const QString& path) const {
        return QStringLiteral("http://%1@127.0.0.1:%2%3").arg(credentials).arg(server_.serverPort()).arg(path);
    }

private:
    void play(QTcpSocket* c, size_t i) {
        if (i >= script.size()) {
            if (closeAtEnd)
                c->disconnectFromHost();
            return;
        }
        QPointer<QTcpSocket> guard(c);
        QTimer::singleShot(script[i].afterMs, this, [this, guard, i] {
            if (!guard)
                return;
            guard->write(script[i].bytes);
            play(guard, i + 1);
        });
    }
    QTcpServer server_;
};

} // namespace UpdaterTest
