#pragma once
// Hosted dialogs: a container control shown as a modal dialog in a CustomDialogs window, and the helpers that
// fill a list box from delimited text.
//
// Hosting (what a creator does):
//   auto panel = std::make_shared<SetupPlotterDialog>();
//   DialogUtilities::CCDialog = panel;                       // the container the next host embeds
//   CustomDialogs host;                                      // embeds it in page 0 of its page panel
//   DialogUtilities::GC = &host;
//   host.setHeight(panel->height()); host.setWidth(panel->width());
//   ... prepare the container's controls ...
//   host.ShowModal();
//   answer = panel->Answer();                                // through the creator's own reference
// DialogUtilities::Host does exactly these steps. The container's handler that ends the dialog calls
// EndDialog(answer), which closes the host in GC and empties GC.
//
// A host closed any other way (its close button, Escape) empties GC as well, and a container that was given
// no answer reads as "Cancel".
#include "platform/widgets/Listbox.h"
#include "platform/widgets/Window.h"

#include <QPointer>
#include <functional>
#include <memory>

class CustomDialogs;

// A container that can be hosted: it carries the dialog's answer, which stays readable after the host closed.
class DialogContainer : public ContainerControl {
    Q_OBJECT
public:
    using ContainerControl::ContainerControl;

    QString DialogReturn;
    // The answer to act on: DialogReturn, or "Cancel" when the dialog ended without one.
    QString Answer() const;
    // Ends the dialog from one of the container's handlers: writes the answer, closes the host held in
    // DialogUtilities::GC and empties GC. NilObjectException when no host is on screen.
    void EndDialog(const QString& answer);
};

namespace DialogUtilities {

// The container the next CustomDialogs embeds; keeps the last one hosted alive until the next hosting.
inline std::shared_ptr<ContainerControl> CCDialog;
// The host on screen, empty when none is.
inline QPointer<CustomDialogs> GC;

// Sets the list's columns from the first line of text and appends one row per line. Lines are separated by
// carriage returns, cells by "|". widths is handed to the list unchanged; the second and fifth arguments are
// not read. A line with fewer cells than the first gives empty cells.
void FormatListBox(Listbox* list, const QString& unused, const QString& widths, const QString& text,
                   qint64 unusedFlags);
// Tags row i with the cells of line i that the mask selects ("1" at the cell's position), joined by "|".
// Missing lines and cells count as empty; an empty tag leaves the row's tag as it was.
void AddRowTag(Listbox* list, const QString& text, const QString& mask);

// Hosts container modally in a fresh CustomDialogs sized to it; prepare (when given) runs before the dialog
// is shown. Returns the container's answer ("Cancel" when it gave none).
QString Host(const std::shared_ptr<DialogContainer>& container,
             const std::function<void(DialogContainer&)>& prepare = {});

} // namespace DialogUtilities

// The modal window that shows a hosted container: one page panel, DialogPanel, with the container on page 0.
class CustomDialogs : public Window {
    Q_OBJECT
public:
    // Embeds DialogUtilities::CCDialog; NilObjectException when it is empty.
    CustomDialogs();
    ~CustomDialogs() override;

    PagePanel& DialogPanel() const;

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void Layout();
    void CreateControls();
    void forget();

    std::shared_ptr<ContainerControl> container_;
};
