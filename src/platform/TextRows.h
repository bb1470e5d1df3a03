#pragma once
// Rows of a fixed number of texts, held as one block of UTF-8 with the end of each cell: a list of tens of
// thousands of short rows read from a download then costs about what its texts do, not a string object per cell
// and a list object per row. A row is handed out as the QStringList it was given as.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <cstddef>
#include <iterator>
#include <vector>

class TextRows {
public:
    explicit TextRows(int columns = 0) : columns_(columns < 0 ? 0 : columns) {}

    int columnCount() const { return columns_; }
    qsizetype size() const { return columns_ == 0 ? rows_ : qsizetype(ends_.size()) / columns_; }
    bool empty() const { return size() == 0; }

    // Adds a row: its first columnCount() texts, empty ones for those it lacks. Texts are kept exactly (a
    // leading U+FEFF included). The texts of all rows together take at most 4 GiB of UTF-8 (std::length_error
    // beyond, as a full container throws).
    void append(const QStringList& row);

    // One cell's text, and a whole row; both as given.
    QString cell(qsizetype row, int column) const;
    QStringList operator[](qsizetype row) const;

    // The rows in order, each made as it is reached.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = QStringList;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = QStringList;

        const_iterator(const TextRows* rows, qsizetype at) : rows_(rows), at_(at) {}
        QStringList operator*() const { return (*rows_)[at_]; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) {
            const const_iterator was = *this;
            ++at_;
            return was;
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }
        bool operator!=(const const_iterator& other) const { return at_ != other.at_; }

    private:
        const TextRows* rows_;
        qsizetype at_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    int columns_;
    qsizetype rows_ = 0; // counted only for rows without columns
    QByteArray text_;
    // Where each cell's text ends in text_, row after row; a cell begins where the one before it ends.
    // Four bytes a cell rather than eight: the lists are downloads of megabytes.
    std::vector<quint32> ends_;
};
