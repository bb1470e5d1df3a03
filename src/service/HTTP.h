#pragma once
// The connection objects of the maker's servers, created by the application object at start and kept for the
// program's life.
#include <memory>

namespace HTTP {

// Connection of the Data API login and logout requests.
class URLAuthenticate {
public:
    URLAuthenticate() = default;
    virtual ~URLAuthenticate() = default;
};

// Connection of every file-server download and Data API request; answers the file server's authentication
// request with the file-server account.
class URLConnector {
public:
    URLConnector() = default;
    virtual ~URLConnector() = default;
};

inline std::shared_ptr<URLAuthenticate> URLAuth;
inline std::shared_ptr<URLConnector> URLConnect;

} // namespace HTTP
