#pragma once
// The template list's previews, put into the list box from the vehicle's preview document.
#include <QString>

class Listbox;

namespace Module1 {

// Puts the previews of a vehicle's templates into column 4 of the rows whose column 0 holds their path: "" when
// done, "no Previews" when the vehicle has no preview document; another failure changes no row.
QString PopulateListBoxBase64JSON(Listbox& list, const QString& id);

} // namespace Module1
