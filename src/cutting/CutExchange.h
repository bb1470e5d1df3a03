#pragma once
// One cut's exchange with the template service, in one Data API session: log in, post the cut record to layout
// "CutREST", find the template's record in "RestTemplatePLT" by its path, log out, and keep the template's
// plotter data in CutterUtilities::pltData.
//
// WindowMain::getTemplatePLTRESTNew and WindowMain::ParseCutData are thin members over the functions here.
#include <QString>

#include <memory>

namespace Cutting {

// Server paths of the exchange (appended to the dataApiUrl setting).
inline const QString kSessionsPath = QStringLiteral("/fmi/data/vLatest/databases/TemplateData/sessions");
inline const QString kCutRecordsPath = QStringLiteral("/fmi/data/vLatest/databases/TemplateData/layouts/CutREST/");
inline const QString kTemplateFindPath =
    QStringLiteral("/fmi/data/vLatest/databases/TemplateData/layouts/RestTemplatePLT/_find");

// An open Data API session at `base`. Closed once: by close(), or when it goes out of scope on any other way out
// (an exception included), so no path leaves a session open at the service. The logout's reply is not read: the
// outcome of what the session was for is decided by then.
class DataApiSession {
public:
    DataApiSession(QString base, QString token) : base_(std::move(base)), token_(std::move(token)) {}
    ~DataApiSession() { close(); }
    DataApiSession(const DataApiSession&) = delete;
    DataApiSession& operator=(const DataApiSession&) = delete;

    const QString& base() const { return base_; }
    const QString& token() const { return token_; }
    void close();

private:
    QString base_;
    QString token_;
    bool open_ = true;
};

// Logs in to the Data API at the dataApiUrl setting. The open session; or none, with `failure` holding the
// login's answer (it begins with "error") and "Unable to connect to Template Library" shown.
std::unique_ptr<DataApiSession> openDataApiSession(QString& failure);

// A service or transport answer that tells of a failure.
bool isErrorReply(const QString& reply);

// The find query for a template path: {"query":[{"Path":"=<path>"}]}, the criterion escaped by the JSON library.
QString templateFindQuery(const QString& path);

// Runs the exchange for one template; cutRecord is element 0 of BuildCutData. Answers
//   "ok"       the plotter data are now in CutterUtilities::pltData
//   "not ok"   the find was answered without readable plotter data
//   "error"    the find failed in transport (or timed out)
//   the login's own answer when it begins with "error": no session was opened, nothing else was sent.
// Every answer but "ok" leaves pltData as it was and has shown one message: that the template has no plotter
// data when its record was found with an empty CodeBuffer, else "Unable to connect to Template Library". A
// session that was opened is closed exactly once, whatever happens after the login. A failed post of the cut
// record only goes to the debug log: the cut goes on.
QString getTemplatePLTRESTNew(const QString& path, const QString& cutRecord);

// Reads the plotter data out of a find answer (response.data[0].fieldData.CodeBuffer) into
// CutterUtilities::pltData. Reports failure as True: then pltData is unchanged and the debug log has the text
// that could not be read.
bool ParseCutData(const QString& findAnswer);

} // namespace Cutting
