#pragma once
// The update window: one instance, created on first use. The updater's checker reaches it through
// Rore::UpdateWindowHost (registered here) and hands it the updates it chose; the window's own controls,
// download and install steps (Rore::UpdateDownload, Rore::StartUpdate) come with the window itself.
#include "updater/UpdateChecker.h"
#include "updater/UpdateInformation.h"

#include <QWidget>
#include <memory>
#include <vector>

class RoreUpdateWindow : public QWidget {
    Q_OBJECT
public:
    // The one update window, created when none exists (not shown).
    static RoreUpdateWindow* instance();
    // Whether an update window exists now.
    static bool exists();

    // Keeps the checker and the updates, highest version first, and shows the first.
    void ChooseUpdate(const std::shared_ptr<Rore::UpdateChecker>& checker,
                      const std::vector<Rore::UpdateInformationPtr>& updates);
    const std::shared_ptr<Rore::UpdateChecker>& Checker() const { return checker_; }
    const std::vector<Rore::UpdateInformationPtr>& Updates() const { return updates_; }
    Rore::UpdateInformationPtr CurrentUpdate() const { return updates_.empty() ? nullptr : updates_.front(); }

private:
    RoreUpdateWindow();
    std::shared_ptr<Rore::UpdateChecker> checker_;
    std::vector<Rore::UpdateInformationPtr> updates_;
};

namespace Module1 {
// Closes the update window (creating it first when none is open), so that afterwards none is open.
void CloseWindows();
} // namespace Module1
