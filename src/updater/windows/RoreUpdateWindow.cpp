#include "updater/windows/RoreUpdateWindow.h"

#include "platform/widgets/OneWindow.h"

namespace {
OneWindow<RoreUpdateWindow> g_window;
} // namespace

RoreUpdateWindow::RoreUpdateWindow() = default;

RoreUpdateWindow* RoreUpdateWindow::instance() {
    return g_window.instance([] { return new RoreUpdateWindow(); });
}

bool RoreUpdateWindow::exists() {
    return g_window.exists();
}

void Module1::CloseWindows() {
    RoreUpdateWindow::instance()->close();
}
