/*
 * Keeps a stack of plain widgets as pages and holds hidden ones at the panel's size too. Pages
 * come and go only at the end, so the remaining indexes stay put. Selecting through
 * setSelectedPanelIndex raises Change; the form property and a new page count switch pages without
 * it.
 */
#include "platform/widgets/PagePanel.h"

#include "platform/Exceptions.h"

#include <QResizeEvent>

PagePanel::PagePanel(QWidget* parent) : QStackedWidget(parent) {
    setFrameShape(QFrame::NoFrame);
    setPanelCount(1);
}

void PagePanel::setPanelCount(int pages) {
    pages = std::max(0, pages);
    while (count() < pages) {
        auto* p = new QWidget;
        p->setObjectName(QStringLiteral("page%1").arg(count()));
        p->setMouseTracking(true);
        addWidget(p);
        // The stack sizes only its current page, so a page added behind it gets its size here.
        p->setGeometry(contentsRect());
    }
    while (count() > pages) {
        QWidget* last = QStackedWidget::widget(count() - 1);
        removeWidget(last);
        // removeWidget leaves the page alive as a child of the panel, so it needs its own delete.
        delete last;
    }
}

void PagePanel::setSelectedPanelIndex(int page) {
    if (page < 0 || page >= count())
        throw OutOfBoundsException(QStringLiteral("%1 has no page %2").arg(Name()).arg(page));
    if (page == currentIndex())
        return;
    // Switched before Change is raised, so a handler already reads the new index.
    setCurrentIndex(page);
    if (Change)
        Change(*this);
}

QWidget* PagePanel::page(int index) const {
    if (index < 0 || index >= count())
        throw OutOfBoundsException(QStringLiteral("%1 has no page %2").arg(Name()).arg(index));
    return QStackedWidget::widget(index);
}

void PagePanel::layoutInside() {
    // Pages always fill the panel, shown or not.
    for (int i = 0; i < count(); ++i) {
        QWidget* p = QStackedWidget::widget(i);
        const QSize before = p->size();
        p->setGeometry(contentsRect());
        if (p->size() != before)
            Control::relayoutChildren(p);
    }
}

void PagePanel::resizeEvent(QResizeEvent* e) {
    QStackedWidget::resizeEvent(e);
    layoutInside();
}

const ControlProperties& PagePanel::classProperties() {
    static const ControlProperties table = [] {
        ControlProperties t = Control::classProperties();
        t.add<PagePanel>("PanelCount", [](PagePanel& p, const QVariant& v) { p.setPanelCount(v.toInt()); });
        // PanelCount has to be applied first: with the initial single page, a value of 2 is
        // dropped.
        t.add<PagePanel>({"SelectedPanelIndex", "Value"}, [](PagePanel& p, const QVariant& v) {
            // A form may name a page the panel does not have (yet); that selects nothing.
            if (v.toInt() >= 0 && v.toInt() < p.count())
                p.setCurrentIndex(v.toInt());
        });
        return t;
    }();
    return table;
}

void PagePanel::transparencyChanged() {
    setAutoFillBackground(!Transparent());
}
