/*
 * Runs an HTTP or HTTPS server inside the test process and lets tests script its answers. A
 * request is recorded first, then matched against the injected failures, which may delay, hold,
 * replace, cut or drop the reply. Otherwise dispatch() tries the routes in the order they were
 * added and falls back to files from the data folder behind Basic authentication. Requests run on
 * the HTTP library's threads while tests change routes and failures, so the shared state sits
 * behind mutexes in Impl. start() must come before the port or CA file can be used, and stop()
 * wakes waiting requests before it joins the thread.
 */
#include "fakeservice/FakeService.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <shared_mutex>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>

namespace FakeService {
namespace {

namespace fs = std::filesystem;

bool equalsCI(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower() is undefined for negative values, which a plain char above 127 can
               // have, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Gathers six bits per character and emits a byte whenever eight are ready; bits is the count in
// hand minus eight. For "TQ==", T (19) and Q (16) give 19 * 64 + 16 = 1232 with bits at 4, and
// 1232 >> 4 is 77, the letter M. The first "=" ends the input.
std::string base64Decode(const std::string& in) {
    static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int value = 0;
    int bits = -8;
    for (char c : in) {
        if (c == '=')
            break;
        // A character outside the alphabet voids the whole input. The empty result cannot pass
        // checkBasic(), whose expected text contains at least a colon.
        const auto pos = chars.find(c);
        if (pos == std::string::npos)
            return {};
        value = (value << 6) + static_cast<int>(pos);
        bits += 6;
        if (bits >= 0) {
            out.push_back(static_cast<char>((value >> bits) & 0xFF));
            bits -= 8;
        }
    }
    return out;
}

std::string contentTypeFor(const fs::path& file) {
    std::string ext = file.extension().string();
    // Lower case first, so that "PLOT.PNG" is recognised as well.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".json")
        return "application/json";
    if (ext == ".png")
        return "image/png";
    if (ext == ".jpg" || ext == ".jpeg")
        return "image/jpeg";
    if (ext == ".txt" || ext == ".mer" || ext == ".plt" || ext == ".hpgl")
        return "text/plain";
    if (ext == ".html" || ext == ".htm")
        return "text/html";
    return "application/octet-stream";
}

// The server side of a connection, found by its peer's port (plain mode has no SSL object to ask).
int findServerSocket(int localPort, int remotePort) {
    std::error_code ec;
    // Linux lists the open descriptors of the process here. If the folder cannot be read, the loop
    // has no entries and the result is -1.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        int fd = -1;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (...) {
            continue;
        }
        sockaddr_storage local{}, peer{};
        socklen_t llen = sizeof local, plen = sizeof peer;
        // This also passes over descriptors that are not sockets, and sockets without a peer such
        // as the listening one.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &llen) != 0 ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &plen) != 0)
            continue;
        if (local.ss_family != AF_INET || peer.ss_family != AF_INET)
            continue;
        const auto* l = reinterpret_cast<const sockaddr_in*>(&local);
        const auto* p = reinterpret_cast<const sockaddr_in*>(&peer);
        // Test client and server may share this process, so both ends of a connection can be
        // listed. With the server on 8080 and the client on 50000, only the server's end has 8080
        // as local and 50000 as remote port; the client's end has them reversed.
        if (ntohs(l->sin_port) == localPort && ntohs(p->sin_port) == remotePort)
            return fd;
    }
    return -1;
}

struct Route {
    // Compared as is with the request's method; "*" takes any method.
    std::string method;
    std::regex pattern;
    Handler handler;
};

struct FailureEntry {
    int id;
    Failure failure;
    // Compiled once when the failure is injected. Without a value the failure applies to every
    // path.
    std::optional<std::regex> pattern;
};

struct GroupRegistry {
    std::mutex mutex;
    std::vector<std::pair<std::string, RouteGroup>> groups;
};
// A static inside the function is built on first use, so a registration made during the start-up
// of another source file finds it ready.
GroupRegistry& registry() {
    static GroupRegistry r;
    return r;
}

} // namespace

// ---- Request / Response ----

