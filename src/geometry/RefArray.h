#pragma once
// An array with reference semantics: copying a RefArray shares the one underlying list, so every holder sees
// the changes any of them makes. The geometry and the nest state hand arrays to constructors this way (a
// group built over the nest's list sees the nest change); a fresh list needs an explicit copy().
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// The list a RefArray<T> holds: a std::vector, unless T names another (point lists have an allocator of their own).
template <class T> struct RefArrayList { using type = std::vector<T>; };

template <class T> class RefArray {
public:
    using value_type = T;
    using List = typename RefArrayList<T>::type;
    using iterator = typename List::iterator;

    RefArray() : d(std::make_shared<List>()) {}
    RefArray(std::initializer_list<T> items) : d(std::make_shared<List>(items)) {}
    explicit RefArray(List items) : d(std::make_shared<List>(std::move(items))) {}
    explicit RefArray(const std::vector<T>& items) requires(!std::is_same_v<List, std::vector<T>>)
        : d(std::make_shared<List>(items.begin(), items.end())) {}

    // A new list with the same elements (the elements themselves are copied as values).
    RefArray copy() const { return RefArray(*d); }
    bool sameArray(const RefArray& other) const { return d == other.d; }

    List& vec() const { return *d; }
    std::size_t size() const { return d->size(); }
    bool empty() const { return d->empty(); }
    T& operator[](std::size_t i) const { return (*d)[i]; }
    T& at(std::size_t i) const { return d->at(i); }
    T& front() const { return d->front(); }
    T& back() const { return d->back(); }
    iterator begin() const { return d->begin(); }
    iterator end() const { return d->end(); }

    void append(T item) const { d->push_back(std::move(item)); }
    void insert(std::size_t i, T item) const {
        d->insert(d->begin() + static_cast<std::ptrdiff_t>(i), std::move(item));
    }
    void removeAt(std::size_t i) const { d->erase(d->begin() + static_cast<std::ptrdiff_t>(i)); }
    void clear() const { d->clear(); }
    void reserve(std::size_t n) const { d->reserve(n); }

private:
    std::shared_ptr<List> d;
};
