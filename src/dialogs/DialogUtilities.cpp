/*
 * Shows a container control as a modal dialog and fills list boxes from delimited text. Host puts
 * the container in CCDialog, and the CustomDialogs constructor takes it from there and embeds it
 * in its page panel. While the dialog runs, GC points to the window so that the container's own
 * handlers can close it through EndDialog. The answer is kept in the container, which is shared
 * and outlives the window, so Host can read it after the modal loop. Every way of closing the
 * window clears GC.
 */
#include "dialogs/DialogUtilities.h"

#include "platform/Exceptions.h"
#include "platform/ModuleState.h"
#include "platform/widgets/FormBuilder.h"
#include "platform/widgets/PagePanel.h"

#include <QCloseEvent>

namespace {
// Both globals are cleared on a module reset; otherwise CCDialog would keep the last container
// alive.
const bool registered = [] {
    ModuleState::registerReset([] {
        DialogUtilities::CCDialog.reset();
        DialogUtilities::GC = nullptr;
    });
    return true;
}();

const QChar kLineEnd(13);

// Line i of a table text, or an empty line past the end. Cells of a line are cut at "|"; a cell past the
// end of its line is empty.
QString cellOf(const QStringList& cells, int index) {
    return index < cells.size() ? cells[index] : QString();
}
} // namespace

// ---------------------------------------------------------------------------------------------------------

QString DialogContainer::Answer() const {
    return DialogReturn.isEmpty() ? QStringLiteral("Cancel") : DialogReturn;
}

// The answer is stored before the close, so it is in place when ShowModal returns, and it stays
// stored even when the missing host raises the exception.
void DialogContainer::EndDialog(const QString& answer) {
    DialogReturn = answer;
    if (!DialogUtilities::GC)
        throw NilObjectException(QStringLiteral("no dialog host to close"));
    DialogUtilities::GC->Close();
    DialogUtilities::GC = nullptr;
}

// ---------------------------------------------------------------------------------------------------------

namespace DialogUtilities {

void FormatListBox(Listbox* list, const QString&, const QString& widths, const QString& text, qint64) {
    if (!list)
        throw NilObjectException(QStringLiteral("no list box to fill"));
    list->setDefaultRowHeight(29);
    if (!text.isEmpty()) {
        const QStringList lines = text.split(kLineEnd);
        // The first line fixes the column count: "a|b|c" gives 3, and a later line with 4 cells
        // loses its last one.
        const int columns = static_cast<int>(lines.first().split(u'|').size());
        list->setColumnCount(columns);
        list->setColumnWidths(widths);
        // A carriage return at the end of the text leaves an empty last line, which adds a row of
        // empty cells.
        for (const QString& line : lines) {
            list->AddRow(QString());
            const int row = list->LastAddedRowIndex();
            const QStringList cells = line.split(u'|');
            for (int c = 0; c < columns; ++c)
                list->setCellValueAt(row, c, cellOf(cells, c));
        }
        // Never switched off here: a list that had its scroll bar keeps it.
        if (list->RowCount() >= 5)
            list->setHasVerticalScrollbar(true);
    }
    list->Refresh(true);
}

void AddRowTag(Listbox* list, const QString& text, const QString& mask) {
    // This test precedes the null check, so a missing list raises nothing when there is no mask or
    // text.
    if (mask.isEmpty() || text.isEmpty())
        return;
    if (!list)
        throw NilObjectException(QStringLiteral("no list box to tag"));
    if (list->RowCount() == 0)
        return;
    // Rows and lines are paired by position, so the list must still be in the order of the text.
    const QStringList lines = text.split(kLineEnd);
    for (int row = 0; row < list->RowCount(); ++row) {
        const QStringList cells = row < lines.size() ? lines[row].split(u'|') : QStringList();
        QString tag;
        // Mask "101" on "a|b|c" gives the tag "a|c". Empty cells before the first filled one leave
        // no separator: "|b|c" gives just "c".
        for (int j = 0; j < mask.size(); ++j) {
            if (mask[j] != u'1')
                continue;
            const QString cell = cellOf(cells, j);
            if (tag.isEmpty())
                tag = cell;
            else
                tag += u'|' + cell;
        }
        if (!tag.isEmpty())
            list->setRowTagAt(row, tag);
    }
}

QString Host(const std::shared_ptr<DialogContainer>& container, const std::function<void(DialogContainer&)>& prepare) {
    if (!container)
        throw NilObjectException(QStringLiteral("no container to host"));
    // This must come before the window is constructed, because the constructor reads CCDialog and
    // throws when it is empty.
    CCDialog = container;
    CustomDialogs host;
    // GC is set before prepare and ShowModal so that EndDialog finds the window. The window is a
    // local, and its destructor clears GC if an exception leaves this function.
    GC = &host;
    // The size is taken before the window is resized, since the resize can stretch the container.
    const QSize own = container->size();
    host.setHeight(own.height());
    host.setWidth(own.width());
    // The page grew with the host; a container locked to the page's right edge would have grown past the
    // window with it. It keeps its own size at the host's final size and follows the window from there.
    container->EmbedWithinPanel(host.DialogPanel(), 0, 0, 0, own.width(), own.height());
    if (prepare)
        prepare(*container);
    host.ShowModal();
    return container->Answer();
}

} // namespace DialogUtilities

