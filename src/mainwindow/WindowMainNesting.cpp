// Nesting mode: the nesting panel laid over the whole window (built on first use and kept for the run), the
// question before a change of film type clears the nest, and deleting the nest's selection.
#include "mainwindow/WindowMain.h"

#include "nesting/Nest.h"
#include "nesting/windows/WindowNest.h"
#include "platform/Text.h"
#include "platform/Ui.h"

#include <memory>

QString WindowMain::ShowNesting(const QString& state) {
    Nesting::Nest& nest = Nesting::Nest::instance();
    if (!Text::equalsCI(state, QStringLiteral("off"))) {
        // Off: the panel, the nest, the film and the scroll positions stay as they are for the next switch on.
        NestPanel().setVisible(false);
        FilmLengthLabel().setVisible(false);
        FilmLengthTextField().setVisible(false);
        nest.setNesting(false);
        // The footer now names the template taken up, not the one under the pointer on the nest: repainted whole,
        // so that a part the window system repaints alone later does not draw the new text beside the old.
        CanvasFooterBanner().Invalidate(true);
        if (ListboxTemplates().RowCount() == 0)
            SelectVehicle(); // refills the template list now that nesting is off
        CanvasNestButton().Invalidate(true);
        return QStringLiteral("off");
    }
    nest.setNesting(true);
    CanvasFooterBanner().Invalidate(true); // its text follows the nest from now on
    PagePanel& page = NestPanel();
    page.setVisible(true);
    page.setSelectedPanelIndex(0);
    if (!NestingPanel) {
        // The one panel of the run. Its Open steps (the drawing scale, the shared empty group) have run once it
        // is built, before anything fills its list. A panel that cannot be built is not kept.
        auto panel = std::make_unique<WindowNest>(static_cast<WindowNestHost*>(this));
        panel->EmbedWithinPanel(page, 0, 0, 0, page.Width(), page.Height());
        NestingPanel = panel.release();
    }
    FilmLengthLabel().setVisible(true);
    FilmLengthTextField().setVisible(true);
    // With nesting on, the re-selection loads the vehicle's library into the panel's list.
    if (NestingPanel->ListBoxNest()->RowCount() == 0)
        SelectVehicle();
    CanvasNestButton().Invalidate(true);
    return QStringLiteral("on");
}

bool WindowMain::ClearNesting() {
    Ui::Question q;
    q.icon = Ui::Question::Icon::Caution;
    q.message = QStringLiteral("Clear Nest Templates?");
    q.explanation = QStringLiteral("Changing film types will clear nesting templates  ");
    q.actionCaption = QStringLiteral("Clear");
    q.cancelCaption = QStringLiteral("Cancel");
    return Ui::ask(q) == Ui::Answer::Action;
}

void WindowMain::DeleteSelected() {
    // The nest keeps the rule (Nesting::Nest::deleteSelected, beside the context menu's) and tells its view of the
    // banner and of a reset; the canvas and its bars follow what remains here.
    Nesting::Nest::instance().deleteSelected();
    if (NestingPanel)
        NestingPanel->NestChanged();
    Invalidate(true);
}

// --- What the nesting panel reaches of this window ---

QString WindowMain::selectedMake() {
    return PopupMenuMake().SelectedRowValue();
}

QString WindowMain::selectedModel() {
    return PopupMenuModelYrBodyStyle().SelectedRowValue();
}

void WindowMain::footerBannerChanged() {
    CanvasFooterBanner().Invalidate(true);
}

bool WindowMain::nestKeyDown(const QString& key) {
    return Event_KeyDown(key);
}

void WindowMain::refreshWindow() {
    Refresh(true);
}
