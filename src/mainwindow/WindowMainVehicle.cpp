// The vehicle chooser: film type, year, make and model popups on the local vehicle table. Each choice empties
// what hung on the one before; the model's choice lists that vehicle's templates (or, while nesting, loads its
// template library into the nest panel's list).
#include "mainwindow/WindowMain.h"

#include "data/DbMessages.h"
#include "data/Module1.h"
#include "data/VehicleChoices.h"
#include "data/windows/AppControls.h"
#include "nesting/Nest.h"
#include "nesting/windows/WindowNest.h"
#include "nesting/windows/LibraryList.h"
#include "platform/Busy.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "service/HTTP.h"
#include "service/TemplateData.h"
#include "service/windows/TemplatePreviews.h"
#include "templates/ListColumns.h"
#include "templates/TemplateLibrary.h"

#include <algorithm>
#include <utility>

namespace {

const QString kUniversal = QStringLiteral("Universal");

// The film type a type row stands for: the row "PPF" is the film "Shield".
QString filmType(const QString& row) {
    return Text::equalsCI(row, QStringLiteral("PPF")) ? QStringLiteral("Shield") : row;
}

// One level of the selection, the list made whole first.
QString& chosen(int level) {
    if (Module1::currentValue.size() < VehicleLevel::Count)
        Module1::currentValue.resize(VehicleLevel::Count);
    return Module1::currentValue[level];
}

// Level `level` of the selection becomes value and the levels after it up to the model ID are emptied.
void choose(int level, const QString& value) {
    chosen(level) = value;
    for (int i = level + 1; i <= VehicleLevel::Model; ++i)
        chosen(i).clear();
}

} // namespace

WindowMain::LoadingTemplates::LoadingTemplates(WindowMain& w) : window_(&w) {
    w.loadingTemplates_ = true;
}

WindowMain::LoadingTemplates::~LoadingTemplates() {
    if (window_)
        window_->loadingTemplates_ = false;
}

bool WindowMain::putOffWhileLoading(PopupMenu& p, void (WindowMain::*handler)(PopupMenu&)) {
    if (!loadingTemplates_)
        return false;
    // A choice that arrives while a vehicle's templates download (from a timer or input delivered inside the
    // wait) runs once the download has ended and its handler has returned: one download at a time, and the
    // latest choice wins because the handler reads the popup as it is then. A change that the loading code
    // itself makes (no wait running) is not a choice and is left alone.
    if (Busy::active()) {
        const QString name = p.Name();
        Busy::whenIdle(this, QStringLiteral("vehicle choice ") + name,
                       [this, name, handler] { (this->*handler)(ControlNamed<PopupMenu>(name)); });
    }
    return true;
}

void WindowMain::emptyTemplateLists() {
    ListboxTemplates().RemoveAllRows();
    emptyLibrary();
    ListboxCutQ().RemoveAllRows();
}

void WindowMain::emptyLibrary() {
    if (!NestingPanel)
        return;
    Nesting::Nest::instance().clearLibrary();
    // The panel's list goes with the rows it shows: its filter lists the library again, so rows kept without
    // their library would vanish at the first letter typed. An empty list also makes the next switch on load the
    // library again, after a re-selection with nesting off emptied it.
    if (Listbox* library = NestingPanel->ListBoxNest())
        library->RemoveAllRows();
}

void WindowMain::hideTemplateTakenUp() {
    SimpleCanvasPreview().Invalidate(true);
    AdvancedCanvasPreview().Invalidate(true);
    LabelTemplateDescription().setVisible(false);
    LabelPreview().setVisible(false);
    // No template is taken up any more: the footer must not go on naming the last one, and a template of the
    // new list at the same path is taken up by its first click.
    Module1::currentPath.clear();
    CanvasFooterBanner().Invalidate(true);
}

