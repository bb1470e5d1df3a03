/*
 * Sends the stored test pattern of one film width to the current cutter. CalibrationCut fetches
 * the row, sorts out an empty pattern, decodes the rest and passes job and length on through the
 * shared variables of CutterUtilities. Each check that fails shows its own message and returns its
 * own result, so later steps can rely on the earlier ones. Nothing shared is written before the
 * pattern has been decoded.
 */
#include "cutting/CalibrationCut.h"

#include "cutter/CutterUtilities.h"
#include "data/App.h"
#include "data/DbMessages.h"
#include "platform/Text.h"
#include "platform/Ui.h"

#include <QByteArray>
#include <QStringDecoder>

namespace Cutting {

// The inner query sorts and the outer one joins, so stored widths 12, 9 and 12.0 come out as
// "9|12|12.0"; the second sort key settles the tie between 12 and 12.0. An empty table still
// yields one row, with Widths NULL.
QString CalibrationWidthsQuery() {
    // Width is TEXT: ordered as text alone, 12 would come before 9.
    return QStringLiteral("SELECT Group_Concat(Width, '|') AS Widths FROM "
                          "(SELECT Width FROM Calibration ORDER BY CAST(Width AS REAL), Width)");
}

namespace {

// Nothing but line-break markers and white space.
bool isEmptyPattern(QString codeBuffer) {
    // The parameter is a copy, so the caller's text keeps its markers for the decoding that
    // follows.
    codeBuffer.remove(QStringLiteral("<C10>"));
    codeBuffer.remove(QStringLiteral("<C13>"));
    return codeBuffer.trimmed().isEmpty();
}

} // namespace

std::optional<QString> decodeCalibrationPattern(const QString& codeBuffer) {
    QString text = codeBuffer;
    // The markers have to go before the strict decoding, which would refuse their angle brackets.
    // For example "QUJD<C13><C10>RA==" is reduced to "QUJDRA==" and decodes to "ABCD".
    text.replace(QStringLiteral("<C10>"), QStringLiteral("\n"));
    text.replace(QStringLiteral("<C13>"), QStringLiteral("\r"));
    QByteArray base64;
    base64.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r' || c == u' ' || c == u'\t')
            continue;
        // The cast below keeps only the low byte: without this test U+0141 would turn into 0x41, a
        // valid "A", and slip through as Base64.
        if (c.unicode() > 0x7f)
            return std::nullopt;
        base64.append(static_cast<char>(c.unicode()));
    }
    // By default Qt skips invalid characters and decodes what is left, which would turn a damaged
    // pattern into a different job. With this option the result tests false instead.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    // Stateless makes a character cut off at the end of the data count as an error instead of
    // being held back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens when the result is assigned to the QString, so hasError tells
    // something only after this line.
    QString job = utf8.decode(decoded.decoded);
    if (utf8.hasError())
        return std::nullopt;
    return job;
}

CalibrationCutResult CalibrationCut(const QString& width) {
    if (!App::dbconnect()) {
        Ui::MsgBox(DbMessages::NoConnection);
        return CalibrationCutResult::NoDatabase;
    }
    // Kept apart from the text, because an empty codeBuffer can also come from a row that exists,
    // and the two cases get different messages.
    bool found = false;
    QString length;
    QString codeBuffer;
    try {
        // The width as stored, exactly: a prefix match would cut the 120 pattern for a chosen 12.
        RowSet rs = App::db->SelectSQL(
            QStringLiteral("SELECT Width, Length, CodeBuffer FROM Calibration WHERE Width = ? ORDER BY rowid LIMIT 1"),
            {width});
        if (!rs.AfterLastRow()) {
            found = true;
            length = rs.ColumnAtText(1);
            codeBuffer = rs.ColumnAtText(2);
        }
    } catch (const DatabaseException& e) {
        Ui::MsgBox(DbMessages::Error + e.message());
        return CalibrationCutResult::DatabaseError;
    }
    if (!found) {
        Ui::MsgBox(QStringLiteral("No calibration pattern is stored for the width %1.").arg(width));
        return CalibrationCutResult::NoPattern;
    }
    // An empty pattern is no fault of reading: the row is there, the server sent nothing to cut.
    if (isEmptyPattern(codeBuffer)) {
        Ui::MsgBox(
            QStringLiteral("The calibration pattern stored for the width %1 is empty; nothing was sent.").arg(width));
        return CalibrationCutResult::Empty;
    }
    // The import keeps whatever the server sent; a pattern that is not one must never reach the cutter.
    const std::optional<QString> job = decodeCalibrationPattern(codeBuffer);
    if (!job) {
        Ui::MsgBox(QStringLiteral("The calibration pattern stored for the width %1 cannot be read; nothing was sent.")
                       .arg(width));
        return CalibrationCutResult::Unreadable;
    }
    CutterUtilities::pltData = *job;
    CutterUtilities::tlength = Text::val(length);
    if (!CutterUtilities::mycutter) {
        Ui::MsgBox(QStringLiteral("No Plotter Selected!"));
        return CalibrationCutResult::NoPlotter;
    }
    const QString answer = CutterUtilities::Send_onthread(CutterUtilities::pltData);
    // Emptied whatever the answer was, so a job that failed does not linger in the shared
    // variable.
    CutterUtilities::pltData.clear();
    // Only the beginning of the answer counts, in any letter case; text after "sent" does not
    // matter.
    return Text::startsWithCI(answer, QStringLiteral("sent")) ? CalibrationCutResult::Sent
                                                              : CalibrationCutResult::NotSent;
}

} // namespace Cutting
