#include "updater/windows/RoreUpdateWindow.h"

#include "platform/ModuleState.h"

#include <QPointer>
#include <algorithm>

namespace {
QPointer<RoreUpdateWindow> g_window;
const bool registered = (ModuleState::registerReset([] { delete g_window.data(); }), true);

// How the checker, below the windows, finds this window.
class WindowHost : public Rore::UpdateWindowHost {
public:
    bool isOpen() override { return RoreUpdateWindow::exists(); }
    void ChooseUpdate(const std::shared_ptr<Rore::UpdateChecker>& checker,
                      const std::vector<Rore::UpdateInformationPtr>& updates) override {
        RoreUpdateWindow::instance()->ChooseUpdate(checker, updates);
    }
};
WindowHost g_host;
const bool hosted = (Rore::setUpdateWindowHost(&g_host), true);
} // namespace

RoreUpdateWindow::RoreUpdateWindow() {
    setAttribute(Qt::WA_DeleteOnClose);
}

RoreUpdateWindow* RoreUpdateWindow::instance() {
    if (!g_window)
        g_window = new RoreUpdateWindow();
    return g_window.data();
}

bool RoreUpdateWindow::exists() {
    return !g_window.isNull();
}

void RoreUpdateWindow::ChooseUpdate(const std::shared_ptr<Rore::UpdateChecker>& checker,
                                    const std::vector<Rore::UpdateInformationPtr>& updates) {
    checker_ = checker;
    updates_ = updates;
    std::stable_sort(updates_.begin(), updates_.end(),
                     [](const auto& a, const auto& b) { return a->VersionAsDouble() > b->VersionAsDouble(); });
    show();
}

void Module1::CloseWindows() {
    RoreUpdateWindow::instance()->close();
}
