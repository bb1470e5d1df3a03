#pragma once
// A vehicle's template documents on the file server: the template list, the plotter data (HPGL of every
// template) and the previews, each a JSON array in a file named after the model ID, in a folder chosen by the
// film type and the model ID's first two characters.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace TemplateData {

enum class Document { TemplateList, PlotterData, Previews };

// The server folder of a document, "" when the film type has none (only "tint", "shield" and "custom", in any
// letter case, have folders). Characters of the model ID that would change the request's path are
// percent-encoded, so the request stays inside the folder.
QString folder(Document doc, const QString& filmType, const QString& modelId);
// The document's file name: the model ID followed by ".json", percent-encoded as one path segment (letters,
// digits and "-._~" stay as they are).
QString fileName(const QString& modelId);

// Downloads one document for the current film type (VehicleLevel::FilmType of Module1::currentValue): the reply, or a
// failure text beginning "error". A film type without a folder answers "error.Network" without a request.
QString fetch(Document doc, const QString& modelId);
// The same as the UTF-8 bytes of that text (HTTP::HTTP_Get_utf8), for a document read straight from its bytes.
QByteArray fetchUtf8(Document doc, const QString& modelId);

// What a preview document gives the rows of a template list: status "" on success, else the failure text; and
// for each row (in the order of the paths asked about) its new preview, or nullopt where the row keeps its own.
struct PreviewRows {
    QString status;
    std::vector<std::optional<QString>> previews;
};

// Gives each row whose path equals an element's "Path" (ignoring letter case) that element's "PreviewB64";
// where several elements name a path, the last one wins. A reply that is not an array of objects with text
// "Path" members (and "PreviewB64" where they match a row) changes no row and answers "error.Format";
// "error.NotFound" answers "no Previews"; any other failure text is answered as it came.
PreviewRows matchPreviews(const QString& reply, const QStringList& paths);

} // namespace TemplateData

namespace Module1 {

// A vehicle's template list and plotter data for the current film type: the document, or a failure text beginning
// "error". The list comes as UTF-8 bytes: it runs to megabytes and is read straight from them (AppRows).
QByteArray getTemplateInfo(const QString& id);
QString getPLTInfo(const QString& id);

} // namespace Module1
