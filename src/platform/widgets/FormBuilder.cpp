/*
 * Makes form controls from a kind name: a table maps each name to a maker and to the property
 * table of its class, and further kinds can be registered at run time. A form's rows can first be
 * checked against that table and the host without creating a control, a bad row ending the check
 * with an exception. Building then takes one control at a time through creation, sizing, handing
 * over to the host, placing and finally its properties, so a page panel has to be built before the
 * controls on it.
 */
#include "platform/widgets/FormBuilder.h"

#include "platform/widgets/Canvas.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/HTMLViewer.h"
#include "platform/widgets/Listbox.h"
#include "platform/widgets/PagePanel.h"
#include "platform/widgets/PopupMenu.h"

#include <QHash>
#include <memory>

namespace ControlFactory {
namespace {
struct Kind {
    std::function<Control*()> make;
    const ControlProperties& (*properties)();
};

// T needs a default constructor, Control as a base and a static classProperties(), which lets the
// properties be looked up without an instance.
template <class T> Kind kindOf() {
    return {[] { return new T; }, &T::classProperties};
}

QHash<QString, Kind>& kinds() {
    // Filled on the first call, so a registration made during static initialisation still finds
    // the built-in kinds in place.
    static QHash<QString, Kind> k = {
        {QStringLiteral("Label"), kindOf<Label>()},           {QStringLiteral("PushButton"), kindOf<PushButton>()},
        {QStringLiteral("TextField"), kindOf<TextField>()},   {QStringLiteral("Slider"), kindOf<Slider>()},
        {QStringLiteral("ScrollBar"), kindOf<ScrollBar>()},   {QStringLiteral("ProgressBar"), kindOf<ProgressBar>()},
        {QStringLiteral("Rectangle"), kindOf<Rectangle>()},   {QStringLiteral("Line"), kindOf<Line>()},
        {QStringLiteral("Timer"), kindOf<Timer>()},           {QStringLiteral("Canvas"), kindOf<Canvas>()},
        {QStringLiteral("Listbox"), kindOf<Listbox>()},       {QStringLiteral("PopupMenu"), kindOf<PopupMenu>()},
        {QStringLiteral("PagePanel"), kindOf<PagePanel>()},   {QStringLiteral("TextArea"), kindOf<TextArea>()},
        {QStringLiteral("HTMLViewer"), kindOf<HTMLViewer>()},
    };
    return k;
}
} // namespace

Control* create(const QString& kind) {
    const auto it = kinds().constFind(kind);
    if (it == kinds().constEnd())
        throw InvalidArgumentException(QStringLiteral("no control class %1").arg(kind));
    return it->make();
}

const ControlProperties* properties(const QString& kind) {
    const auto it = kinds().constFind(kind);
    return it == kinds().constEnd() ? nullptr : &it->properties();
}

// A name already in the table is replaced, built-in kinds included.
void registerKind(const QString& kind, std::function<Control*()> make, const ControlProperties& (*properties)()) {
    kinds().insert(kind, {std::move(make), properties});
}

} // namespace ControlFactory

namespace FormBuilder {

void check(const FormHost& host, const std::vector<RowToCheck>& rows) {
    QHash<QString, QString> made; // name -> kind of the rows before
    for (const RowToCheck& row : rows) {
        const ControlProperties* table = ControlFactory::properties(row.kind);
        if (!table)
            throw InvalidArgumentException(QStringLiteral("%1: no control class %2").arg(row.name, row.kind));
        if (row.name.isEmpty())
            throw InvalidArgumentException(QStringLiteral("a %1 without a name").arg(row.kind));
        // The first test finds a name used twice among the rows, the second one the host already
        // has.
        if (made.contains(row.name) || host.FindControl(row.name))
            throw InvalidArgumentException(QStringLiteral("a control named %1 exists already").arg(row.name));
        if (!row.parent.isEmpty()) {
            const Control* existing = host.FindControl(row.parent);
            // A row counts as a panel only by the exact kind name, a control in the host also by a
            // class derived from PagePanel. A missing parent gives an empty kind and a null
            // pointer, and so is refused.
            const bool panel = made.value(row.parent) == u"PagePanel" || dynamic_cast<const PagePanel*>(existing);
            if (!panel)
                throw InvalidArgumentException(
                    QStringLiteral("%1: no page panel named %2 before it").arg(row.name, row.parent));
        }
        table->check(*row.properties, [&row] { return QStringLiteral("%1 (%2)").arg(row.name, row.kind); });
        // Entered last, so a row cannot name itself as its parent.
        made.insert(row.name, row.kind);
    }
}

Control& buildControl(FormHost& host, const QString& name, const QString& kind, const QRect& place, unsigned locks,
                      const QString& parent, int page, const PropertyList& properties) {
    // Owned here until the host takes it, so a refused control does not leak.
    std::unique_ptr<Control> made(ControlFactory::create(kind));
    // Sized before the host shows it: a widget shown before it has a size is first sized to its hint, which the
    // form's place then undoes (and for a pop-up menu, the hint makes its list).
    if (QWidget* w = made->widget())
        w->resize(place.size());
    host.AddControl(name, made.get());
    Control* control = made.release();

    QWidget* surface = host.surface();
    QWidget* on = surface;
    if (!parent.isEmpty()) {
        auto& panel = host.ControlNamed<PagePanel>(parent);
        // Pages count from 1 in the rows and from 0 in the panel: page 1 becomes page(0).
        on = panel.page(page - 1);
    }
    if (control->widget()) {
        control->placeIn(surface, on, place);
        control->setLocks(locks);
    }
    // The host owns the control by now, so an exception here leaves it on the form.
    control->ApplyProperties(properties);
    return *control;
}

} // namespace FormBuilder
