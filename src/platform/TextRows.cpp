/*
 * Packs rows into one UTF-8 buffer and rebuilds them from it: append() adds the texts and records
 * where each ends, and cell() cuts between two neighbouring ends.
 */
#include "platform/TextRows.h"

#include "platform/Text.h"

#include <QVarLengthArray>
#include <limits>
#include <stdexcept>

void TextRows::append(const QStringList& row) {
    if (columns_ == 0) {
        ++rows_;
        return;
    }
    const qsizetype before = text_.size();
    // The new ends wait here until the size check passes, so a refused row leaves ends_ untouched.
    QVarLengthArray<qsizetype, 8> ends;
    for (int j = 0; j < columns_; ++j) {
        if (j < row.size())
            text_.append(row[j].toUtf8());
        ends.append(text_.size());
    }
    // A refused row leaves no part of itself.
    if (quint64(text_.size()) > std::numeric_limits<quint32>::max()) {
        text_.truncate(before);
        throw std::length_error("TextRows: more than 4 GiB of text");
    }
    for (const qsizetype end : ends)
        ends_.push_back(quint32(end));
}

QString TextRows::cell(qsizetype row, int column) const {
    // With 3 columns, row 2, column 1 is entry 7, running from ends_[6] to ends_[7]. Both indexes
    // must be in range.
    const size_t at = size_t(row) * size_t(columns_) + size_t(column);
    const qsizetype begin = at == 0 ? 0 : qsizetype(ends_[at - 1]);
    return Text::fromUtf8Exact(QByteArrayView(text_).sliced(begin, qsizetype(ends_[at]) - begin));
}

QStringList TextRows::operator[](qsizetype row) const {
    QStringList cells;
    cells.reserve(columns_);
    for (int j = 0; j < columns_; ++j)
        cells << cell(row, j);
    return cells;
}
