#pragma once
// Module state of the cutter subsystem (current cutter, job text, rules, last status) and the job shaping that
// turns a template's HPGL into the command stream the current cutter model expects.
#include "platform/Result.h"

#include <QString>
#include <QStringList>
#include <array>
#include <chrono>
#include <memory>
#include <vector>

class Cutter;
class SQLiteDatabase;
class USBdevice;

namespace CutterUtilities {

// The current cutter is reached through a CUPS queue rather than raw USB.
inline bool CUPS = false;
// Jobs are shaped with the model's rules before they are sent.
inline bool EnableFilters = true;
// The current model's rules, split at "|" with the "<Cnn>" escapes already replaced.
inline QStringList Header;
inline QStringList Filter;
inline QStringList Footer;
// The model's extra feed length, in the unit of tlength.
inline double PostFeed = 0;
// Set by the plotter setup action while its first device dialog is open.
inline bool installed = false;
// While true the cutter model table is built from the local table "Cutter" instead of the server's
// "cuttersettings_v2.json".
inline bool localsettings = false;
// The current cutter; none until the user chooses one or the preferences name one.
inline std::shared_ptr<Cutter> mycutter;
// The job text being fetched, scaled, shaped and sent.
inline QString pltData;
// Status text of the last send ("sent: ...", "Failed to ...", "Error: ...").
inline QString response;
// Length of the job along the film, set by every cut path before it sends.
inline double tlength = 0;
// How long lp may take to hand a job to its queue before the send counts as failed (tests shorten it).
inline std::chrono::milliseconds LpTimeout{120000};
// The device list shown by the plotter dialogs.
inline std::vector<std::shared_ptr<USBdevice>> USBdevices;

// Returns every property to its initial value.
void resetState();

// --- Job shaping (JobShaping::shape below does the work and shows nothing) ------------------------------------
// Shapes pltData with the Header, Filter and Footer rules, leaves the result in pltData and returns it.
// A malformed rule item (one without "~esc~", a Footer without its command template) or a job the rules would
// make longer than JobShaping::kMaxJob raises OutOfBoundsException; pltData then holds the result of the last
// completed stage or rule (the job as it came when it is refused for its length: none of it is built), and the job
// must not be sent. A "Repeat" header item without a current cutter raises
// NilObjectException.
QString UTL_CUT_FilterPLT();
// Applies one Filter rule (element 0 the find text, element 1 the replacement) to pltData.
void UTL_CUT_Strip_SpecialHPGL(const QStringList& rule);
// Replaces the end of pltData, from its last "PU;" on, by the feed-out commands of the Footer rules.
void UTL_CUT_MakeFooter();
// The warning shown when a send failed; returns when the user has closed it.
void UTL_CUT_Error(const QString& name);

// --- Sending ------------------------------------------------------------------------------------------------
// Sends a job to the current cutter: stores it in pltData, shapes it (while EnableFilters), sends the shaped
// text on a send thread under Module1::SendAccess and returns when the send has ended, with response holding
// its status. Answers the status when it begins with "sent", otherwise the empty text; every other status (a
// failed send: "Failed to ..." over USB, "Error: ..." when lp refused the job or timed out, or the send thread
// failed) shows the send-error dialog naming the cutter. Without a current cutter it shows
// "No Plotter Selected!" and sends nothing. A job the rules cannot shape is told once ("The job was not sent to
// the plotter: " and why) and not sent.
QString Send_onthread(const QString& job);

// --- Rules of the current model -----------------------------------------------------------------------------
// Replaces "<C58>", "<C59>", "<C44>" and "<C33>" (any letter case) in every element, in place; returns the
// elements joined with "|".
QString UTL_CUT_UnEscape(QStringList& items);
// Loads the four rule values (Header, Filter, Footer, PostFeed texts) into the rule state: a "Null" value
// keeps that list as it is; PostFeed is always set.
void UTL_CUT_FillRules(const QString& header, const QString& filter, const QString& footer, const QString& postFeed);
// Text-form loader: finds the current cutter's rules in the cutter index text.
void SetCutterSettings();

// --- Cutter model table -------------------------------------------------------------------------------------
// The cutter model table as one JSON object text (from the local table, or the server file while
// localsettings is false).
QString GetCutterIndex();
QString GetCutterIndex_Local();
// Derives Module1::cutterMfg and Module1::cutterModel from the current cutter's name.
void CleanCutterName();
// The name-cleaning steps on a given name: removes the program's name, cuts at the first "(" together with
// the character before it.
QString StripCutterName(const QString& name, const QString& remove);

} // namespace CutterUtilities