void WindowMain::BuildTypeMenu() {
    PopupMenu& types = PopupMenutype();
    const QString previous = types.SelectedRowValue();
    const QStringList rows = {QStringLiteral("Tint"), QStringLiteral("PPF"), kUniversal};
    {
        // The rows are replaced, not chosen: emptying a popup with a selection would raise its Change as a
        // choice of no type and reset the chain. The handler hears only the re-selection below.
        const auto change = std::exchange(types.Change, nullptr);
        if (types.RowCount() > 0)
            types.RemoveAllRows();
        types.AddAllRows(rows);
        types.Change = change;
    }
    const bool known =
        std::any_of(rows.begin(), rows.end(), [&](const QString& r) { return Text::equalsCI(r, previous); });
    if (!known) {
        // Nothing was chosen yet: every vehicle's years are offered (the empty type word is in every type).
        PopupMenuYear().setVisible(true);
        PopupMenuMake().setVisible(true);
        PopupMenuModelYrBodyStyle().setVisible(true);
        App::BuildPopupMenuYears(PopupMenuYear(), previous);
        PopupMenuMake().RemoveAllRows();
        PopupMenuModelYrBodyStyle().RemoveAllRows();
        ListboxTemplates().RemoveAllRows();
        ListboxCutQ().RemoveAllRows();
        SimpleCanvasPreview().Invalidate(true);
        AdvancedCanvasPreview().Invalidate(true);
        Module1::ModelIDSelected.clear();
        LabelTemplateDescription().setVisible(false);
        LabelPreview().setVisible(false);
        ClearScaling();
        choose(VehicleLevel::FilmType, previous);
    }
    // Selecting the previous type again finds it recorded already: its handler only drops the focus.
    for (int i = 0; i <= types.LastAddedRowIndex(); ++i) {
        if (!previous.isEmpty() && Text::equalsCI(types.RowValueAt(i), previous)) {
            types.setSelectedRowIndex(i);
            break;
        }
    }
}

bool WindowMain::PopupMenutype_MouseDown(PopupMenu&, int, int) {
    // A change of film type would strand the templates placed on the nest: they are cleared first, once the
    // user agrees.
    Nesting::Nest& nest = Nesting::Nest::instance();
    if (nest.placed().empty())
        return false;
    if (!ClearNesting())
        return true; // Cancel: the menu stays closed and the nest as it was
    nest.clearAll();
    return false;
}

void WindowMain::PopupMenutype_Change(PopupMenu& p) {
    if (putOffWhileLoading(p, &WindowMain::PopupMenutype_Change))
        return;
    const QString type = filmType(p.SelectedRowValue());
    if (Text::equalsCI(type, Module1::currentValue.value(VehicleLevel::FilmType))) {
        ClearFocus();
        return;
    }
    const bool universal = Text::equalsCI(type, kUniversal);
    if (!universal) {
        PopupMenuYear().setVisible(true);
        PopupMenuMake().setVisible(true);
        PopupMenuModelYrBodyStyle().setVisible(true);
        App::BuildPopupMenuYears(PopupMenuYear(), type);
    }
    // The make popup first: emptied, it no longer lets the model popup's handler load anything.
    PopupMenuMake().RemoveAllRows();
    PopupMenuModelYrBodyStyle().RemoveAllRows();
    emptyTemplateLists();
    Module1::ModelIDSelected.clear();
    hideTemplateTakenUp();
    ClearScalingMenus();
    ClearScaling();
    choose(VehicleLevel::FilmType, universal ? kUniversal : type);
    if (universal)
        PopulateGenerics();
    if (NestingPanel)
        NestingPanel->ClearFind();
    ClearFocus();
}

void WindowMain::PopupMenuYear_Change(PopupMenu& p) {
    if (putOffWhileLoading(p, &WindowMain::PopupMenuYear_Change))
        return;
    const QString year = p.SelectedRowValue();
    if (year.isEmpty()) {
        p.setSelectedRowIndex(-1);
        ClearFocus();
        return;
    }
    if (!Text::equalsCI(year, Module1::currentValue.value(VehicleLevel::Year))) {
        // The lists still hold the selected template here: its scale display is reset first.
        ClearScaling();
        App::BuildPopupMenuSQLmatch(
            PopupMenuMake(), QStringLiteral("Makes"), VehicleChoices::makesQuery(),
            VehicleChoices::makesValues(Module1::currentValue.value(VehicleLevel::FilmType), year));
        PopupMenuModelYrBodyStyle().RemoveAllRows();
        emptyTemplateLists();
        hideTemplateTakenUp();
        ClearScaling();
        choose(VehicleLevel::Year, year);
    }
    if (NestingPanel)
        NestingPanel->ClearFind();
    ClearFocus();
}

