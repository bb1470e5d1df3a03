#pragma once
// A vehicle's template library: its rows (path, description, display size) from the service's template
// list, each with its HP-GL text and a vector preview from the plotter data, held in PLTUtilities::LBD; and the
// rows a library list shows for a search text. Filling the list itself is the nesting panel's (LBFind).
#include "geometry/LBdata.h"
#include "geometry/RefArray.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class PicturePreview;

namespace PLTUtilities {

inline RefArray<LBdataRef> LBD; // the current vehicle's library rows

// The message of a load whose download failed.
inline const QString kLibraryUnavailable = QStringLiteral("Unable to connect to Template Library");
// The message of a load whose reply came but cannot be read as the list it should be.
inline const QString kLibraryUnreadable = QStringLiteral("The list from the Template Library could not be read");

// Whether a reply of the template service is a failure: it begins "error" or "The selected resource was not
// found", in any letter case.
bool IsFailureText(const QString& reply);
// The same for a reply kept as its UTF-8 bytes (Module1::getTemplateInfo).
bool IsFailureUtf8(const QByteArray& reply);

// Loads the library of one vehicle model (id names its files on the server) and appends its rows to LBD, in
// the order of the template list; rows of earlier loads stay. Answers "" after a complete load. A failed
// download of the template list answers its failure text and changes nothing; a failed download of the
// plotter data answers the template list and leaves the new rows without HP-GL text and preview. A reply that
// is not a JSON array of objects with the members read (the first four of a template-list element, "Path" and
// "hpgl" of a plotter-data element) answers "error.Format", changes nothing and shows kLibraryUnreadable once; a
// failed download shows kLibraryUnavailable once.
QString ReadPLTLB(const QString& id);

// For each row, the index of the last of the plotter-data entries whose path equals the row's path, ignoring
// letter case; -1 where none does.
std::vector<qsizetype> MatchPlotterData(const RefArray<LBdataRef>& rows, const QStringList& entryPaths);

// One row of the library list: its cells (0 path, 1 a blank over which the preview is drawn, 2 and 3 the
// display length and width formatted "###.0", 4 the HP-GL text, 5 empty, 6 the description) and its preview
// (null for a row whose plotter data never came).
struct LibraryListRow {
    QStringList cells;
    std::shared_ptr<PicturePreview> preview;
};
// The list rows of the library rows whose description contains search (ignoring case; the empty text is in
// every description), in the order of LBD.
std::vector<LibraryListRow> LibraryListRows(const QString& search);

} // namespace PLTUtilities
