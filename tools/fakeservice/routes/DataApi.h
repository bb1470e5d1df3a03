#pragma once
// The stand-in of the maker's FileMaker Data API: sessions opened with Basic authentication and closed by
// DELETE, records created on a layout, finds and record edits, all under
// /fmi/data/{v1,v2,vLatest}/databases/<database>/ and all answering in the Data API's envelope
// {"response": {...}, "messages": [{"code": "...", "message": "..."}]}.
//
// Error forms as the real service gives them: 401 with code "212" for a wrong account, 401 with "952" for a
// missing or unknown token, 500 with "401" for a find that matches nothing, "105" for an unknown layout,
// "802" for an unknown database, 400 with "1708" for a body that is not what the request needs.
//
// Tests reach the state with server.state<FakeService::DataApiState>(). Records of a layout can also be
// seeded from the data folder: dataapi/<layout>.json, an array of fieldData objects, read when the layout is
// first used. Without that file, layout RestTemplatePLT is seeded from the file server's plotter data documents
// (Update50/plt/...: "Path" and "hpgl" become the fields Path and CodeBuffer).
#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace FakeService {

struct DataApiRecord {
    std::string recordId;
    int modId = 0;
    nlohmann::ordered_json fieldData = nlohmann::ordered_json::object();
    std::string script; // the "script" member of the creating request, if any
};

struct DataApiState {
    std::string database = "TemplateData";

    // Record creation on a layout, as the tests seed it. Answers the new record's id.
    std::string addRecord(const std::string& layout, nlohmann::ordered_json fieldData);
    std::vector<DataApiRecord> records(const std::string& layout);
    // Tokens of the sessions still open, and of those closed by a logout.
    std::set<std::string> openSessions();
    std::vector<std::string> closedSessions();
    // A login answered without a token member (for the client's "no token" path).
    void setOmitToken(bool omit);

    // Used by the routes (lock held by the caller).
    std::mutex mutex;
    std::set<std::string> sessions;
    std::vector<std::string> closed;
    std::map<std::string, std::vector<DataApiRecord>> layouts;
    std::set<std::string> seeded; // layouts whose seed file has been looked for
    int nextRecordId = 1;
    int nextToken = 1;
    bool omitToken = false;
};

} // namespace FakeService
