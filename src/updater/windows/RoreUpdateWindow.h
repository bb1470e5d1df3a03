#pragma once
// The update window: one instance, created on first use. Its content arrives with the updater.
#include <QWidget>

class RoreUpdateWindow : public QWidget {
    Q_OBJECT
public:
    // The one update window, created when none exists (not shown).
    static RoreUpdateWindow* instance();
    // Whether an update window exists now.
    static bool exists();

private:
    RoreUpdateWindow();
};

namespace Module1 {
// Closes the update window (creating it first when none is open), so that afterwards none is open.
void CloseWindows();
} // namespace Module1