void WindowMain::PopupMenuYear_LostFocus(PopupMenu& p) {
    chosen(VehicleLevel::Year) = p.SelectedRowValue();
}

void WindowMain::PopupMenuMake_Change(PopupMenu& p) {
    if (putOffWhileLoading(p, &WindowMain::PopupMenuMake_Change))
        return;
    const QString make = p.SelectedRowValue();
    if (!make.isEmpty() && !Text::equalsCI(make, Module1::currentValue.value(VehicleLevel::Make))) {
        PopupMenu& models = PopupMenuModelYrBodyStyle();
        // The model popup's handler ignores everything done to it from here to the end.
        Module1::buildPointer = models.Name();
        const VehicleChoices::Models found = VehicleChoices::models(
            Module1::currentValue.value(VehicleLevel::FilmType), Module1::currentValue.value(VehicleLevel::Year), make);
        models.RemoveAllRows();
        // Each row carries the model ID of its own table row.
        for (const VehicleChoices::Model& m : found.rows) {
            models.AddRow(m.name);
            models.setRowTagAt(models.LastAddedRowIndex(), m.id);
        }
        for (const QString& message : found.messages)
            Ui::MsgBox(message);
        if (found.messages.isEmpty()) {
            ClearScaling();
            emptyTemplateLists();
            hideTemplateTakenUp();
            choose(VehicleLevel::Make, make);
            models.setSelectedRowIndex(-1);
        }
        if (NestingPanel)
            NestingPanel->ClearFind();
    }
    Module1::buildPointer.clear();
    ClearFocus();
}

void WindowMain::PopupMenuModelYrBodyStyle_Change(PopupMenu& p) {
    if (Text::equalsCI(Module1::buildPointer, p.Name()) || PopupMenuMake().LastAddedRowIndex() == -1 ||
        p.SelectedRowIndex() < 0)
        return;
    if (putOffWhileLoading(p, &WindowMain::PopupMenuModelYrBodyStyle_Change))
        return;
    const QString id = p.RowTagAt(p.SelectedRowIndex()).toString();
    // A row without a model ID has nothing to load; the model already loaded is not loaded again.
    if (id.isEmpty() || Text::equalsCI(id, Module1::currentValue.value(VehicleLevel::Model)))
        return;
    Module1::buildPointer.clear();
    choose(VehicleLevel::Model, id);
    emptyLibrary();

    QPointer<WindowMain> self(this);
    LoadingTemplates loading(*this);
    const QByteArray info = Module1::getTemplateInfo(id); // waits
    if (!self)
        return;
    if (Nesting::Nest::instance().nesting()) {
        if (info == HTTP::kTooLarge.toUtf8())
            return; // named already: the library load would ask for it again
        // The library load asks for the template list itself and reports its own failure.
        const QString loaded = PLTUtilities::ReadPLTLB(id); // waits
        Listbox* library = self && NestingPanel ? NestingPanel->ListBoxNest() : nullptr;
        if (!self || PLTUtilities::IsFailureUtf8(info) || PLTUtilities::IsFailureText(loaded) || !library)
            return;
        // Every library row listed and the filter emptied, in one fill: emptying the filter empties the list and
        // lists the whole library, sorted. Filling the list before it as well would only sort the same rows twice,
        // each comparison a line in the debug log.
        NestingPanel->ClearFind();
        library->Refresh(true);
        return;
    }
    if (!PLTUtilities::IsFailureUtf8(info)) {
        ClearScaling();
        ListboxTemplates().RemoveAllRows();
        ListboxCutQ().RemoveAllRows();
        const bool listed = listTemplates(info, id); // waits for the previews
        if (!self)
            return;
        if (listed) {
            hideTemplateTakenUp();
            return;
        }
    }
    // A failed download, or a list that came and cannot be read, is told once; a list refused for its size has been
    // named already.
    if (info != HTTP::kTooLarge.toUtf8())
        Ui::MsgBox(PLTUtilities::IsFailureUtf8(info) ? PLTUtilities::kLibraryUnavailable
                                                     : PLTUtilities::kLibraryUnreadable);
    if (!self)
        return;
    ListboxTemplates().RemoveAllRows();
    ListboxCutQ().RemoveAllRows();
    SimpleCanvasPreview().Invalidate(true);
    LabelTemplateDescription().setVisible(false);
    LabelPreview().setVisible(false);
    ClearScaling();
}

