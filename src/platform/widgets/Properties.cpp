#include "platform/widgets/Properties.h"

#include <QSet>

namespace FormProperties {

bool noEffect(const QString& name) {
    // Kept as given. The parent and page (InitialParent, PanelIndex, TabPanelIndex) are the form builder's; a
    // class that acts on one of the others (BackgroundColor, AllowTabs, TextAlignment, Backdrop) has it in its
    // own table, which is asked first.
    static const QSet<QString> names = {
        QStringLiteral("AllowAutoDeactivate"),
        QStringLiteral("AllowExpandableRows"),
        QStringLiteral("AllowFocusRing"),
        QStringLiteral("AllowSpellChecking"),
        QStringLiteral("AllowTabs"),
        QStringLiteral("Backdrop"),
        QStringLiteral("BackgroundColor"),
        QStringLiteral("ButtonStyle"),
        QStringLiteral("ColumnsResizable"),
        QStringLiteral("Composite"),
        QStringLiteral("Composited"),
        QStringLiteral("DataField"),
        QStringLiteral("DataSource"),
        QStringLiteral("DoubleBuffer"),
        QStringLiteral("DropIndicatorVisible"),
        QStringLiteral("EraseBackground"),
        QStringLiteral("Format"),
        QStringLiteral("FullScreen"),
        QStringLiteral("HasBackgroundColor"),
        QStringLiteral("HasFullScreenButton"),
        QStringLiteral("ImplicitInstance"),
        QStringLiteral("Index"),
        QStringLiteral("InitialParent"),
        QStringLiteral("LiveResize"),
        QStringLiteral("MacButtonStyle"),
        QStringLiteral("MacProcID"),
        QStringLiteral("MenuBarVisible"),
        QStringLiteral("PanelIndex"),
        QStringLiteral("TabPanelIndex"),
        QStringLiteral("TextAlignment"),
        QStringLiteral("ValidationMask"),
        QStringLiteral("_ScrollOffset"),
        QStringLiteral("_ScrollWidth"),
    };
    return names.contains(name);
}

} // namespace FormProperties
