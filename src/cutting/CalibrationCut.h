#pragma once
// The calibration test cut: the stored test pattern of one film width (table Calibration) cut on the current
// cutter. Nothing is measured or entered; cutting the pattern is the whole calibration.
//
// WindowCalibration::CalibrationCut calls Cutting::CalibrationCut with the width chosen in its popup, which
// it fills with CalibrationWidthsQuery().
#include <QString>
#include <optional>

namespace Cutting {

// One row with one column "Widths": every stored width joined by "|", duplicates kept, in ascending order of
// their value (9 before 12; equal values in text order).
QString CalibrationWidthsQuery();

// The job text of a stored pattern: the "<C10>" and "<C13>" markers of its Base64 lines become line breaks,
// white space is skipped, the rest is decoded strictly. None when the text is not Base64 (a character outside
// its alphabet, bad padding), decodes to nothing, or decodes to bytes that are not UTF-8 text: the send path
// hands jobs on as UTF-8, so such bytes would not reach the cutter as they were stored.
std::optional<QString> decodeCalibrationPattern(const QString& codeBuffer);

enum class CalibrationCutResult {
    NoDatabase,    // the local database did not open: "Databae Error:  Could not connect to Database"
    DatabaseError, // the query failed: "Databae Error: " and the database's message
    NoPattern,     // no row holds exactly that width; told to the user
    Empty,         // the row's pattern is empty (or only line breaks); told to the user, nothing sent
    Unreadable,    // the row's pattern does not decode; told to the user, nothing sent
    NoPlotter,     // no current cutter: "No Plotter Selected!"; pltData and tlength hold the pattern
    NotSent,       // the job did not reach the cutter; the send path has told the user, naming the cutter
    Sent,          // the cutter (or its queue) took the job
};

// Cuts the pattern stored for exactly this width (the first such row): its job goes to
// CutterUtilities::pltData, its length (inches) to CutterUtilities::tlength, and the job through
// CutterUtilities::Send_onthread, which shapes it with the current model's rules and waits for the send.
// pltData is emptied after the hand-over; tlength keeps the pattern's length. Every outcome but Sent has been
// told to the user when this returns.
CalibrationCutResult CalibrationCut(const QString& width);

} // namespace Cutting
