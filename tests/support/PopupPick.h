#pragma once
// Choosing a popup's row with the mouse, as a user does: the popup clicked open, the row scrolled to, pointed at
// and clicked. Fails the test when the row is not offered or the list does not open and close.
#include "platform/widgets/PopupMenu.h"

#include <QAbstractItemView>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

namespace PopupPick {

inline void pick(PopupMenu& p, const QString& text) {
    const int index = p.findText(text, Qt::MatchExactly);
    ASSERT_GE(index, 0) << text.toStdString() << " is not offered";
    QTest::mouseClick(&p, Qt::LeftButton, {}, p.rect().center());
    QAbstractItemView* list = p.view();
    ASSERT_TRUE(list->isVisible()) << "the popup's list did not open";
    // A release too near the opening press would end a press-drag-release on the popup itself: the pointer
    // moves along the row first.
    list->scrollTo(list->model()->index(index, 0));
    const QRect row = list->visualRect(list->model()->index(index, 0));
    QTest::mouseMove(list->viewport(), QPoint(row.left() + 3, row.center().y()));
    QTest::mouseMove(list->viewport(), row.center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_FALSE(list->isVisible());
}

inline QStringList rowsOf(const PopupMenu& p) {
    QStringList rows;
    for (int i = 0; i < p.RowCount(); ++i)
        rows << p.RowValueAt(i);
    return rows;
}

} // namespace PopupPick
