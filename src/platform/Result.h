#pragma once
// What the program's logic answers where the caller decides how a failure reaches the user: a value, or the
// reason there is none, as a sentence the caller can show. The operations with the given names show it in their
// own words; windows may handle it as they need.
//
//     Result<Rows> read(const QString& text);          // return rows;  or  return Result<Rows>::failure("why");
//     const auto rows = read(text);
//     if (!rows) { Ui::MsgBox(prefix + rows.error()); return; }
//     use(*rows);
#include <QString>
#include <optional>
#include <utility>

template <class T> class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    // NOLINTNEXTLINE(performance-unnecessary-value-param): moved below; in a template the check misses the move.
    static Result failure(QString why) {
        Result r;
        r.error_ = std::move(why);
        return r;
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const { return *value_; }
    T& value() { return *value_; }
    const T& operator*() const { return *value_; }
    T& operator*() { return *value_; }
    const T* operator->() const { return &*value_; }
    // Why there is no value; empty when there is one.
    const QString& error() const { return error_; }

private:
    Result() = default;
    std::optional<T> value_;
    QString error_;
};

// Work that answers no value: done, or why not.
template <> class Result<void> {
public:
    Result() = default;
    static Result failure(QString why) {
        Result r;
        r.failed_ = true;
        r.error_ = std::move(why);
        return r;
    }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const QString& error() const { return error_; }

private:
    bool failed_ = false;
    QString error_;
};