bool WindowMain::listTemplates(const QByteArray& info, const QString& id) {
    // A list that cannot be read adds no row; the caller reports it once.
    try {
        RefreshListBoxTemplatesJSON(info);
    } catch (const RuntimeException& e) {
        Ui::debugLog(QStringLiteral("Template list of ") + id + QStringLiteral(" not read: ") + e.message());
        return false;
    }
    Listbox& list = ListboxTemplates();
    list.setSortAscending(true);
    list.setHeadingIndex(TemplateListColumn::Name);
    list.Sort();
    list.Refresh();
    Module1::ModelIDSelected = id;
    CanvasFooterBanner().Invalidate(true);
    Module1::PopulateListBoxBase64JSON(list, id); // waits; rows without a preview keep none
    return true;
}

void WindowMain::PopulateGenerics() {
    PopupMenuYear().setVisible(false);
    PopupMenuMake().setVisible(false);
    PopupMenuModelYrBodyStyle().setVisible(false);
    const bool nesting = Nesting::Nest::instance().nesting();
    const VehicleChoices::Generics generics = VehicleChoices::generics();
    for (const QString& message : generics.messages)
        Ui::MsgBox(message);
    if (nesting) {
        if (Listbox* library = NestingPanel ? NestingPanel->ListBoxNest() : nullptr)
            library->RemoveAllRows();
    } else {
        ListboxTemplates().RemoveAllRows();
    }

    QPointer<WindowMain> self(this);
    LoadingTemplates loading(*this);
    for (const VehicleChoices::Generic& g : generics.rows) {
        // The requests take their server folder from the film type of the set being fetched.
        Module1::currentValue[VehicleLevel::FilmType] = g.type;
        if (!nesting) {
            const QByteArray info = Module1::getTemplateInfo(g.id); // waits
            if (!self)
                return;
            // Each set's rows join the ones before; the list stays in the one order of descriptions.
            const bool fetched = !PLTUtilities::IsFailureUtf8(info);
            const bool listed = fetched && listTemplates(info, g.id); // waits
            if (!self)
                return;
            if (!listed) {
                Ui::MsgBox(fetched ? PLTUtilities::kLibraryUnreadable : PLTUtilities::kLibraryUnavailable);
                return;
            }
            ListboxTemplates().Refresh();
            CanvasFooterBanner().Invalidate(true);
        } else {
            const QString loaded = PLTUtilities::ReadPLTLB(g.id); // waits; reports its own failure
            if (!self || PLTUtilities::IsFailureText(loaded))
                return;
            if (Listbox* library = NestingPanel ? NestingPanel->ListBoxNest() : nullptr) {
                library->RemoveAllRows();
                PLTUtilities::LBFind(*library, QString(), 1);
                library->Refresh(true);
            }
            Module1::ModelIDSelected = g.id;
        }
    }
    SimpleCanvasPreview().Invalidate(true);
    LabelTemplateDescription().setVisible(false);
    LabelPreview().setVisible(false);
    ClearScaling();
    Module1::currentValue[VehicleLevel::FilmType] = kUniversal;
}

void WindowMain::SelectVehicle() {
    // Taking the selection away and putting it back raises the popup's Change as a new choice, which lists the
    // vehicle's templates anew (into whichever list nesting shows).
    if (!Text::equalsCI(PopupMenutype().SelectedRowValue(), kUniversal)) {
        PopupMenu& models = PopupMenuModelYrBodyStyle();
        const int row = models.SelectedRowIndex();
        models.setSelectedRowIndex(-1);
        chosen(VehicleLevel::Model).clear();
        models.setSelectedRowIndex(row);
    } else {
        PopupMenu& types = PopupMenutype();
        const int row = types.SelectedRowIndex();
        types.setSelectedRowIndex(-1);
        types.setSelectedRowIndex(row);
    }
}
