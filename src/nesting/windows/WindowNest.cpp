#include "nesting/windows/WindowNest.h"

#include "platform/widgets/Canvas.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/Listbox.h"

WindowNest::WindowNest(QWidget* parent) : ContainerControl(parent) {
    setObjectName(QStringLiteral("WindowNest"));
}

template <class T> T* WindowNest::controlOf(const char* name) const {
    return dynamic_cast<T*>(FindControl(QString::fromLatin1(name)));
}

Listbox* WindowNest::ListBoxNest() const {
    return controlOf<Listbox>("NestListboxTemplates");
}

void WindowNest::ClearFind() {
    if (auto* find = controlOf<TextField>("TextFind"))
        find->setText(QString());
}

void WindowNest::NestCleared() {
    for (const char* name : {"HorizontalScrollBar", "VerticalScrollBar"}) {
        if (auto* bar = controlOf<ScrollBar>(name)) {
            bar->setValue(0);
            bar->update();
        }
    }
    if (auto* canvas = controlOf<Canvas>("CanvasNest"))
        canvas->Invalidate(true);
}

void WindowNest::RefreshCutButton() {
    if (auto* button = controlOf<Canvas>("CanvasCutNest"))
        button->Invalidate(true);
}
