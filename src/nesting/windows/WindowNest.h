#pragma once
// The nesting panel (a container the main window embeds when nesting is switched on). It owns its controls:
// the library list, its search field, the nest canvas, the rulers, the two scroll bars and the Cut button. The
// main window keeps one reference to the panel and asks it for what it needs, through the members below; a
// control that the panel does not hold (yet) is passed over.
#include "platform/widgets/Window.h"

class Listbox;

class WindowNest : public ContainerControl {
    Q_OBJECT
public:
    explicit WindowNest(QWidget* parent = nullptr);

    // The library list ("NestListboxTemplates"), null while the panel has none.
    Listbox* ListBoxNest() const;
    // Empties the search field ("TextFind").
    void ClearFind();
    // After the nest was emptied: both scroll bars back to 0, the canvas repainted.
    void NestCleared();
    // Repaints the nest Cut button ("CanvasCutNest").
    void RefreshCutButton();

private:
    template <class T> T* controlOf(const char* name) const;
};
