/*
 * Imitates the session and record endpoints of the FileMaker Data API in memory, as a route group
 * on the fake server. A client opens a session with Basic credentials, sends the token it gets as
 * a Bearer header on create, edit and find requests, and closes the session by putting the token
 * in the path. Sessions, layouts and counters live in the server's one DataApiState, whose mutex
 * is held for the whole of each handler that uses it. A layout's records are loaded from the data
 * folder the first time a request needs them, and later changes stay in memory. Tests reach the
 * same state through the locking member functions at the end.
 */
#include "fakeservice/routes/DataApi.h"

#include "fakeservice/FakeService.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <optional>
#include <random>
#include <sstream>

namespace FakeService {
namespace {

using OJson = nlohmann::ordered_json;

// The version group is non-capturing, so the database is always capture 1 and whatever a route
// appends starts at capture 2. Adding a capturing group here would shift the indexes used in all
// the handlers.
const std::string kBase = "/fmi/data/(?:v1|v2|vLatest)/databases/([^/]+)";

// Success and error replies share this shape: a "response" object, empty on errors, and a
// one-element "messages" array. The code inside is a string and independent of the HTTP status.
Response envelope(int status, const std::string& code, const std::string& message, OJson response = OJson::object()) {
    OJson body;
    body["response"] = std::move(response);
    body["messages"] = OJson::array({OJson{{"code", code}, {"message", message}}});
    return Response::json(body.dump(), status);
}

Response ok(OJson response = OJson::object()) {
    return envelope(200, "0", "OK", std::move(response));
}
Response invalidToken() {
    return envelope(401, "952", "Invalid FileMaker Data API token (*)");
}
Response badBody() {
    return envelope(400, "1708", "Parameter value is invalid");
}

// Works byte by byte; the unsigned char parameter matters because std::tolower is undefined for
// negative values, which a plain char above 127 can be.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Joins three random 64-bit numbers, 16 hex digits each, and a counter padded to at least 4, so a
// token has 52 digits or more. The counter keeps tokens of one state distinct even if the random
// part repeated; a counter of 26 ends the token in "001a".
std::string newToken(DataApiState& st) {
    // Looks like the real service's tokens: hex, long, different for every session.
    static std::mt19937_64 random(std::random_device{}());
    std::ostringstream out;
    out << std::hex << std::setfill('0');
    // Width applies to the next output only, so it is set again for each number, while hex and the
    // zero fill persist.
    for (int i = 0; i < 3; ++i)
        out << std::setw(16) << random();
    out << std::setw(4) << st.nextToken++;
    return out.str();
}

// Without a seed file, the template service's plotter-data layout answers with what the file server's plotter
// data documents hold, so the demo can cut every sample template.
void seedFromPlotterData(const std::filesystem::path& dataFolder, DataApiState& st, std::vector<DataApiRecord>& out) {
    // With an error code a missing folder ends the loop at once instead of throwing, which leaves
    // the layout empty.
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (auto it = std::filesystem::recursive_directory_iterator(dataFolder / "Update50" / "plt", ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file() && it->path().extension() == ".json")
            files.push_back(it->path());
    }
    // Directory iteration has no defined order; sorting keeps record order and record ids the same
    // from run to run.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file);
        // Parsing with exceptions off yields a discarded value for malformed text, which is not an
        // array, so such a file is skipped.
        const OJson doc = OJson::parse(in, nullptr, false);
        if (!doc.is_array())
            continue;
        for (const OJson& e : doc) {
            if (e.is_object() && e.contains("Path") && e.contains("hpgl"))
                out.push_back(
                    {std::to_string(st.nextRecordId++), 0, OJson{{"Path", e["Path"]}, {"CodeBuffer", e["hpgl"]}}, {}});
        }
    }
}

// Returns the live vector, so callers must hold the state's mutex for as long as they use the
// reference. Inserting into the seeded set succeeds only once per layout, so the seed file is read
// once and never overwrites later edits. Seeds are appended: records a test added before the first
// request stay in front of them.
std::vector<DataApiRecord>& layoutRecords(Server& server, DataApiState& st, const std::string& layout) {
    auto& records = st.layouts[layout];
    if (st.seeded.insert(layout).second) {
        const std::filesystem::path dataFolder(server.options().dataFolder);
        const auto file = dataFolder / "dataapi" / (layout + ".json");
        std::ifstream in(file);
        if (!in && layout == "RestTemplatePLT")
            seedFromPlotterData(dataFolder, st, records);
        if (in) {
            const OJson seed = OJson::parse(in, nullptr, false);
            if (seed.is_array()) {
                for (const OJson& fields : seed) {
                    if (fields.is_object())
                        records.push_back({std::to_string(st.nextRecordId++), 0, fields, {}});
                }
            }
        }
    }
    return records;
}

// Which layouts exist: the ones the program uses, plus any that a test seeded or a seed file names.
bool layoutExists(Server& server, DataApiState& st, const std::string& layout) {
    // These exist even without records or a seed file, so a find on an empty one reports no match
    // rather than a missing layout.
    static const std::set<std::string> known = {"CutREST", "RestTemplatePLT", "TemplatePLTNest"};
    if (known.count(layout) || st.layouts.count(layout))
        return true;
    return std::filesystem::exists(std::filesystem::path(server.options().dataFolder) / "dataapi" / (layout + ".json"));
}

// The session of a request's "Authorization: Bearer <token>", if it is open.
bool authorised(const Request& request, DataApiState& st) {
    const std::string value = request.header("Authorization");
    // The scheme and its space take 7 characters, so a value of that length or less carries no
    // token. The scheme ignores case, but the token after it must match exactly.
    if (value.size() <= 7 || lower(value.substr(0, 7)) != "bearer ")
        return false;
    return st.sessions.count(value.substr(7)) > 0;
}

bool isObject(const OJson& j) {
    return j.is_object();
}
bool isNonEmptyArray(const OJson& j) {
    return j.is_array() && !j.empty();
}

// What every layout request checks before its own work: a valid token, a known layout and a JSON object body
// whose member passes the check. Gives the error reply, or nothing with the body parsed.
std::optional<Response> checkLayoutRequest(Server& server, const Request& request, DataApiState& st, OJson& body,
                                           const char* member, bool (*valid)(const OJson&)) {
    // The order decides which error a doubly wrong request gets: token first, then layout, then
    // body. Capture 2 must be the layout in every route that calls this.
    if (!authorised(request, st))
        return invalidToken();
    if (!layoutExists(server, st, request.captures[2]))
        return envelope(500, "105", "Layout is missing");
    body = OJson::parse(request.body, nullptr, false);
    // The checks rely on short-circuiting: the member is looked up only once the body is known to
    // be an object that contains it.
    if (body.is_discarded() || !body.is_object() || !body.contains(member) || !valid(body[member]))
        return badBody();
    return std::nullopt;
}

// Gives the text that criteria are compared with: strings without their quotes, null as empty, and
// other values as JSON, so the number 42 becomes "42".
std::string fieldText(const OJson& v) {
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_null())
        return {};
    return v.dump();
}