std::string Request::header(const std::string& name) const {
    // The first header of that name wins. A missing header and an empty one both give an empty
    // string; hasHeader() tells them apart.
    for (const auto& [k, v] : headers)
        if (equalsCI(k, name))
            return v;
    return {};
}
bool Request::hasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return equalsCI(h.first, name); });
}
std::string Request::param(const std::string& name) const {
    // An absent parameter looks the same as one with an empty value.
    const auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

Response Response::json(const std::string& body, int status) {
    Response r;
    r.status = status;
    r.body = body;
    r.contentType = "application/json";
    return r;
}
Response Response::text(const std::string& body, int status) {
    // contentType is left at the default that Response gives it.
    Response r;
    r.status = status;
    r.body = body;
    return r;
}
Response Response::notFound() {
    Response r;
    r.status = 404;
    r.contentType = "text/html; charset=iso-8859-1";
    r.body = "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head>\n<title>404 Not Found</title>\n"
             "</head><body>\n<h1>Not Found</h1>\n<p>The requested URL was not found on this server.</p>\n"
             "</body></html>\n";
    return r;
}
Response Response::unauthorized(const std::string& realm) {
    Response r;
    r.status = 401;
    r.contentType = "text/html; charset=iso-8859-1";
    r.body = "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head>\n<title>401 Unauthorized</title>\n"
             "</head><body>\n<h1>Unauthorized</h1>\n<p>This server could not verify that you are authorized to "
             "access the document requested.</p>\n</body></html>\n";
    // This header is what makes a 401 usable: it tells the client which scheme and realm to send
    // credentials for.
    r.headers.emplace_back("WWW-Authenticate", "Basic realm=\"" + realm + "\"");
    return r;
}

std::string defaultDataFolder() {
#ifdef FAKESERVICE_DATA_DIR
    return FAKESERVICE_DATA_DIR;
#else
    // A relative path, so it depends on the working directory of the process.
    return "data";
#endif
}

// ---- Server ----

struct Server::Impl {
    // Made anew by start() and destroyed by stop(); the routes, failures and records below outlive
    // a restart.
    std::unique_ptr<httplib::Server> http;
    std::thread thread;

    // Lock order is no concern here because no two of these mutexes are held together. None is
    // held while a route handler or a whenRequested callback runs, so those may call back into the
    // server.
    mutable std::shared_mutex routesMutex;
    std::vector<Route> routes;

    std::mutex failuresMutex;
    std::vector<FailureEntry> failures;
    // Ids are not reused, even after clearFailures(), because released and holding are keyed by
    // them. A request without a failure uses 0.
    int nextFailureId = 1;

    mutable std::mutex recordMutex;
    std::vector<Request> records;

    // Delays and holds wait on this so that stop() can cut them short.
    std::mutex stopMutex;
    // stopMutex guards the three fields below. They share one signal, so each waiter checks its
    // own condition again after waking.
    std::condition_variable stopSignal;
    bool stopping = false;
    std::set<int> released;     // holds let go
    std::map<int, int> holding; // requests each hold keeps waiting or still answering
};

Server::Server(Options options) : options_(std::move(options)), impl_(std::make_unique<Impl>()) {
    // Group routes go in first and the first match wins, so a route added later cannot override
    // one of them.
    if (options_.routeGroups)
        installRouteGroups(*this);
}

Server::~Server() {
    // The server thread and its handlers use impl_, so they must be finished before the members
    // are destroyed.
    stop();
}

std::string Server::baseUrl() const {
    // With port 0 in the options, the real port is known only after start().
    return std::string(options_.tls ? "https" : "http") + "://" + options_.host + ":" + std::to_string(port_);
}

void Server::addRoute(const std::string& method, const std::string& pathPattern, Handler handler) {
    std::unique_lock lock(impl_->routesMutex);
    // The pattern must match the whole path, not a part of it. A malformed pattern throws from
    // std::regex and leaves the table as it was. The exclusive lock allows routes to be added
    // while requests are running.
    impl_->routes.push_back(Route{method, std::regex(pathPattern), std::move(handler)});
}

bool Server::checkBasic(const Request& request, const std::string& user, const std::string& password) {
    // The scheme name is compared without regard to case, the credentials exactly. Comparing the
    // joined text avoids splitting at a colon, so a password may contain one.
    const std::string value = request.header("Authorization");
    if (value.size() < 6 || !equalsCI(value.substr(0, 6), "Basic "))
        return false;
    std::string encoded = value.substr(6);
    // Drops extra spaces after the scheme. If nothing else follows, the search gives npos and
    // erase() empties the string.
    encoded.erase(0, encoded.find_first_not_of(' '));
    return base64Decode(encoded) == user + ":" + password;
}

Response Server::serveFile(const std::string& path) const {
    // Only plain segments: no "..", no ".", no empty segment in the middle.
    fs::path relative;
    std::stringstream parts(path);
    std::string segment;
    while (std::getline(parts, segment, '/')) {
        // Leading, doubled and trailing slashes vanish here: "/a//b/" becomes a/b.
        if (segment.empty())
            continue;
        if (segment == "." || segment == ".." || segment.find('\0') != std::string::npos)
            return Response::notFound();
        relative /= segment;
    }
    std::error_code ec;
    // The root is resolved too, because the comparison below needs both paths free of links.
    const fs::path root = fs::canonical(options_.dataFolder, ec);
    // A path of slashes alone has no segments left and gets a 404, not a folder listing.
    if (ec || relative.empty())
        return Response::notFound();
    // canonical() fails for a file that does not exist, which ends as a 404 like a folder does.
    const fs::path file = fs::canonical(root / relative, ec);
    if (ec || !fs::is_regular_file(file, ec))
        return Response::notFound();
    // Compares whole path components. With the root /srv/data, the file /srv/data2/x fails at the
    // third component, although it would pass a test on the leading characters.
    const auto [rootEnd, fileIt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    if (rootEnd != root.end())
        return Response::notFound(); // a link out of the data folder
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Response::notFound();
    Response r;
    r.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The type follows the resolved file, so a link takes the extension of its target.
    r.contentType = contentTypeFor(file);
    return r;
}

int Server::injectFailure(Failure failure) {
    FailureEntry entry;
    std::lock_guard lock(impl_->failuresMutex);
    entry.id = impl_->nextFailureId++;
    // Compiled before the entry is stored, so a malformed pattern throws without adding a failure.
    // It also has to come before failure is moved from.
    if (!failure.pathPattern.empty())
        entry.pattern = std::regex(failure.pathPattern);
    // Entries keep the order of injection, and the handler takes the first that fits, so an older
    // failure hides a newer one for the same path.
    entry.failure = std::move(failure);
    impl_->failures.push_back(std::move(entry));
    return impl_->failures.back().id;
}
void Server::removeFailure(int id) {
    std::lock_guard lock(impl_->failuresMutex);
    // Requests already under way work on their own copy of the failure. One that is waiting in a
    // hold stays there until release() or stop().
    std::erase_if(impl_->failures, [id](const FailureEntry& e) { return e.id == id; });
}
void Server::clearFailures() {
    std::lock_guard lock(impl_->failuresMutex);
    impl_->failures.clear();
}
int Server::failWith(const std::string& pathPattern, int status, const std::string& body) {
    Failure f;
    f.pathPattern = pathPattern;
    // The status must not be 0, which the handler reads as "no fixed answer".
    f.status = status;
    f.body = body;
    return injectFailure(std::move(f));
}
int Server::delay(const std::string& pathPattern, std::chrono::milliseconds delay) {
    Failure f;
    f.pathPattern = pathPattern;
    // Without a status the request still gets its normal answer, only later.
    f.delay = delay;
    return injectFailure(std::move(f));
}
int Server::dropConnection(const std::string& pathPattern) {
    Failure f;
    f.pathPattern = pathPattern;
    f.dropConnection = true;
    return injectFailure(std::move(f));
}
int Server::truncateBody(const std::string& pathPattern, long bytes) {
    Failure f;
    f.pathPattern = pathPattern;
    // Counts bytes of the body. 0 sends none of it, and a negative number leaves the reply whole.
    f.partialBody = bytes;
    return injectFailure(std::move(f));
}

int Server::hold(const std::string& pathPattern) {
    Failure f;
    f.pathPattern = pathPattern;
    // The id returned is the one to pass to release().
    f.hold = true;
    return injectFailure(std::move(f));
}
void Server::release(int id) {
    std::unique_lock lock(impl_->stopMutex);
    // The id stays in the set, so later requests that meet this hold pass straight through, as do
    // those arriving after an early release.
    impl_->released.insert(id);
    impl_->stopSignal.notify_all();
    // Waits until the held requests have made their replies, so the test can go on to check the
    // effect. With none waiting, the count is 0 and it returns at once; thirty seconds is the
    // upper limit.
    impl_->stopSignal.wait_for(lock, std::chrono::seconds(30),
                               [&] { return impl_->stopping || impl_->holding[id] == 0; });
}
int Server::whenRequested(const std::string& pathPattern, std::function<void(const Request&)> act) {
    Failure f;
    f.pathPattern = pathPattern;
    // Runs on the thread that serves the request, after it is recorded and before any hold, delay
    // or reply, so the client waits for it to finish.
    f.whenRequested = std::move(act);
    return injectFailure(std::move(f));
}

std::vector<Request> Server::requests() const {
    std::lock_guard lock(impl_->recordMutex);
    // Returns a copy made under the lock, so the caller can read it while new requests arrive.
    return impl_->records;
}
std::vector<Request> Server::requestsTo(const std::string& pathPattern) const {
    const std::regex pattern(pathPattern);
    std::vector<Request> out;
    std::lock_guard lock(impl_->recordMutex);
    // Matches the path alone; a query string plays no part.
    for (const Request& r : impl_->records)
        if (std::regex_match(r.path, pattern))
            out.push_back(r);
    return out;
}
void Server::clearRequests() {
    std::lock_guard lock(impl_->recordMutex);
    impl_->records.clear();
}

Response Server::dispatch(Request& request) {
    // Works on a copy of the table so that no lock is held during a handler, which may be slow or
    // add routes itself.
    std::vector<Route> routes;
    {
        std::shared_lock lock(impl_->routesMutex);
        routes = impl_->routes;
    }
    for (const Route& route : routes) {
        // A GET route also answers HEAD, so handlers need no second registration.
        if (route.method != "*" && route.method != request.method &&
            !(request.method == "HEAD" && route.method == "GET"))
            continue;
        std::smatch m;
        if (!std::regex_match(request.path, m, route.pattern))
            continue;
        request.captures.clear();
        // Index 0 is the whole path and the groups start at 1: "/items/([0-9]+)" on /items/42
        // gives "/items/42" and "42". A group that took no part gives an empty string.
        for (const auto& sub : m)
            request.captures.push_back(sub.str());
        // No password is checked for routes; a handler that wants one calls checkBasic() itself.
        return route.handler(request);
    }
    // The file server answers the rest.
    if (request.method != "GET" && request.method != "HEAD") {
        Response r = Response::text("Method Not Allowed\n", 405);
        r.headers.emplace_back("Allow", "GET, HEAD");
        return r;
    }
    // Checked before the file is looked up, so without the password a missing file and an existing
    // one give the same 401.
    if (!checkBasic(request, options_.user, options_.password))
        return Response::unauthorized(options_.realm);
    return serveFile(request.path);
}

void Server::start() {
    if (running_)
        return;
    // A peer that goes away while we write must not kill the process.
    std::signal(SIGPIPE, SIG_IGN);
    if (options_.tls) {
        std::string cert = options_.certFile, key = options_.keyFile;
        // Without a certificate of its own the server uses the set shared by the whole process. A
        // given certificate looks for its CA beside it unless caFile is set: /t/server.pem leads
        // to /t/ca.pem.
        if (cert.empty()) {
            const Certificates& c = processCertificates();
            cert = c.certFile;
            key = c.keyFile;
            caFile_ = c.caFile;
        } else {
            caFile_ = options_.caFile.empty() ? (fs::path(cert).parent_path() / "ca.pem").string() : options_.caFile;
        }
        impl_->http = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    } else {
        impl_->http = std::make_unique<httplib::Server>();
    }
    httplib::Server& http = *impl_->http;
    // Checked before binding, because an SSLServer reports a bad certificate or key through
    // is_valid() and not by throwing.
    if (!http.is_valid())
        throw std::runtime_error("fake service: cannot load the certificate or key");
    // One request per connection, after which the server closes it.
    if (!options_.keepAlive)
        http.set_keep_alive_max_count(1);
    // An idle connection occupies one of the library's threads, so it is given up after one
    // second.
    http.set_keep_alive_timeout(1);
    {
        std::lock_guard lock(impl_->stopMutex);
        // Still true from an earlier stop(); left so, every hold and delay would end at once with
        // a dropped connection.
        impl_->stopping = false;
    }

    // Several library threads can run this at the same time, so what it keeps between requests
    // lives in impl_ behind a lock.
    const auto handle = [this](const httplib::Request& hreq, httplib::Response& hres) {
        Request request;
        request.method = hreq.method;
        request.path = hreq.path;
        request.target = hreq.target;
        // Taken from the target as sent, so the query is still percent-encoded, while path and
        // params are decoded.
        if (const auto q = hreq.target.find('?'); q != std::string::npos)
            request.query = hreq.target.substr(q + 1);
        for (const auto& [k, v] : hreq.headers) {
            // httplib adds these to what the client sent.
            if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT")
                continue;
            request.headers.emplace_back(k, v);
        }
        request.body = hreq.body;
        for (const auto& [k, v] : hreq.params)
            request.params.emplace(k, v);
        {
            // Recorded before any failure acts, so tests also see requests that are held or
            // dropped. Captures are still empty at this point.
            std::lock_guard lock(impl_->recordMutex);
            impl_->records.push_back(request);
        }

        std::optional<Failure> failure;
        int failureId = 0;
        {
            std::lock_guard lock(impl_->failuresMutex);
            for (FailureEntry& e : impl_->failures) {
                // A count of 2 goes to 1, then 0, and from then on the entry is passed over. A
                // negative count is not reduced and so does not run out.
                if (e.failure.times == 0)
                    continue;
                // An exact comparison: unlike a GET route, a failure for GET does not catch HEAD.
                if (!e.failure.method.empty() && e.failure.method != request.method)
                    continue;
                if (e.pattern && !std::regex_match(request.path, *e.pattern))
                    continue;
                if (e.failure.times > 0)
                    --e.failure.times;
                // A copy, so the entry may be removed while this request still waits. Counting
                // down under the same lock keeps two requests from both taking the last use.
                failure = e.failure;
                failureId = e.id;
                break;
            }
        }
        bool drop = false;
        Response response;
        bool answered = false;
        // A held request counts as held until its reply is made, so that release() can wait for that.
        struct Held {
            // Null until the request has been counted in holding, so the destructor takes back
            // only what was added.
            Impl* impl;
            int id;
            ~Held() {
                if (!impl)
                    return;
                std::lock_guard lock(impl->stopMutex);
                --impl->holding[id];
                impl->stopSignal.notify_all();
            }
        } held{nullptr, failureId};
        if (failure) {
            if (failure->whenRequested)
                failure->whenRequested(request);
            if (failure->hold) {
                std::unique_lock lock(impl_->stopMutex);
                ++impl_->holding[failureId];
                held.impl = impl_.get();
                // Waiting lets go of the mutex, so release(), stop() and other held requests can
                // proceed. Checking the set first means a hold already released does not wait.
                impl_->stopSignal.wait(lock, [&] { return impl_->stopping || impl_->released.count(failureId); });
                if (impl_->stopping)
                    drop = true;
            }
            if (failure->delay.count() > 0) {
                std::unique_lock lock(impl_->stopMutex);
                // Only stop() ends the delay early; other signals wake the thread, which then goes
                // on waiting for the remaining time.
                impl_->stopSignal.wait_for(lock, failure->delay, [this] { return impl_->stopping; });
                if (impl_->stopping)
                    drop = true;
            }
            // A drop outranks a fixed status and comes after the hold and delay, so a connection
            // can be dropped late.
            if (failure->dropConnection)
                drop = true;
            else if (failure->status != 0) {
                response.status = failure->status;
                response.body = failure->body;
                response.contentType = failure->contentType;
                answered = true;
            }
        }
        if (drop) {
            int fd = hreq.ssl ? SSL_get_fd(hreq.ssl) : -1;
            // Plain connections have no SSL object, so the descriptor is found by its two ports.
            if (fd < 0)
                fd = findServerSocket(hreq.local_port, hreq.remote_port);
            // Shuts the connection down without closing the descriptor, which the library still
            // owns and closes itself.
            if (fd >= 0)
                ::shutdown(fd, SHUT_RDWR);
            hres.status = 500; // never reaches the client
            return;
        }
        if (!answered) {
            try {
                // Reached also with a failure that only waits or cuts the body, which then applies
                // to the normal answer.
                response = dispatch(request);
            } catch (const std::exception& e) {
                response = Response::text(std::string("fake service route failed: ") + e.what() + "\n", 500);
                std::fprintf(stderr, "fake service: %s %s: %s\n", request.method.c_str(), request.path.c_str(),
                             e.what());
            }
        }
        hres.status = response.status;
        for (const auto& [k, v] : response.headers)
            hres.set_header(k, v);
        if (failure && failure->partialBody >= 0) {
            // Content-Length names the whole body; the provider gives up after the part, and the server then
            // closes the connection.
            auto body = std::make_shared<std::string>(std::move(response.body));
            // The limit may exceed the body: a body of 50 bytes with a limit of 100 is sent whole.
            const size_t part = std::min(body->size(), size_t(failure->partialBody));
            // The library calls the provider after this handler has returned, so the lambda shares
            // ownership of the body. For 1000 bytes cut at 100, the first call sends 100 and the
            // next, at offset 100, returns false while the client still expects 900.
            hres.set_content_provider(body->size(), response.contentType,
                                      [body, part](size_t offset, size_t, httplib::DataSink& sink) {
                                          if (offset >= part)
                                              return false;
                                          sink.write(body->data() + offset, part - offset);
                                          return true;
                                      });
        } else {
            hres.set_content(response.body, response.contentType);
        }
        if (options_.log)
            std::fprintf(stderr, "%s %s -> %d\n", request.method.c_str(), request.target.c_str(), response.status);
    };
    // Every method and every path comes to our own table (the body is read by then, unlike in a pre-routing hook).
    const std::string all = "[\\s\\S]*";
    // The library sends HEAD requests to its GET handlers, so this line covers both.
    http.Get(all, handle);
    http.Post(all, handle);
    http.Put(all, handle);
    http.Patch(all, handle);
    http.Delete(all, handle);
    http.Options(all, handle);

    if (options_.port == 0) {
        // The system picks a free port, so servers in parallel test runs do not collide.
        port_ = http.bind_to_any_port(options_.host);
        if (port_ <= 0)
            throw std::runtime_error("fake service: cannot bind to " + options_.host);
    } else {
        if (!http.bind_to_port(options_.host, options_.port))
            throw std::runtime_error("fake service: cannot bind to " + options_.host + ":" +
                                     std::to_string(options_.port));
        port_ = options_.port;
    }
    // The reference stays valid because stop() joins this thread before it destroys the object.
    // Binding was done above, so a port error reaches the caller of start() and not this thread.
    impl_->thread = std::thread([&http] { http.listen_after_bind(); });
    // stop() only works once the accept loop runs; connections made before that wait in the backlog.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!http.is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    running_ = true;
}

void Server::stop() {
    if (!running_)
        return;
    {
        std::lock_guard lock(impl_->stopMutex);
        // Set under the mutex so that a request between checking the flag and going to sleep
        // cannot miss the signal.
        impl_->stopping = true;
    }
    // Must come before the join: the server thread finishes only when its handlers do, and a held
    // one would otherwise wait without end.
    impl_->stopSignal.notify_all();
    impl_->http->stop();
    if (impl_->thread.joinable())
        impl_->thread.join();
    // Only after the join, since the thread uses this object until it ends.
    impl_->http.reset();
    running_ = false;
}

// ---- Route groups ----

RouteGroupRegistration::RouteGroupRegistration(const char* name, RouteGroup install) {
    GroupRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    // Only stores the group; its routes are added when a server is built with routeGroups set or
    // installRouteGroups() is called.
    r.groups.emplace_back(name, std::move(install));
}

void installRouteGroups(Server& server) {
    std::vector<std::pair<std::string, RouteGroup>> groups;
    {
        GroupRegistry& r = registry();
        std::lock_guard lock(r.mutex);
        // Copied so that the groups run without the registry lock.
        groups = r.groups;
    }
    // The start-up order of separate source files is not fixed, and the first matching route wins,
    // so sorting by name makes the outcome repeatable. Groups of equal name keep their order of
    // registration.
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, install] : groups)
        install(server);
}

} // namespace FakeService
