#pragma once
// The program's client of the maker's servers: file-server downloads with the file-server account, and the
// FileMaker Data API requests of a cut (login, record creation, find, logout). Every request is synchronous on
// the main thread, ends after HTTP::RequestTimeout, and answers a text; none raises. Failure texts begin with
// "error": "error.Network" (the request failed or timed out), "error.NotFound" (a download answered by an
// error page that says "not found") and "error.TooLarge" (a reply over its download's limit, told to the user).
//
// Accounts come from the settings and go only where they belong: the file-server account to the file server's
// origin (scheme, host and port), the Data API account and session tokens to the Data API's origin.
#include "service/URLConnection.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>

namespace HTTP {

// Connection of the Data API login and logout requests; answers no authentication challenge.
class URLAuthenticate : public URLConnection {};

// Connection of every file-server download and of the Data API record creation and find; answers the file
// server's authentication challenge with the file-server account.
class URLConnector : public URLConnection {
public:
    // False while a request must go without credentials: a challenge is then declined.
    bool AnswerChallenges = true;

protected:
    bool AuthenticationRequested(const QUrl& url, const QString& realm, QString& name, QString& password) override;
};

// Created by the application object at start and kept for the program's life; empty before.
inline std::shared_ptr<URLAuthenticate> URLAuth;
inline std::shared_ptr<URLConnector> URLConnect;
// Creates both connection objects, as the application object's start does (tests do the same).
void CreateConnections();

// What a download is and the largest reply it takes: a bound by what it carries, several times the largest the
// maker's servers send. A larger reply is refused as soon as it announces or passes the bound, before it is held
// whole, the user is told which download it was, and the request answers kTooLarge.
struct ReplyLimit {
    const char* what; // as the message names it: "The vehicle list"
    qsizetype bytes;
};
namespace ReplyLimits {
inline constexpr qsizetype kMiB = qsizetype(1) << 20;
inline constexpr ReplyLimit VehicleList{"The vehicle list", 32 * kMiB};        // "Vehicles.mer", a line a vehicle
inline constexpr ReplyLimit CalibrationList{"The calibration list", 8 * kMiB}; // a pattern per film width
inline constexpr ReplyLimit CutterSettings{"The cutter settings", 4 * kMiB};   // rules per cutter model
inline constexpr ReplyLimit TemplateList{"The vehicle's template list", 8 * kMiB};
inline constexpr ReplyLimit Previews{"The vehicle's template previews", 64 * kMiB}; // Base64 pictures
inline constexpr ReplyLimit PlotterData{"The vehicle's plotter data", 64 * kMiB};   // HP-GL of every template
inline constexpr ReplyLimit VendorList{"The USB vendor list", 8 * kMiB};
inline constexpr ReplyLimit File{"The file", 64 * kMiB}; // a download named by no kind
// A Data API answer: a template's plotter data at most.
inline constexpr ReplyLimit DataApi{"The template service's answer", 32 * kMiB};
} // namespace ReplyLimits

// The answer of a request whose reply was larger than its limit; the user has been told already.
inline const QString kTooLarge = QStringLiteral("error.TooLarge");
// What the user is told then.
QString tooLargeMessage(const ReplyLimit& limit);

// How long a request may take before it counts as failed.
inline std::chrono::milliseconds RequestTimeout{30000};

// The file-server account (from the settings).
QString UserID();
QString UserPW();
// The Data API account as the login takes it: user name, ":" and password (from the settings).
QString DataApiAccount();

// Downloads base + folder + file from the file server with the file-server account. The reply body as UTF-8
// text whatever its status; "error.NotFound" when it contains "not found" (any letter case) and is an error
// page rather than a document: its status is 400 or above, or it is neither JSON (an object or an array) nor a
// ".mer" list (a header line, CR, then a value in quotes); "error.Network" when the request fails. The three parts are
// joined as they are: a caller that builds a folder or file name from data (a model id, a user name) encodes those
// segments with PathSegment first. Addresses with a "." or ".." segment are not requested.
QString HTTP_Get(const QString& file, const QString& baseAddress, const QString& folder,
                 const ReplyLimit& limit = ReplyLimits::File);
// The same as the UTF-8 bytes of that text, for a reply read straight from its bytes: a list of megabytes is then
// held once at the size it came in, not as text at twice that. A body that is not sound UTF-8 is mended as the
// text would be, and a byte-order mark at its start is dropped; failure texts come as their bytes.
QByteArray HTTP_Get_utf8(const QString& file, const QString& baseAddress, const QString& folder,
                         const ReplyLimit& limit = ReplyLimits::File);
// The same as HTTP_Get_utf8 with the reply's HTTP status (0 when no reply came), for the lists read straight from
// their bytes by callers that say what an error status means.
struct Download {
    QByteArray utf8;
    int status = 0;
};
Download download(const QString& file, const QString& baseAddress, const QString& folder,
                  const ReplyLimit& limit = ReplyLimits::File);
// The same from a service that needs no account (no credentials of any kind, challenges declined), as UTF-8 bytes
// like HTTP_Get_utf8: its one document, the vendor list, runs to megabytes.
QByteArray HTTP_Get_noauth(const QString& file, const QString& baseAddress, const QString& folder,
                           const ReplyLimit& limit = ReplyLimits::File);

// Data API login: POST base + sessionsPath with the account in Basic authentication. The session token,
// "No Token Acquired" when the reply's "response" object has no usable "token" (missing, not a string, empty,
// or holding anything but letters, digits and "-._~+/=!#$%&'*^`|"), or "error.Network" (also for a reply that is
// not JSON or has no "response" object).
QString HTTP_Token_Get(const QString& baseAddress, const QString& sessionsPath, const QString& account);
// Record creation: POST jsonBody to base + layoutPath + "records" with the session token. The reply body as
// received, or "error.Network".
QString HTTP_POST_Send(const QString& jsonBody, const QString& baseAddress, const QString& layoutPath,
                       const QString& token);
// Find: POST jsonBody to base + findPath with the session token. The reply body, or "error.Network".
QString HTTP_POST_Find(const QString& jsonBody, const QString& baseAddress, const QString& findPath,
                       const QString& token);
// Logout: DELETE base + sessionsPath + "/" + token. The reply body, or "error.Network".
QString HTTP_Token_Delete(const QString& baseAddress, const QString& sessionsPath, const QString& token);

// One path segment built from data (a model id, a user name, a token), percent-encoded so that it stays one
// segment: everything but letters, digits and "-._~" is escaped, so ordinary identifiers are unchanged.
QString PathSegment(const QString& segment);

} // namespace HTTP