// FileMaker's find criteria, as far as they matter here: "==x" the whole field, "=x" the whole field ignoring
// letter case, anything else a part of the field ignoring letter case.
bool matches(const OJson& fieldData, const OJson& request) {
    // All fields of one request must match, and a field the record lacks fails it. For the value
    // "Model X", "==model x" fails, while "=model x" and "del" match. An empty criterion matches
    // any value of a field that is present.
    for (auto it = request.begin(); it != request.end(); ++it) {
        if (it.key() == "omit")
            continue;
        const auto field = fieldData.find(it.key());
        if (field == fieldData.end())
            return false;
        const std::string value = fieldText(*field);
        const std::string criterion = fieldText(it.value());
        // Must be tested before the single "=", which would otherwise take "==x" as a search for
        // the text "=x".
        if (criterion.rfind("==", 0) == 0) {
            if (value != criterion.substr(2))
                return false;
        } else if (criterion.rfind('=', 0) == 0) {
            if (lower(value) != lower(criterion.substr(1)))
                return false;
        } else if (lower(value).find(lower(criterion)) == std::string::npos) {
            return false;
        }
    }
    return true;
}

OJson recordJson(const DataApiRecord& r) {
    return OJson{{"fieldData", r.fieldData},
                 {"portalData", OJson::object()},
                 {"recordId", r.recordId},
                 {"modId", std::to_string(r.modId)}};
}

