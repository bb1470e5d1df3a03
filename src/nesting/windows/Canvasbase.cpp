/*
 * Makes this canvas known to the form builder: it registers the class name and supplies the table
 * through which forms set its stored values.
 */
#include "nesting/windows/Canvasbase.h"

#include "platform/widgets/FormBuilder.h"

Canvasbase::Canvasbase(QWidget* parent) : Canvas(parent) {}

const ControlProperties& Canvasbase::classProperties() {
    // Built on the first call and shared by later ones.
    static const ControlProperties table = [] {
        // Starts from a copy of the parent's table, so inherited properties stay settable.
        ControlProperties t = Canvas::classProperties();
        // Stored by the forms, read by nothing.
        t.add<Canvasbase>("ctrlkey", [](Canvasbase&, const QVariant&) {});
        t.add<Canvasbase>("FocusDrawn", [](Canvasbase&, const QVariant&) {});
        // A value that cannot be read as a number is stored as 0.
        t.add<Canvasbase>("mHorizontalScrollBarLast",
                          [](Canvasbase& c, const QVariant& v) { c.mHorizontalScrollBarLast = v.toLongLong(); });
        t.add<Canvasbase>("mOldX", [](Canvasbase& c, const QVariant& v) { c.mOldX = v.toLongLong(); });
        t.add<Canvasbase>("mOldY", [](Canvasbase& c, const QVariant& v) { c.mOldY = v.toLongLong(); });
        t.add<Canvasbase>("mVerticalScrollBarLast",
                          [](Canvasbase& c, const QVariant& v) { c.mVerticalScrollBarLast = v.toLongLong(); });
        return t;
    }();
    return table;
}

namespace {
const bool registered = (ControlFactory::registerKind<Canvasbase>(QStringLiteral("Canvasbase")), true);
}
