#include "updater/windows/RoreUpdateWindow.h"

#include "platform/widgets/OneWindow.h"

#include <algorithm>

namespace {
OneWindow<RoreUpdateWindow> g_window;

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

RoreUpdateWindow::RoreUpdateWindow() = default;

RoreUpdateWindow* RoreUpdateWindow::instance() {
    return g_window.instance([] { return new RoreUpdateWindow(); });
}

bool RoreUpdateWindow::exists() {
    return g_window.exists();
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
