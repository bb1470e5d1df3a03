// Switching nesting on and off: the panel that hosts the nesting view, above the window's other controls.
#include "mainwindow/WindowMain.h"

#include "nesting/Nest.h"
#include "nesting/windows/WindowNest.h"
#include "platform/Text.h"
#include "platform/Ui.h"

QString WindowMain::ShowNesting(const QString& state) {
    QString now;
    if (Text::equalsCI(state, QStringLiteral("off"))) {
        Nesting::Nest::instance().setNesting(true);
        NestPanel().setVisible(true);
        NestPanel().setSelectedPanelIndex(0);
        FilmLengthLabel().setVisible(true);
        FilmLengthTextField().setVisible(true);
        if (Listbox* library = NestingPanel ? NestingPanel->ListBoxNest() : nullptr;
            library && library->RowCount() == 0)
            SelectVehicle();
        now = QStringLiteral("on");
    } else {
        NestPanel().setVisible(false);
        FilmLengthLabel().setVisible(false);
        FilmLengthTextField().setVisible(false);
        Nesting::Nest::instance().setNesting(false);
        if (ListboxTemplates().RowCount() == 0)
            SelectVehicle();
        now = QStringLiteral("off");
    }
    CanvasNestButton().Invalidate(true);
    return now;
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
    // Removes the nest's selected templates (the nesting view).
}
