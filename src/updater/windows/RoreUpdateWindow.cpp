#include "updater/windows/RoreUpdateWindow.h"

#include "platform/ModuleState.h"

#include <QPointer>

namespace {
QPointer<RoreUpdateWindow> g_window;
const bool registered = (ModuleState::registerReset([] { delete g_window.data(); }), true);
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

void Module1::CloseWindows() {
    RoreUpdateWindow::instance()->close();
}
