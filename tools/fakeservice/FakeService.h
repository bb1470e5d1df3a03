#pragma once
// Our own stand-in for the maker's servers: an HTTPS server on loopback (cpp-httplib in its own threads) with a
// route table that later code extends, the file server built in, a record of every request and failure injection.
//
// Routes are tried in the order they were added; the file server (the data folder, Basic authentication) answers
// whatever no route took. Route groups (the Data API, the update host, the vendor list) register themselves with
// FAKESERVICE_ROUTE_GROUP in their own .cpp under tools/fakeservice/routes/ and are installed into every server.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace FakeService {

// One request as the server saw it.
struct Request {
    std::string method;
    std::string path;   // decoded path, without the query
    std::string query;  // raw query text after "?", or empty
    std::string target; // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::map<std::string, std::string> params; // decoded query parameters (first value of each)
    std::vector<std::string> captures;         // sub-matches of the route's path pattern (0 = whole path)

    // First value of a header, case-insensitive name; empty when missing.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
    std::string param(const std::string& name) const;
};

struct Response {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain";
    std::vector<std::pair<std::string, std::string>> headers;

    static Response json(const std::string& body, int status = 200);
    static Response text(const std::string& body, int status = 200);
    // The not-found page of a common web server; its text contains "Not Found".
    static Response notFound();
    // 401 with a Basic challenge.
    static Response unauthorized(const std::string& realm);
};

using Handler = std::function<Response(const Request&)>;

// Makes a request fail. Empty method or pattern matches every request.
struct Failure {
    std::string method;
    std::string pathPattern; // ECMAScript regex on the whole decoded path
    std::chrono::milliseconds delay{0};
    bool dropConnection = false; // close the connection without any reply (after the delay)
    int status = 0;              // 0: no substitute reply; the request goes on to its route after the delay
    std::string body;
    std::string contentType = "text/plain";
    // >= 0: the reply (the substitute above, or the route's own) announces its whole body in Content-Length but
    // only this many bytes of it are sent before the connection is closed.
    long partialBody = -1;
    int times = -1; // how many requests it hits; -1: every one
    // Waits before the request goes on until release() names this failure (or the server stops).
    bool hold = false;
    // Runs on the server's thread when the request arrives, before anything else is done with it.
    std::function<void(const Request&)> whenRequested;
};

// Files of a test CA and a server certificate for 127.0.0.1 (subjectAltName IP:127.0.0.1 and DNS:localhost).
struct Certificates {
    std::string dir;
    std::string caFile;   // PEM, what a client trusts
    std::string certFile; // server certificate, PEM
    std::string keyFile;  // server key, PEM
};
// Makes a new CA and server certificate in dir (created when missing) with the openssl tool; throws
// std::runtime_error when that fails. Files already there are kept.
Certificates makeCertificates(const std::string& dir);
// The certificates of this process: made once into a temporary folder, removed at exit.
const Certificates& processCertificates();

// Runs the openssl tool with these arguments (output discarded); throws std::runtime_error when it fails.
void runOpenssl(const std::vector<std::string>& args);

// The source tree's sample data folder.
std::string defaultDataFolder();

struct Options {
    std::string host = "127.0.0.1";
    int port = 0; // 0: any free port
    bool tls = true;
    std::string certFile; // empty (with tls): processCertificates()
    std::string keyFile;
    std::string caFile; // the CA that signed certFile; empty: "ca.pem" beside it (as makeCertificates leaves it)
    std::string dataFolder = defaultDataFolder();
    // The file-server account (Basic authentication).
    std::string user = "sorban_tst";
    std::string password = "Kq7!pL2#vR9@mK4$wT6%yB8^nC3&dF5*";
    std::string realm = "Sorbane Files";
    // The Data API account, for the routes that stand in for it.
    std::string dataApiUser = "dataapi_tst";
    std::string dataApiPassword = "Zt4-hM8+qW2=eR6~uI1?oP5.aS9/dG3j";
    bool routeGroups = true; // install every registered route group
    bool keepAlive = false;  // false: "Connection: close" on every reply, so stop() never waits on idle clients
    bool log = false;        // one line per request on standard error
};

