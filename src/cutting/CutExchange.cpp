/*
 * Fetches a template's plotter data from the Data API and leaves them in CutterUtilities::pltData.
 * getTemplatePLTRESTNew logs in, posts the cut record, runs the find and logs out, all with the
 * token held by one DataApiSession. readCutData then walks the JSON answer down to CodeBuffer. A
 * failed login or find ends the exchange, while a failed post is only logged. ParseCutData offers
 * the same reading without any network traffic.
 */
#include "cutting/CutExchange.h"

#include "cutter/CutterUtilities.h"
#include "platform/Json.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "service/HTTP.h"
#include "service/JSONFormatter.h"

namespace Cutting {
namespace {

const QString kUnableToConnect = QStringLiteral("Unable to connect to Template Library");
// The library answered, but its record of the template holds nothing to cut.
const QString kNoPlotterData =
    QStringLiteral("The Template Library has no plotter data for this template, so nothing was sent to the cutter.");
const QString kLogSuffix = QStringLiteral(" while attempting to post cut data to CutREST");

QString laidOut(const QString& json) {
    return JSONFormatter(json).Format();
}

// NoPlotterData means that the record was found and its CodeBuffer is empty; any other departure
// from the expected shape is Unreadable. The caller chooses its message by this difference.
enum class FindReading { Read, Unreadable, NoPlotterData };

// Logs and hands the reason back, so that each check in readCutData can leave with a single
// return.
FindReading unreadable(const QString& text, FindReading why = FindReading::Unreadable) {
    Ui::debugLogWithPath(text + kLogSuffix);
    return why;
}

// The plotter data of a find answer into CutterUtilities::pltData, or why there are none.
FindReading readCutData(const QString& findAnswer) {
    // Every level is checked before the next is entered. An answer of
    // {"response":{"data":[{"fieldData":{"CodeBuffer":"IN;"}}]}} passes them all and yields "IN;".
    const std::optional<Json> answer = JsonUtil::parse(findAnswer);
    if (!answer || !answer->is_object())
        return unreadable(findAnswer);
    const auto response = answer->find("response");
    if (response == answer->end() || !response->is_object())
        return unreadable(findAnswer);
    const auto data = response->find("data");
    if (data == response->end() || !(data->is_object() || data->is_array()))
        return unreadable(findAnswer);

    const QString dataText = JsonUtil::dump(*data);
    // The order of the tests matters: front() on an empty array is undefined, so empty() has to
    // come first. A data object, let through above, is refused here, and from here on only the
    // data part is logged. Records after the first are ignored.
    if (!data->is_array() || data->empty() || !data->front().is_object())
        return unreadable(dataText);
    const auto fieldData = data->front().find("fieldData");
    if (fieldData == data->front().end() || !fieldData->is_object())
        return unreadable(dataText);
    const auto code = fieldData->find("CodeBuffer");
    if (code == fieldData->end())
        return unreadable(dataText);
    // A record without plotter data is no template to cut: sending it would report a cut that never happened.
    const QString plotterData = JsonUtil::valueText(*code);
    if (plotterData.isEmpty())
        return unreadable(dataText, FindReading::NoPlotterData);
    // The only write to pltData, placed after the last check so that a failed reading leaves the
    // earlier content alone.
    CutterUtilities::pltData = plotterData;
    return FindReading::Read;
}

} // namespace

void DataApiSession::close() {
    if (!open_)
        return;
    // Cleared before the request goes out, so the destructor's call after an explicit close()
    // returns at once and the token is deleted only once.
    open_ = false;
    HTTP::HTTP_Token_Delete(base_, kSessionsPath, token_);
}

std::unique_ptr<DataApiSession> openDataApiSession(QString& failure) {
    // Read once and kept in the session, so the later requests and the logout go to the address
    // that issued the token, even if the setting changes meanwhile.
    const QString base = Settings::get().dataApiUrl;
    QString login = HTTP::HTTP_Token_Get(base, kSessionsPath, HTTP::DataApiAccount());
    if (isErrorReply(login)) {
        Ui::MsgBox(kUnableToConnect);
        failure = login;
        return nullptr;
    }
    // A reply that is not an error is itself the token.
    return std::make_unique<DataApiSession>(base, std::move(login));
}

bool isErrorReply(const QString& reply) {
    return Text::startsWithCI(reply, QStringLiteral("error"));
}

QString templateFindQuery(const QString& path) {
    // The dump supplies the surrounding quotes as well as the escaping, so none are added below:
    // the path a"b becomes "=a\"b".
    const QString criterion = JsonUtil::dump(Json(JsonUtil::toStd(QStringLiteral("=") + path)));
    return QStringLiteral("{\"query\":[{\"Path\":") + criterion + QStringLiteral("}]}");
}

QString getTemplatePLTRESTNew(const QString& path, const QString& cutRecord) {
    QString failure;
    const std::unique_ptr<DataApiSession> session = openDataApiSession(failure);
    if (!session)
        return failure;
    // Refers into the session object, which lives until the function returns, so it stays valid
    // after close() too.
    const QString& base = session->base();

    // A cut record that does not reach the service must not stop the cut: the user is at the cutter.
    const QString posted = HTTP::HTTP_POST_Send(laidOut(cutRecord), base, kCutRecordsPath, session->token());
    if (isErrorReply(posted))
        Ui::debugLogWithPath(posted + kLogSuffix);

    const QString found =
        HTTP::HTTP_POST_Find(laidOut(templateFindQuery(path)), base, kTemplateFindPath, session->token());
    // Logs out before any message box, since a box waits for the user and the session would stay
    // open at the service for that long.
    session->close();
    if (isErrorReply(found)) {
        if (found != HTTP::kTooLarge) // refused for its size: named already
            Ui::MsgBox(kUnableToConnect);
        // The caller gets the bare word; the text of the failed find is not passed on.
        return QStringLiteral("error");
    }
    const FindReading reading = readCutData(found);
    if (reading != FindReading::Read) {
        Ui::MsgBox(reading == FindReading::NoPlotterData ? kNoPlotterData : kUnableToConnect);
        return QStringLiteral("not ok");
    }
    return QStringLiteral("ok");
}

bool ParseCutData(const QString& findAnswer) {
    // Folds both failure reasons into true and shows no message, so telling the user is left to
    // the caller.
    return readCutData(findAnswer) != FindReading::Read;
}

} // namespace Cutting
