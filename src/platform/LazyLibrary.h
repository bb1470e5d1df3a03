#pragma once
// A system library opened when it is first needed instead of at start-up. Libraries such as libcups and libcrypto
// bring a tree of their own (TLS, Kerberos, service discovery...) that the dynamic loader would otherwise map and
// relocate before the first window, whether or not the run ever prints or checks an update.
//
//   static LazyLibrary cups("libcups.so.2");
//   if (auto* getDests = cups.function<decltype(cupsGetDests2)>("cupsGetDests2"))
//       count = getDests(CUPS_HTTP_DEFAULT, &dests);
//   else
//       ... cups.error() says why
#include <QString>
#include <mutex>

class LazyLibrary {
public:
    explicit LazyLibrary(const char* soname) : soname_(soname) {}
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // The function of that name, typed as F (take F from the library's own header: decltype(theFunction)); null
    // when the library or the function cannot be found. Any thread may ask.
    template <class F> F* function(const char* name) { return reinterpret_cast<F*>(symbol(name)); }
    // Why the library could not be opened; empty while it could.
    QString error();

private:
    void* symbol(const char* name);
    void open();

    const char* soname_;
    std::once_flag opened_;
    void* handle_ = nullptr;
    QString error_;
};
