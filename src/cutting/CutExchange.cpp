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
const QString kLogSuffix = QStringLiteral(" while attempting to post cut data to CutREST");

bool isError(const QString& reply) {
    return Text::startsWithCI(reply, QStringLiteral("error"));
}

QString laidOut(const QString& json) {
    return JSONFormatter(json).Format();
}

// An open Data API session. Closed once: by close(), or when it goes out of scope on any other way out (an
// exception included), so no path leaves a session open at the service.
class Session {
public:
    Session(QString base, QString token) : base_(std::move(base)), token_(std::move(token)) {}
    ~Session() { close(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const QString& token() const { return token_; }
    // The logout's reply changes nothing: the cut's outcome is already decided.
    void close() {
        if (!open_)
            return;
        open_ = false;
        HTTP::HTTP_Token_Delete(base_, kSessionsPath, token_);
    }

private:
    QString base_;
    QString token_;
    bool open_ = true;
};

bool unreadable(const QString& text) {
    Ui::debugLogWithPath(text + kLogSuffix);
    return true;
}

} // namespace

QString templateFindQuery(const QString& path) {
    const QString criterion = JsonUtil::dump(Json(JsonUtil::toStd(QStringLiteral("=") + path)));
    return QStringLiteral("{\"query\":[{\"Path\":") + criterion + QStringLiteral("}]}");
}

QString getTemplatePLTRESTNew(const QString& path, const QString& cutRecord) {
    const QString base = Settings::get().dataApiUrl;
    QString login = HTTP::HTTP_Token_Get(base, kSessionsPath, HTTP::DataApiAccount());
    if (isError(login)) {
        Ui::MsgBox(kUnableToConnect);
        return login;
    }
    Session session(base, login);

    // A cut record that does not reach the service must not stop the cut: the user is at the cutter.
    const QString posted = HTTP::HTTP_POST_Send(laidOut(cutRecord), base, kCutRecordsPath, session.token());
    if (isError(posted))
        Ui::debugLogWithPath(posted + kLogSuffix);

    const QString found =
        HTTP::HTTP_POST_Find(laidOut(templateFindQuery(path)), base, kTemplateFindPath, session.token());
    if (isError(found)) {
        if (found != HTTP::kTooLarge) // refused for its size: named already
            Ui::MsgBox(kUnableToConnect);
        session.close();
        return QStringLiteral("error");
    }
    session.close();
    if (ParseCutData(found)) {
        Ui::MsgBox(kUnableToConnect);
        return QStringLiteral("not ok");
    }
    return QStringLiteral("ok");
}

bool ParseCutData(const QString& findAnswer) {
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
        return unreadable(dataText);
    CutterUtilities::pltData = plotterData;
    return false;
}

} // namespace Cutting