void install(Server& server) {
    // Every request names the database; only the configured one exists.
    const auto withDatabase = [&server](auto handler) {
        // Wraps a handler so that it runs with the mutex held and the database already checked.
        // Handlers therefore use the state's fields directly and leave alone its member functions,
        // which lock the same mutex. The server is captured by reference and must outlive its
        // routes.
        return [&server, handler](const Request& request) -> Response {
            auto& st = server.state<DataApiState>();
            std::lock_guard lock(st.mutex);
            if (request.captures.size() < 2 || request.captures[1] != st.database)
                return envelope(500, "802", "Unable to open file");
            return handler(request, st);
        };
    };

    server.addRoute(
        "POST", kBase + "/sessions", withDatabase([&server](const Request& request, DataApiState& st) {
            if (!Server::checkBasic(request, server.options().dataApiUser, server.options().dataApiPassword))
                return envelope(401, "212", "Invalid user account and/or password; please try again");
            const std::string token = newToken(st);
            // The session is opened before the omitToken check, so it counts as open even when the
            // reply withholds its token.
            st.sessions.insert(token);
            if (st.omitToken)
                return ok();
            Response r = ok(OJson{{"token", token}});
            r.headers.emplace_back("X-FM-Data-Access-Token", token);
            return r;
        }));

    server.addRoute("DELETE", kBase + "/sessions/([^/]+)", withDatabase([](const Request& request, DataApiState& st) {
                        const std::string token = request.captures[2];
                        // Erasing reports whether the token was open, so closing a session twice
                        // gives the invalid-token error the second time. The token in the path is
                        // enough; no Authorization header is looked at.
                        if (!st.sessions.erase(token))
                            return invalidToken();
                        st.closed.push_back(token);
                        return ok();
                    }));

    server.addRoute("POST", kBase + "/layouts/([^/]+)/records",
                    withDatabase([&server](const Request& request, DataApiState& st) {
                        const std::string layout = request.captures[2];
                        OJson body;
                        if (auto refused = checkLayoutRequest(server, request, st, body, "fieldData", isObject))
                            return *refused;
                        // The id is drawn before layoutRecords may seed the layout. If the first
                        // request to a layout creates a record and the counter is at 5, the new
                        // record gets 5 and the seeds 6 onwards, yet it is stored after them.
                        DataApiRecord record{std::to_string(st.nextRecordId++), 0, body["fieldData"], {}};
                        OJson response{{"recordId", record.recordId}, {"modId", "0"}};
                        // The script is not run; its name is kept on the record and success is
                        // reported.
                        if (body.contains("script") && body["script"].is_string()) {
                            record.script = body["script"].get<std::string>();
                            response["scriptError"] = "0";
                        }
                        layoutRecords(server, st, layout).push_back(record);
                        return ok(response);
                    }));

    server.addRoute("PATCH", kBase + "/layouts/([^/]+)/records/([^/]+)",
                    withDatabase([&server](const Request& request, DataApiState& st) {
                        const std::string layout = request.captures[2];
                        OJson body;
                        if (auto refused = checkLayoutRequest(server, request, st, body, "fieldData", isObject))
                            return *refused;
                        for (DataApiRecord& r : layoutRecords(server, st, layout)) {
                            if (r.recordId != request.captures[3])
                                continue;
                            // Merges rather than replaces: fields missing from the body keep their
                            // values, and new ones are added. The first edit of a new record takes
                            // modId from 0 to 1.
                            for (auto it = body["fieldData"].begin(); it != body["fieldData"].end(); ++it)
                                r.fieldData[it.key()] = it.value();
                            ++r.modId;
                            return ok(OJson{{"modId", std::to_string(r.modId)}});
                        }
                        return envelope(500, "101", "Record is missing");
                    }));

    server.addRoute("POST", kBase + "/layouts/([^/]+)/_find",
                    withDatabase([&server](const Request& request, DataApiState& st) {
                        const std::string layout = request.captures[2];
                        OJson body;
                        if (auto refused = checkLayoutRequest(server, request, st, body, "query", isNonEmptyArray))
                            return *refused;
                        const auto& records = layoutRecords(server, st, layout);
                        OJson data = OJson::array();
                        for (const DataApiRecord& r : records) {
                            bool found = false;
                            // The query entries are alternatives, and stopping at the first match
                            // lists a record only once. Entries that are not objects match
                            // nothing.
                            for (const OJson& q : body["query"]) {
                                if (q.is_object() && matches(r.fieldData, q)) {
                                    found = true;
                                    break;
                                }
                            }
                            if (found)
                                data.push_back(recordJson(r));
                        }
                        // An empty result is an error, not an empty list. This "401" is the
                        // envelope's code for no match, sent with HTTP status 500, and has nothing
                        // to do with authentication.
                        if (data.empty())
                            return envelope(500, "401", "No records match the request");
                        OJson info{{"database", st.database},   {"layout", layout},
                                   {"table", layout},           {"totalRecordCount", records.size()},
                                   {"foundCount", data.size()}, {"returnedCount", data.size()}};
                        return ok(OJson{{"dataInfo", info}, {"data", data}});
                    }));

    // The rest of the Data API's address space: an unknown endpoint, in its own envelope.
    server.addRoute("*", "/fmi/data/.*", [](const Request&) { return envelope(404, "3", "Command is unavailable"); });
}

} // namespace

// Creating the layout entry is enough to make layoutExists accept the name. The layout is not
// marked as seeded, so a seed file is still loaded on its first request.
std::string DataApiState::addRecord(const std::string& layout, nlohmann::ordered_json fieldData) {
    std::lock_guard lock(mutex);
    DataApiRecord r{std::to_string(nextRecordId++), 0, std::move(fieldData), {}};
    layouts[layout].push_back(r);
    return r.recordId;
}

// Returns a copy and does not trigger seeding, so a layout known only from its seed file reads as
// empty until a request has used it.
std::vector<DataApiRecord> DataApiState::records(const std::string& layout) {
    std::lock_guard lock(mutex);
    const auto it = layouts.find(layout);
    return it == layouts.end() ? std::vector<DataApiRecord>{} : it->second;
}

std::set<std::string> DataApiState::openSessions() {
    std::lock_guard lock(mutex);
    return sessions;
}

// Tokens are in the order their sessions were closed.
std::vector<std::string> DataApiState::closedSessions() {
    std::lock_guard lock(mutex);
    return closed;
}

// Affects sessions opened from now on; tokens already handed out stay valid.
void DataApiState::setOmitToken(bool omit) {
    std::lock_guard lock(mutex);
    omitToken = omit;
}

} // namespace FakeService

// Registers during static initialisation, so this object file only has to be linked in for servers
// started with route groups enabled to get these routes.
FAKESERVICE_ROUTE_GROUP("dataapi", &FakeService::install);
