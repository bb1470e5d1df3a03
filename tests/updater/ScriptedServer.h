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
    // Scripts an answer of status 200 whose body comes in pieces: the head and the first piece at once, each later
    // piece afterMs after the one before. The body is the one given, or pieces of 100 bytes, each of its own letter.
    // Answers the body.
    QByteArray paceBody(int pieces, int afterMs, const QByteArray& headers = {}, QByteArray body = {}) {
        if (body.isEmpty()) {
            for (int i = 0; i < pieces; ++i)
                body += QByteArray(100, char('a' + i));
        }
        script.push_back(
            {0, "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"});
        const qsizetype piece = (body.size() + pieces - 1) / pieces;
        for (qsizetype at = 0; at < body.size(); at += piece)
            script.push_back({at == 0 ? 0 : afterMs, body.mid(at, piece)});
        return body;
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
