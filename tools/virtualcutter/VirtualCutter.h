#pragma once
// What a cutter would have cut: the pen-down strokes of an HP-GL job, drawn to a picture, and a listener that
// takes jobs the way a cutter behind a CUPS socket:// queue does (one job per connection, ended by the
// sender closing its side).
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPolygon>
#include <QString>
#include <QTcpServer>
#include <vector>

class QTcpSocket;

namespace VirtualCutter {

// The polylines the knife would follow with the pen down, in plotter units. Understands IN, PU, PD, PA and
// PR with any number of coordinate pairs, with or without ";" between commands; everything else (device
// escapes, labels, scaling, arcs and feed commands) is passed over.
std::vector<QPolygon> penDownStrokes(const QByteArray& hpgl);

// The strokes drawn black on white, scaled to fit maxSide pixels with the plotter's origin, facing the way the
// nest canvas draws the film: x along the roll to the right, y across it downwards. The origin's corner is marked
// in kOriginMarkColour: an arm of kOriginMarkArm pixels along each axis from the origin, each ending in an arrow
// that points the way its axis grows. Nothing to draw gives a small picture with the mark alone.
QImage render(const std::vector<QPolygon>& strokes, int maxSide = 1600);
inline const QColor kOriginMarkColour{0xCE, 0x16, 0x20};
constexpr int kOriginMarkArm = 36;
// Room around the drawing: the mark fits there when the cuts lie at the origin's top left.
constexpr int kOriginMarkMargin = 48;

class Server : public QObject {
    Q_OBJECT
public:
    // Jobs are stored in folder as job-0001.plt (the bytes as received) and job-0001.png, numbered on after the
    // jobs the folder already holds; none is written over.
    explicit Server(const QDir& folder, QObject* parent = nullptr);

    // Listens on host:port (port 0: any free port). False with errorString() on failure.
    bool listen(const QString& host, quint16 port);
    quint16 port() const { return server_.serverPort(); }
    QString errorString() const { return server_.errorString(); }
    int jobCount() const { return jobs_; }

signals:
    void jobStored(int number, const QString& pltPath, const QString& pngPath, qsizetype bytes, int strokes);
    void storeFailed(const QString& why);

private:
    void accept();
    void finish(QTcpSocket* socket, const QByteArray& data);

    QDir folder_;
    QTcpServer server_;
    int jobs_ = 0;       // received by this server
    int lastNumber_ = 0; // the file number of the last job stored
};

} // namespace VirtualCutter