class Server {
public:
    explicit Server(Options options = {});
    ~Server(); // stops
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and starts serving in the server's own threads; throws std::runtime_error when it cannot.
    void start();
    // Stops serving; waits for the threads (delays in progress are cut short). Safe to call twice.
    void stop();
    bool running() const { return running_; }

    int port() const { return port_; }
    // "https://127.0.0.1:PORT" (or http in plain mode), no trailing "/".
    std::string baseUrl() const;
    const Options& options() const { return options_; }
    // The CA a client must trust for this server (empty in plain mode).
    std::string caFile() const { return caFile_; }

    // Route table. method "*" matches every method; pattern is an ECMAScript regex on the whole decoded path.
    void addRoute(const std::string& method, const std::string& pathPattern, Handler handler);

    // The built-in file server: the data folder's file at the request path (Basic authentication is checked by the
    // caller; see checkBasic). Missing file or folder: notFound().
    Response serveFile(const std::string& path) const;
    // True when the request carries "Authorization: Basic" with exactly this account.
    static bool checkBasic(const Request& request, const std::string& user, const std::string& password);

    // Failure injection; answers an id for removeFailure.
    int injectFailure(Failure failure);
    void removeFailure(int id);
    void clearFailures();
    // Shorthands.
    int failWith(const std::string& pathPattern, int status, const std::string& body = {});
    int delay(const std::string& pathPattern, std::chrono::milliseconds delay);
    int dropConnection(const std::string& pathPattern);
    // The route's reply is cut off after bytes bytes of its body, its Content-Length still the whole length.
    int truncateBody(const std::string& pathPattern, long bytes);
    // The requests wait unanswered at the server (their client waiting for them) until release(id), so that a
    // test acts while a request is surely under way and not yet answered.
    int hold(const std::string& pathPattern);
    // Lets the requests held by hold id, and any later ones, go on; returns once the held ones have their replies
    // made (the reply is sent right after).
    void release(int id);
    // Runs act on the server's thread for every request to pathPattern before it is answered (its client waiting).
    int whenRequested(const std::string& pathPattern, std::function<void(const Request&)> act);

    // Every request received so far, in order of arrival (thread-safe copy).
    std::vector<Request> requests() const;
    std::vector<Request> requestsTo(const std::string& pathPattern) const;
    void clearRequests();

    // State that a route group keeps on its server (one object per type, made on first use), so that tests can
    // reach it: server.state<DataApiState>().
    template <class T> T& state() {
        std::lock_guard lock(stateMutex_);
        auto& slot = states_[std::type_index(typeid(T))];
        if (!slot)
            slot = std::shared_ptr<void>(new T(), [](void* p) { delete static_cast<T*>(p); });
        return *static_cast<T*>(slot.get());
    }

    struct Impl;

private:
    Response dispatch(Request& request);

    Options options_;
    std::string caFile_;
    int port_ = 0;
    bool running_ = false;
    std::unique_ptr<Impl> impl_;
    std::mutex stateMutex_;
    std::map<std::type_index, std::shared_ptr<void>> states_;
};

// Route groups: installed into every server (with Options::routeGroups) in the order of their names.
using RouteGroup = std::function<void(Server&)>;
struct RouteGroupRegistration {
    RouteGroupRegistration(const char* name, RouteGroup install);
};
void installRouteGroups(Server& server);

} // namespace FakeService

#define FAKESERVICE_CONCAT2(a, b) a##b
#define FAKESERVICE_CONCAT(a, b) FAKESERVICE_CONCAT2(a, b)
// In a route group's .cpp: FAKESERVICE_ROUTE_GROUP("dataapi", [](FakeService::Server& s) { s.addRoute(...); });
#define FAKESERVICE_ROUTE_GROUP(name, install)                                                                         \
    static const ::FakeService::RouteGroupRegistration FAKESERVICE_CONCAT(fakeserviceRouteGroup_, __LINE__)(name,      \
                                                                                                            install)
