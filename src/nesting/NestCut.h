#pragma once
// The nest cut: every template placed on the film sent to the current cutter as one job, after the overlap
// warning, with a nest record (layout "TemplatePLTNest") and the nest's cut record (layout "CutREST") left at the
// template service in one Data API session.
//
// The nesting panel's Cut button calls CutNest through the panel's cut controller
// (nesting/windows/NestCutController.h); the functions under the panel's given names (BuildSavedData,
// BuildCutDataNest, getTemplatePLTRESTNest, ParseCutData, CheckforOverlapped, OverlapDialog) are here, without a
// control. Main thread only.
#include "geometry/RefArray.h"
#include "geometry/Template.h"

#include <QString>

#include <functional>

namespace Nesting {

// Record creation on the nest layout (appended to the dataApiUrl setting; "records" follows).
inline const QString kNestRecordsPath =
    QStringLiteral("/fmi/data/vLatest/databases/TemplateData/layouts/TemplatePLTNest/");

// What the cut reads of the windows around it, at the moment it needs it. The film length it reads through the
// nest (Nest::filmLengthText); the Cut button follows the marks through the main window (WindowMainHost).
class NestCutPanel {
public:
    virtual ~NestCutPanel() = default;
    // The panel's film-width field (inches).
    virtual QString filmWidthText() = 0;
};

// The job of a nest: "IN;", the plotter text of every template in drawing order, then "PU;".
QString nestJob(const RefArray<TemplateRef>& placed);
// The paths of the placed templates joined by "|"; a path gets its "|" only once the text is not empty, so
// leading empty paths add nothing (A||C keeps its empty middle).
QString nestPaths(const RefArray<TemplateRef>& placed);
// The film width as the cut record names it: the field's whole inches, truncated toward zero; 0 for no number.
QString filmWidthRecordText(const QString& fieldText);

// The nest record: nine lines joined by carriage returns, one tab after the first brace, "fieldData" holding
// Path, CodeBuffer, Description "Custom" and Saved "0". Each value is a JSON string escaped by the JSON library,
// so a path holding a quote, a backslash or a control character can neither break the record nor add a member;
// ordinary values stand as they are. The Integer is not read.
QString BuildSavedData(const QString& paths, const QString& data, int unused = 0);
// The nest's cut record, laid out by JSONFormatter: "fieldData" with Path, Date, Template "Custom", Length, Width,
// f1 "Nesting", MainFile_Version, Extfile1_Version, Type and Software "Sorbane", then "script": "UploadCutData".
// Values escaped as in BuildSavedData. The job text is not read.
QString BuildCutDataNest(const QString& paths, const QString& job, const QString& length, const QString& width);

// The nest cut's exchange: login; the nest record of the placed templates' paths and CutterUtilities::pltData;
// the cut record with CutterUtilities::tlength and the film width; logout. Answers "ok" once the login
// succeeded, whatever the two posts answered (a failed post goes to the debug log); otherwise the login's
// failure text, after "Unable to connect to Template Library" was shown. An opened session is always closed.
QString getTemplatePLTRESTNest(const QString& filmWidthText);

// Reads a Data API find answer's plotter data into CutterUtilities::pltData; True means failure (pltData kept,
// the unreadable text in the debug log). The single cut's reader.
bool ParseCutData(const QString& findAnswer);

// True when a placed template carries an overlap mark.
bool CheckforOverlapped();
// The warning before a nest with overlapping templates is cut: True when the user cancelled.
bool OverlapDialog();
// Marks the placed templates from every pair of them (and the film's edges), not only the pairs the last
// gesture looked at, so no overlap can hide behind a clean view. Drawing order kept; templates whose mark does
// not change stay the same objects. Answers whether any template is marked.
bool markEveryOverlap();

enum class NestCutResult {
    Running,     // a cut is under way already: this click did nothing
    Empty,       // no template placed: nothing said, nothing sent
    Cancelled,   // the overlap warning was cancelled: nothing posted or sent
    NoPlotter,   // "No Plotter Selected!": nothing posted or sent
    NotRecorded, // the exchange did not answer "ok" and has told the user; nothing sent
    NotSent,     // the job did not reach the cutter; the send path has told the user
    Sent,
};

// The Cut button: ends an edit, commits pending moves, checks every pair for overlap and asks, writes the job
// into CutterUtilities::pltData and the film length into CutterUtilities::tlength, checks for a cutter, runs the
// exchange and, on "ok", sends the job. Waits in the question, the requests and the send; a cut asked for
// while one runs does nothing. `ending`, when given, runs as the cut ends on any way out, while the cut still
// counts as running.
NestCutResult CutNest(NestCutPanel& panel, const std::function<void()>& ending = {});
// True while a nest cut runs.
bool cutRunning();

} // namespace Nesting
