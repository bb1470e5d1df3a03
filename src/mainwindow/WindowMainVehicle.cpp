// The vehicle chooser: film type, year, make and model popups on the local vehicle table.
#include "mainwindow/WindowMain.h"

#include "data/Module1.h"
#include "data/windows/AppControls.h"
#include "platform/Text.h"

namespace {

// The film type a type row stands for: the row "PPF" is the film "Shield".
QString filmType(const QString& row) {
    return Text::equalsCI(row, QStringLiteral("PPF")) ? QStringLiteral("Shield") : row;
}

// A new choice at one level of the chain empties the levels below it.
void choose(int level, const QString& value) {
    if (Module1::currentValue.size() < 6)
        Module1::currentValue.resize(6);
    Module1::currentValue[level] = value;
    for (int i = level + 1; i <= 3; ++i)
        Module1::currentValue[i].clear();
}

} // namespace

void WindowMain::restartVehicleChoice(const QString& type, bool offerYears) {
    if (offerYears) {
        PopupMenuYear().setVisible(true);
        PopupMenuMake().setVisible(true);
        PopupMenuModelYrBodyStyle().setVisible(true);
        App::BuildPopupMenuYears(PopupMenuYear(), type);
    }
    PopupMenuMake().RemoveAllRows();
    PopupMenuModelYrBodyStyle().RemoveAllRows();
    ListboxTemplates().RemoveAllRows();
    ListboxCutQ().RemoveAllRows();
    SimpleCanvasPreview().Invalidate(true);
    AdvancedCanvasPreview().Invalidate(true);
}

void WindowMain::BuildTypeMenu() {
    const QString chosen = PopupMenutype().SelectedRowValue();
    PopupMenutype().RemoveAllRows();
    PopupMenutype().AddAllRows({QStringLiteral("Tint"), QStringLiteral("PPF"), QStringLiteral("Universal")});
    if (!Text::equalsCI(chosen, QStringLiteral("Universal"))) {
        // With no type chosen yet every vehicle's years are offered: the empty type is in every type.
        restartVehicleChoice(filmType(chosen), true);
        choose(0, filmType(chosen));
    }
    for (int i = 0; i < PopupMenutype().RowCount(); ++i)
        if (!chosen.isEmpty() && PopupMenutype().RowValueAt(i) == chosen)
            PopupMenutype().setSelectedRowIndex(i);
}

void WindowMain::PopupMenutype_Change(PopupMenu& p) {
    const QString type = filmType(p.SelectedRowValue());
    if (Text::equalsCI(type, Module1::currentValue.value(0))) {
        ClearFocus();
        return;
    }
    const bool universal = Text::equalsCI(type, QStringLiteral("Universal"));
    restartVehicleChoice(type, !universal);
    LabelTemplateDescription().setVisible(false);
    LabelPreview().setVisible(false);
    ClearScaling();
    choose(0, type);
    if (universal)
        PopulateGenerics();
}

bool WindowMain::PopupMenutype_MouseDown(PopupMenu&, int, int) {
    return false; // the menu opens
}

// The popups below the type fill each other from the vehicle table.
void WindowMain::PopupMenuYear_Change(PopupMenu& p) {
    choose(1, p.SelectedRowValue());
}

void WindowMain::PopupMenuYear_LostFocus(PopupMenu& p) {
    if (Module1::currentValue.size() < 6)
        Module1::currentValue.resize(6);
    Module1::currentValue[1] = p.SelectedRowValue();
}

void WindowMain::PopupMenuMake_Change(PopupMenu& p) {
    choose(2, p.SelectedRowValue());
}

void WindowMain::PopupMenuModelYrBodyStyle_Change(PopupMenu& p) {
    if (Text::equalsCI(Module1::buildPointer, p.Name()) || p.SelectedRowIndex() < 0)
        return;
    choose(3, p.RowTagAt(p.SelectedRowIndex()).toString());
}

void WindowMain::PopulateGenerics() {
    PopupMenuYear().setVisible(false);
    PopupMenuMake().setVisible(false);
    PopupMenuModelYrBodyStyle().setVisible(false);
    LabelTemplateDescription().setVisible(false);
    LabelPreview().setVisible(false);
    ClearScaling();
    choose(0, QStringLiteral("Universal"));
}

void WindowMain::SelectVehicle() {
    // Selecting the row again raises the popup's Change, which loads the vehicle's templates anew.
    const bool universal = Text::equalsCI(PopupMenutype().SelectedRowValue(), QStringLiteral("Universal"));
    PopupMenu& p = universal ? PopupMenutype() : PopupMenuModelYrBodyStyle();
    const int row = p.SelectedRowIndex();
    p.setSelectedRowIndex(-1);
    choose(3, QString());
    if (row >= 0)
        p.setSelectedRowIndex(row);
}
