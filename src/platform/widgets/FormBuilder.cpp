#include "platform/widgets/FormBuilder.h"

#include "platform/widgets/Canvas.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/Listbox.h"
#include "platform/widgets/PagePanel.h"
#include "platform/widgets/PopupMenu.h"

#include <QHash>
#include <memory>

namespace ControlFactory {
namespace {
QHash<QString, std::function<Control*()>>& kinds() {
    static QHash<QString, std::function<Control*()>> k = {
        {QStringLiteral("Label"), [] { return new Label; }},
        {QStringLiteral("PushButton"), [] { return new PushButton; }},
        {QStringLiteral("TextField"), [] { return new TextField; }},
        {QStringLiteral("Slider"), [] { return new Slider; }},
        {QStringLiteral("ScrollBar"), [] { return new ScrollBar; }},
        {QStringLiteral("ProgressBar"), [] { return new ProgressBar; }},
        {QStringLiteral("Rectangle"), [] { return new Rectangle; }},
        {QStringLiteral("Line"), [] { return new Line; }},
        {QStringLiteral("Timer"), [] { return new Timer; }},
        {QStringLiteral("Canvas"), [] { return new Canvas; }},
        {QStringLiteral("Listbox"), [] { return new Listbox; }},
        {QStringLiteral("PopupMenu"), [] { return new PopupMenu; }},
        {QStringLiteral("PagePanel"), [] { return new PagePanel; }},
    };
    return k;
}
} // namespace

Control* create(const QString& kind) {
    const auto it = kinds().constFind(kind);
    if (it == kinds().constEnd())
        throw InvalidArgumentException(QStringLiteral("no control class %1").arg(kind));
    return it.value()();
}

void registerKind(const QString& kind, std::function<Control*()> make) {
    kinds().insert(kind, std::move(make));
}

} // namespace ControlFactory

namespace FormBuilder {

Control& buildControl(FormHost& host, const QString& name, const QString& kind, const QRect& place, unsigned locks,
                      const QString& parent, int page, const PropertyList& properties) {
    // Owned here until the host takes it, so a refused control does not leak.
    std::unique_ptr<Control> made(ControlFactory::create(kind));
    host.AddControl(name, made.get());
    Control* control = made.release();

    QWidget* surface = host.surface();
    QWidget* on = surface;
    if (!parent.isEmpty()) {
        auto& panel = host.ControlNamed<PagePanel>(parent);
        on = panel.page(page - 1);
    }
    if (control->widget()) {
        control->placeIn(surface, on, place);
        control->setLocks(locks);
    }
    control->ApplyProperties(properties);
    return *control;
}

} // namespace FormBuilder
