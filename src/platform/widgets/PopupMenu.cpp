#include "platform/widgets/PopupMenu.h"

#include "platform/Exceptions.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSignalBlocker>

PopupMenu::PopupMenu(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setMaxVisibleItems(30);
    // The size policy waits for the list (makeList): Qt makes the list to set it.
    // activated comes only from the user (mouse, keys, wheel); choices made by code raise Change themselves.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index != index_)
            select(index);
    });
}

void PopupMenu::select(int index) {
    index_ = index;
    keepSelection();
    if (Change)
        Change(*this);
}

void PopupMenu::keepSelection() {
    if (currentIndex() != index_) {
        const QSignalBlocker block(this);
        setCurrentIndex(index_);
    }
}

void PopupMenu::makeList() {
    if (listMade_)
        return;
    listMade_ = true;
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // What Qt gives the list at each change of face, for the changes that came before it existed (changeEvent).
    QAbstractItemView* list = view();
    if (QWidget* box = list->parentWidget(); box && box != this && box->isWindow())
        box->setFont(font());
    list->doItemsLayout();
}

void PopupMenu::showPopup() {
    makeList();
    QComboBox::showPopup();
}

QSize PopupMenu::sizeHint() const {
    const_cast<PopupMenu*>(this)->makeList(); // the hint depends on the size policy, which comes with the list
    return QComboBox::sizeHint();
}

QSize PopupMenu::minimumSizeHint() const {
    const_cast<PopupMenu*>(this)->makeList();
    return QComboBox::minimumSizeHint();
}

void PopupMenu::changeEvent(QEvent* e) {
    // Qt answers a change of face by making the list to give it the face; without a list yet, the face waits for
    // it (makeList). Nothing else of a combo box follows the face before it is shown or sized.
    if (e->type() == QEvent::FontChange && !listMade_) {
        QWidget::changeEvent(e); // NOLINT(bugprone-parent-virtual-call): skipping QComboBox's is the point
        return;
    }
    QComboBox::changeEvent(e);
}

void PopupMenu::checkRow(int index) const {
    if (index < 0 || index >= count())
        throw OutOfBoundsException(QStringLiteral("%1 has no row %2").arg(Name()).arg(index));
}

void PopupMenu::AddRow(const QString& text) {
    {
        const QSignalBlocker block(this);
        addItem(text);
    }
    lastAdded_ = count() - 1;
    // Qt selects the first row of an empty combo box by itself; the popup does not.
    keepSelection();
}

void PopupMenu::AddAllRows(const QStringList& rows) {
    for (const QString& r : rows)
        AddRow(r);
}

void PopupMenu::RemoveRowAt(int index) {
    checkRow(index);
    {
        const QSignalBlocker block(this);
        removeItem(index);
    }
    if (index == index_) {
        select(-1);
        return;
    }
    if (index < index_)
        --index_; // the same row stays selected
    keepSelection();
}

void PopupMenu::RemoveAllRows() {
    {
        const QSignalBlocker block(this);
        clear();
    }
    lastAdded_ = -1;
    if (index_ != -1)
        select(-1);
}

QString PopupMenu::RowValueAt(int index) const {
    checkRow(index);
    return itemText(index);
}

QVariant PopupMenu::RowTagAt(int index) const {
    checkRow(index);
    return itemData(index, Qt::UserRole);
}

void PopupMenu::setRowTagAt(int index, const QVariant& tag) {
    checkRow(index);
    setItemData(index, tag, Qt::UserRole);
}

void PopupMenu::setSelectedRowIndex(int index) {
    if (index != -1)
        checkRow(index);
    if (index == index_)
        return;
    select(index);
}

QString PopupMenu::SelectedRowValue() const {
    return index_ >= 0 ? itemText(index_) : QString();
}

const ControlProperties& PopupMenu::classProperties() {
    static const ControlProperties table = [] {
        ControlProperties t = Control::classProperties();
        t.add(Control::fontProperties());
        t.add<PopupMenu>("InitialValue", [](PopupMenu& p, const QVariant& v) {
            p.RemoveAllRows();
            const QString rows = v.toString();
            if (!rows.isEmpty())
                p.AddAllRows(rows.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))));
        });
        t.add<PopupMenu>({"SelectedRowIndex", "ListIndex"}, [](PopupMenu& p, const QVariant& v) {
            // A form may name a row the popup does not have yet; that selects nothing.
            const int i = v.toInt();
            if (i >= -1 && i < p.count())
                p.setSelectedRowIndex(i);
        });
        t.add<PopupMenu>("TextColor", [](PopupMenu& p, const QVariant& v) { setTextColour(&p, v.value<QColor>()); });
        return t;
    }();
    return table;
}

void PopupMenu::mousePressEvent(QMouseEvent* e) {
    if (MouseDown) {
        const QPoint p = e->position().toPoint();
        if (MouseDown(*this, p.x(), p.y())) {
            e->accept();
            return;
        }
    }
    QComboBox::mousePressEvent(e);
}

void PopupMenu::focusInEvent(QFocusEvent* e) {
    QComboBox::focusInEvent(e);
    if (e->reason() != Qt::PopupFocusReason && GotFocus)
        GotFocus(*this);
}

void PopupMenu::focusOutEvent(QFocusEvent* e) {
    QComboBox::focusOutEvent(e);
    // Opening its own list takes the focus for a moment; that is no loss of focus.
    if (e->reason() != Qt::PopupFocusReason && LostFocus)
        LostFocus(*this);
}
