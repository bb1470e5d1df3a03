#pragma once
// A window the program has at most one of (the main window, About, the update window): made on first use,
// deleted when it closes, and deleted by a module reset too, so every test starts without it.
//
//   namespace { OneWindow<WindowAbout> g_window; }
//   WindowAbout* WindowAbout::instance() { return g_window.instance([] { return new WindowAbout(); }); }
//   bool WindowAbout::exists() { return g_window.exists(); }
#include "platform/ModuleState.h"

#include <QPointer>

template <class W> class OneWindow {
public:
    OneWindow() {
        ModuleState::registerReset([this] { delete window_.data(); });
    }
    OneWindow(const OneWindow&) = delete;
    OneWindow& operator=(const OneWindow&) = delete;

    // The window. When there is none, make() creates it and then first(window) runs once (to open it, say);
    // the window counts as existing from its creation on, also while first runs.
    template <class Make> W* instance(Make&& make) {
        return instance(std::forward<Make>(make), [](W&) {});
    }
    template <class Make, class First> W* instance(Make&& make, First&& first) {
        if (!window_) {
            window_ = make();
            window_->setAttribute(Qt::WA_DeleteOnClose);
            first(*window_);
        }
        return window_.data();
    }
    // Whether the window exists now (asking does not create it).
    bool exists() const { return !window_.isNull(); }

private:
    QPointer<W> window_;
};
