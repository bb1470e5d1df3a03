/*
 * Plays a cutter on the network: it takes each connection's bytes as one plotter job, stores them
 * unchanged and draws the cuts as a picture beside them. Server collects the bytes until the
 * sender closes, then finish picks a free job number, writes the .plt, passes the data through
 * penDownStrokes and render, and saves the .png. The signal jobStored comes only after both files
 * are written; storeFailed comes otherwise. Parsing and drawing keep no state between calls, so
 * they can be used without a server.
 */
#include "virtualcutter/VirtualCutter.h"

#include <QFile>
#include <QPainter>
#include <QTcpSocket>
#include <algorithm>
#include <cmath>
#include <memory>

namespace VirtualCutter {

namespace {

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

constexpr char kEsc = 0x1B;

// The numbers following a mnemonic, up to the next letter, escape or ";". Quoted strings are passed over.
std::vector<double> parameters(const QByteArray& s, qsizetype& i) {
    // i is shared with the caller and is left on the character that stopped the reading, so the
    // main loop goes on from there. A run that does not parse, such as a lone "-", adds nothing to
    // the list.
    std::vector<double> out;
    while (i < s.size() && !isLetter(s[i]) && s[i] != ';' && s[i] != kEsc) {
        if (s[i] == '"') {
            const qsizetype close = s.indexOf('"', i + 1);
            // An unclosed quote takes the rest of the data with it.
            i = close < 0 ? s.size() : close + 1;
            continue;
        }
        if (!isNumberChar(s[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < s.size() && isNumberChar(s[i]))
            ++i;
        bool ok = false;
        const double v = s.mid(start, i - start).toDouble(&ok);
        if (ok && std::isfinite(v))
            out.push_back(v);
    }
    return out;
}

// Printer and plotter escapes around a job: ESC E, ESC %-12345X and the like (up to their upper-case
// letter), ESC .( and the plotter's ESC .@...: commands.
void skipEscape(const QByteArray& s, qsizetype& i) {
    // Enters with i on the escape character and always moves past it, so the caller's loop cannot
    // stall.
    ++i;
    if (i >= s.size())
        return;
    const char c = s[i++];
    if (c == '.') {
        if (i >= s.size())
            return;
        ++i;
        qsizetype j = i;
        // Arguments are skipped only when a colon closes them within 64 characters. ESC .@1000;0:
        // goes as a whole, while after ESC .( reading resumes right behind the bracket.
        while (j < s.size() && j - i < 64 && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';'))
            ++j;
        if (j < s.size() && s[j] == ':')
            i = j + 1;
        return;
    }
    // For ESC %-12345X, "%" is in this range and the loop reads on to the "X". In ESC E the "E" is
    // not, so just those two bytes are taken. The limit of 64 keeps a damaged sequence from
    // swallowing the job.
    if (c >= 0x21 && c <= 0x2F)
        for (int k = 0; i < s.size() && k < 64; ++k) {
            const char e = s[i++];
            if (e >= 0x40 && e <= 0x5E)
                return;
        }
}

int clampUnit(double v) {
    // Clamped before rounding, because a value beyond the range of int could not be converted in a
    // defined way.
    return static_cast<int>(std::lround(std::clamp(v, -1e9, 1e9)));
}

} // namespace

// Walks the job once, keeping pen state, coordinate mode and position. "PU0,0;PD100,0,100,50;PU;"
// gives one stroke of (0,0), (100,0), (100,50). Commands not handled here are passed over along
// with their numbers.
std::vector<QPolygon> penDownStrokes(const QByteArray& hpgl) {
    std::vector<QPolygon> strokes;
    QPolygon current;
    bool penDown = false;
    bool relative = false;
    QPoint pos(0, 0);

    // Only a polyline with at least two points is kept, so lowering and raising the pen without a
    // move leaves no stroke.
    const auto endStroke = [&] {
        if (current.size() > 1)
            strokes.push_back(current);
        current.clear();
    };
    const auto moveTo = [&](double x, double y) {
        const QPoint next = relative ? pos + QPoint(clampUnit(x), clampUnit(y)) : QPoint(clampUnit(x), clampUnit(y));
        if (penDown) {
            // The start point is added at the first move with the pen down, since the position
            // then is where the cut begins.
            if (current.isEmpty())
                current << pos;
            current << next;
        }
        pos = next;
    };

    // A label ends at this character, ETX unless DT names another.
    char labelEnd = 0x03;
    qsizetype i = 0;
    while (i < hpgl.size()) {
        if (hpgl[i] == kEsc) {
            skipEscape(hpgl, i);
            continue;
        }
        if (!isLetter(hpgl[i])) {
            ++i;
            continue;
        }
        // A mnemonic is two letters in a row; a single letter is skipped as noise.
        if (i + 1 >= hpgl.size() || !isLetter(hpgl[i + 1])) {
            ++i;
            continue;
        }
        const QByteArray mnemonic = hpgl.mid(i, 2).toUpper();
        i += 2;
        // Commands whose data is not numbers: a label's text, an encoded polyline, the label terminator.
        if (mnemonic == "LB") {
            // Label text may hold letters and semicolons that would read as commands, so it is
            // skipped up to its terminator, or to the end of the data without one.
            const qsizetype end = hpgl.indexOf(labelEnd, i);
            i = end < 0 ? hpgl.size() : end + 1;
            continue;
        }
        if (mnemonic == "PE") {
            const qsizetype end = hpgl.indexOf(';', i);
            i = end < 0 ? hpgl.size() : end;
            continue;
        }
        if (mnemonic == "DT") {
            labelEnd = i < hpgl.size() && hpgl[i] != ';' ? hpgl[i++] : char(0x03);
            continue;
        }
        // Read before the command is known, so that the numbers of an ignored one are consumed
        // too.
        const std::vector<double> p = parameters(hpgl, i);
        if (mnemonic == "IN") {
            endStroke();
            penDown = false;
            relative = false;
            pos = QPoint(0, 0);
            continue;
        }
        if (mnemonic == "PU") {
            // The stroke ends before the coordinates of PU are handled, so they move the position
            // without cutting.
            endStroke();
            penDown = false;
        } else if (mnemonic == "PD") {
            penDown = true;
        } else if (mnemonic == "PA") {
            relative = false;
        } else if (mnemonic == "PR") {
            relative = true;
        } else {
            continue;
        }
        // Coordinates work in pairs for all four commands, with the pen and mode just set; an odd
        // last number is dropped.
        for (size_t k = 0; k + 1 < p.size(); k += 2)
            moveTo(p[k], p[k + 1]);
    }
    // A job may end with the pen still down, and its last stroke must not be lost.
    endStroke();
    return strokes;
}

QImage render(const std::vector<QPolygon>& strokes, int maxSide) {
    // The origin is part of the picture, so it shows where on the film the cuts lie, as the nest canvas does.
    double left = 0, top = 0, right = 0, bottom = 0;
    for (const QPolygon& s : strokes)
        for (const QPoint& p : s) {
            left = std::min(left, double(p.x()));
            top = std::min(top, double(p.y()));
            right = std::max(right, double(p.x()));
            bottom = std::max(bottom, double(p.y()));
        }
    const int margin = kOriginMarkMargin;
    // Leaves at least two margins of width for the drawing, so the scale below stays positive.
    maxSide = std::max(maxSide, 4 * margin);
    const double w = right - left;
    const double h = bottom - top;
    const bool blank = w <= 0 && h <= 0;
    // One scale serves both axes, so shapes keep their proportions. Taking a margin of 20 and a
    // maxSide of 1000, an extent of 4800 by 2400 gives 960 / 4800 = 0.2 and an image of 1000 by
    // 520. A blank job has no extent to divide by and gets a small fixed square.
    const double scale = blank ? 1.0 : (maxSide - 2 * margin) / std::max(w, h);
    const QSize size = blank
                           ? QSize(4 * margin, 4 * margin)
                           : QSize(int(std::lround(w * scale)) + 2 * margin, int(std::lround(h * scale)) + 2 * margin);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Facing the way the nest canvas draws the film: x along the roll to the right, y across it downwards.
    const auto map = [&](const QPointF& p) {
        return QPointF(margin + (p.x() - left) * scale, margin + (p.y() - top) * scale);
    };

    // The origin's corner: an arm along each axis, its arrow pointing the way the axis grows. Under the cuts.
    const QPointF origin = map(QPointF(0, 0));
    const double arm = kOriginMarkArm;
    const double head = 6;
    painter.setPen(QPen(kOriginMarkColour, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPolyline(QPolygonF({origin + QPointF(arm, 0), origin, origin + QPointF(0, arm)}));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kOriginMarkColour);
    painter.drawPolygon(QPolygonF(
        {origin + QPointF(arm + head, 0), origin + QPointF(arm - head, -head), origin + QPointF(arm - head, head)}));
    painter.drawPolygon(QPolygonF(
        {origin + QPointF(0, arm + head), origin + QPointF(-head, arm - head), origin + QPointF(head, arm - head)}));
    painter.setBrush(Qt::NoBrush);

    painter.setPen(QPen(Qt::black, 2));
    for (const QPolygon& s : strokes) {
        QPolygonF mapped;
        for (const QPoint& p : s)
            mapped << map(QPointF(p));
        painter.drawPolyline(mapped);
    }
    // Ended before the image is returned, as the painter still refers to it until then.
    painter.end();
    return image;
}

Server::Server(const QDir& folder, QObject* parent) : QObject(parent), folder_(folder) {
    connect(&server_, &QTcpServer::newConnection, this, &Server::accept);
}

bool Server::listen(const QString& host, quint16 port) {
    // The host must be a numeric address, since QHostAddress does not look up names.
    return server_.listen(QHostAddress(host), port);
}

void Server::accept() {
    // One newConnection signal can stand for several waiting sockets, hence the loop.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Shared by the handlers of this socket, so each connection has its own buffer, which
        // lives as long as they do.
        auto data = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [socket, data] { *data += socket->readAll(); });
        // The sender closing its side ends the job.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket, data] {
            *data += socket->readAll();
            finish(socket, *data);
        });
        // Closing our side too brings the disconnected signal, and with it the call to finish.
        connect(socket, &QTcpSocket::readChannelFinished, socket, [socket] { socket->disconnectFromHost(); });
    }
}