// ---------------------------------------------------------------------------------------------------------

CustomDialogs::CustomDialogs() {
    // The order matters: DialogPanel() looks the panel up by name, so the controls must exist
    // before the container is embedded.
    Layout();
    CreateControls();
    container_ = DialogUtilities::CCDialog;
    if (!container_)
        throw NilObjectException(QStringLiteral("no container to embed"));
    container_->EmbedWithinPanel(DialogPanel(), 0, 0, 0, -1, -1);
    DialogPanel().setSelectedPanelIndex(0);
    RaiseOpenEvents();
}

// Detaching the container also stops the Qt parent from deleting an object that shared pointers
// own.
CustomDialogs::~CustomDialogs() {
    forget();
    // The container outlives its host: whoever still holds it reads its answer after the host has gone.
    if (container_)
        container_->setParent(nullptr);
}

void CustomDialogs::Layout() {
    // Width and height here are only starting values; Host replaces them with the container's
    // size.
    ApplyProperties({
        {"Title", QString()},
        {"Width", 460},
        {"Height", 300},
        {"MinimumWidth", 64},
        {"MinimumHeight", 64},
        {"MaximumWidth", 32000},
        {"MaximumHeight", 32000},
        {"Type", 1},
        {"HasCloseButton", true},
        {"HasMaximizeButton", true},
        {"HasMinimizeButton", true},
        {"HasFullScreenButton", false},
        {"Resizeable", true},
        {"DefaultLocation", 0},
        {"Visible", true},
        {"MenuBarVisible", true},
        {"HasBackgroundColor", false},
        {"BackgroundColor", QColor(255, 255, 255)},
        {"Composite", false},
        {"FullScreen", false},
        {"MacProcID", 0},
    });
}

void CustomDialogs::CreateControls() {
    // The panel is locked left, top and right but not at the bottom, so its width follows the
    // window and its height does not.
    static const Form<CustomDialogs> form = {
        {.name = "DialogPanel",
         .kind = "PagePanel",
         .left = 0,
         .top = 0,
         .width = 460,
         .height = 316,
         .locks = Lock::Left | Lock::Top | Lock::Right,
         .properties = {{"Index", -2147483648LL},
                        {"Enabled", true},
                        {"Visible", true},
                        {"AllowAutoDeactivate", true},
                        {"PanelCount", 1},
                        {"SelectedPanelIndex", 0},
                        {"TabIndex", 2},
                        {"TabPanelIndex", 0},
                        {"TabStop", true},
                        {"Tooltip", QString()},
                        {"Transparent", false}}},
    };
    FormBuilder::build(*this, form);
}

PagePanel& CustomDialogs::DialogPanel() const {
    return ControlNamed<PagePanel>(QStringLiteral("DialogPanel"));
}

// GC is cleared only when it points to this window, so one that closes late cannot drop the
// reference to another.
void CustomDialogs::forget() {
    if (DialogUtilities::GC.data() == this)
        DialogUtilities::GC = nullptr;
}

void CustomDialogs::done(int result) {
    // However the host closes, no reference to a closed host stays behind.
    forget();
    Window::done(result);
}

void CustomDialogs::closeEvent(QCloseEvent* e) {
    // The base class decides first: when the close is refused the window stays open, and EndDialog
    // still needs GC to reach it.
    Window::closeEvent(e);
    if (e->isAccepted())
        forget();
}