// Table Cutter itself: values or the database's reason, shown by the operations above that use them.
namespace CutterTable {

// One maker's row: Mfg, then Model, Header, Filter, Footer and PostFeed ("NULL" where the file has no value).
struct Maker {
    QString mfg;
    std::array<QString, 5> values;
};
// Reads a "cuttersettings_v2.json" text whole. Refused, with the reason as a sentence: a text that is not a JSON
// object of makers, or a maker whose value is not an object with one to five of the members Model, Header,
// Filter, Footer and PostFeed (any letter case, each once, none a list or an object). The JSON reader's own
// message for a text that is not JSON goes to the debug log, not into the reason.
Result<std::vector<Maker>> read(const QString& json);
// The same on the file's UTF-8, as it was downloaded: a file of megabytes is not held as text beside it.
Result<std::vector<Maker>> read(const QByteArray& utf8);
// Replaces every row by the makers', in one transaction: all of them, or none and the old rows kept.
Result<void> replaceRows(SQLiteDatabase& db, const std::vector<Maker>& makers);
// Checks a text as read does without keeping its makers: refused as read refuses it, else whether every maker is
// named once (then replaceRowsEach stores it; otherwise only read tells which entries count).
Result<bool> check(const QString& json);
Result<bool> check(const QByteArray& utf8);
// Replaces every row by the makers of a text that check found named once each, read and stored one at a time, in
// one transaction: all of them, or none and the old rows kept.
Result<void> replaceRowsEach(SQLiteDatabase& db, const QString& json);
Result<void> replaceRowsEach(SQLiteDatabase& db, const QByteArray& utf8);
// The cutter index text of the table (empty for an empty table or a first row without a maker).
Result<QString> indexText(SQLiteDatabase& db);
// Whether the first row names a maker.
Result<bool> hasMaker(SQLiteDatabase& db);

} // namespace CutterTable

// Finding a model's rule values (Header, Filter, Footer, PostFeed texts), for the two loaders above.
namespace CutterRules {

using Values = std::array<QString, 4>;
// The table loader's look-up: the first row whose Model holds the model part (its "%" and "_" keep their LIKE
// meaning), else the first row whose Model holds "All"; empty values when there is neither.
Result<Values> fromTable(SQLiteDatabase& db, const QString& modelPart);
// The text-form loader's look-up in the cutter index text by the cleaned name ("|" joins several names; a
// name the text does not hold at all is looked up as "All"): the last matching entry's values, empty when none
// matches. Refused when the text is not empty and no JSON object.
Result<Values> fromIndex(const QString& index, const QString& cleanedName);

} // namespace CutterRules

// The shaping itself: a value or the reason there is none, shown by whoever calls it.
namespace JobShaping {

// A job shaped longer than this is refused: far above any real job, far below what would exhaust memory.
inline constexpr qsizetype kMaxJob = qsizetype(1) << 26;

struct Rules {
    QStringList header;
    QStringList filter;
    QStringList footer;
    double postFeed = 0;
    double length = 0;              // the job's length along the film (tlength)
    std::shared_ptr<Cutter> cutter; // builds a Repeat item's prefix; without one such an item cannot be shaped
    qsizetype limit = kMaxJob;      // a step that makes the job longer than this is refused
};
// The current model's rules, the job's length and the current cutter, as the module holds them.
Rules current();

struct Outcome {
    enum class Fault { None, Malformed, NoCutter, TooLarge };
    QString job;   // the shaped job; after a fault the text of the last completed stage or rule, or for TooLarge
                   // the job as it came
    QString error; // why the job cannot be shaped, as a sentence; empty when it was shaped
    Fault fault = Fault::None;
    bool ok() const { return fault == Fault::None; }
};
// Rules that would make the job longer than the limit are found out by measuring, before anything is built, and
// such a job is refused as it came.
Outcome shape(const QString& job, const Rules& rules);

// What shaping would make of a job, measured without building it, stopping at the first step that passes the limit:
// in time about that of reading the job once per rule, also where the rules would multiply the job many times over.
// The text is held as a graph of its parts while that stays small (a replacement met a million times is measured
// once for each kind of place it stands in); else it is written out, each step counted before it is made, and rules
// whose find text is one unit only counted (how many units of the text they replace, by what).
struct Measure {
    qint64 size = 0; // the shaped job's length; when too large, the length of the step that passed the limit;
                     // after another fault, done
    qint64 done = 0; // after a fault: the length of the text of the last completed stage or rule (Outcome::job)
    Outcome::Fault fault = Outcome::Fault::None;
    qsizetype filterDone = -1; // after a fault: the Filter rules completed before it (-1: in the Header stage)
};
Measure measure(const QString& job, const Rules& rules);

// The job's scan takes the widest steps the processor offers; a limit makes it take narrower ones (tests check
// every width on one machine). Back to Widest with the module state.
enum class ScanWidth { Plain, Wide, Widest };
void limitScanWidth(ScanWidth widest);

// The measure works on a graph of the text's parts while that stays cheap, and on the text written out once the
// graph would take more work than this (parts looked at or made): tests make it small, so that both ways and the
// change from one to the other are checked on small jobs. Back to its default with the module state.
void limitMeasureWork(qint64 work);

} // namespace JobShaping

namespace Module1 {
// Table loader: loads the current cutter's rules from table Cutter by the model part of its name.
void UTL_CUT_SetCutterSettings();
// True when the first row of table Cutter names a maker.
bool VerifyFilter();
// Replaces the rows of table Cutter with the makers of a "cuttersettings_v2.json" file, as the UTF-8 it was
// downloaded as or as text. A file that is not a settings file leaves the table as it was and is reported to the
// user.
void UPD_DB_UpdateCutterSettings(const QByteArray& utf8);
void UPD_DB_UpdateCutterSettings(const QString& json);
} // namespace Module1