void Server::finish(QTcpSocket* socket, const QByteArray& data) {
    // Deleted later, not at once, because this runs inside the socket's own signal.
    socket->deleteLater();
    if (data.isEmpty())
        return; // a connection test, not a job
    ++jobs_;
    // A folder kept from an earlier run (the demo's, started again) keeps its jobs: the numbers go on after them.
    QString pltPath, pngPath;
    int number = lastNumber_;
    // A number is free only if neither file exists. With lastNumber_ at 0 and job-0001.plt already
    // there, the loop passes 1 and settles on job-0002.
    do {
        const QString base = folder_.filePath(QStringLiteral("job-%1").arg(++number, 4, 10, QChar(u'0')));
        pltPath = base + QStringLiteral(".plt");
        pngPath = base + QStringLiteral(".png");
    } while (QFile::exists(pltPath) || QFile::exists(pngPath));
    lastNumber_ = number;
    QFile plt(pltPath);
    // NewOnly makes the open fail if the file has appeared since the check, so an earlier job is
    // not overwritten.
    if (!plt.open(QIODevice::WriteOnly | QIODevice::NewOnly) || plt.write(data) != data.size()) {
        emit storeFailed(QStringLiteral("cannot write %1: %2").arg(pltPath, plt.errorString()));
        return;
    }
    plt.close();
    const std::vector<QPolygon> strokes = penDownStrokes(data);
    // If the picture cannot be saved, the .plt written above stays in the folder.
    if (!render(strokes).save(pngPath, "PNG")) {
        emit storeFailed(QStringLiteral("cannot write ") + pngPath);
        return;
    }
    emit jobStored(number, pltPath, pngPath, data.size(), static_cast<int>(strokes.size()));
}

} // namespace VirtualCutter
