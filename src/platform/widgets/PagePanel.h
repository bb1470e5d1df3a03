#pragma once
// A panel that shows one of its pages at a time; the controls on a page show only while that page is the
// selected one. It draws no tabs or caption of its own.
#include "platform/widgets/Control.h"

#include <QStackedWidget>

class PagePanel : public QStackedWidget, public Control {
    Q_OBJECT
public:
    explicit PagePanel(QWidget* parent = nullptr);

    QObject* object() override { return this; }
    static const ControlProperties& classProperties();
    const ControlProperties& properties() const override { return classProperties(); }

    int PanelCount() const { return count(); }
    // Adds empty pages or removes the last ones (with their controls).
    void setPanelCount(int pages);
    // The page shown, counted from 0; -1 when the panel has no pages.
    int SelectedPanelIndex() const { return currentIndex(); }
    // Raises Change when the page changes. OutOfBoundsException for a page the panel does not have.
    void setSelectedPanelIndex(int page);
    // The widget of page i (0-based), parent of the controls on it. OutOfBoundsException when absent.
    QWidget* page(int index) const;

    std::function<void(PagePanel&)> Change;

protected:
    void layoutInside() override;
    void transparencyChanged() override;
    // The panel holds controls that take the focus; it takes none itself.
    bool takesKeyboardFocus() const override { return false; }
    void resizeEvent(QResizeEvent* e) override;
};
