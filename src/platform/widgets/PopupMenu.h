#pragma once
// A drop-down list of text rows, each with an optional tag.
//
// Selection: adding rows never selects one (a new popup has SelectedRowIndex -1) and raises nothing. Change
// is raised whenever the selected row changes, by the user or by code, once, before the setter returns;
// setting the index it already has raises nothing. Emptying the list with a row selected selects none and
// so raises Change too.
//
// The list that drops down is made when it is first needed (to open, or to give the menu's size), not with the
// menu: most of a window's menus are never opened in a run, and each list is a window of its own with a view,
// scrollers and scroll bars. It is then made as it would have been: in the menu's face.
#include "platform/widgets/Control.h"

#include <QComboBox>

class PopupMenu : public QComboBox, public Control {
    Q_OBJECT
public:
    explicit PopupMenu(QWidget* parent = nullptr);

    QObject* object() override { return this; }
    static const ControlProperties& classProperties();
    const ControlProperties& properties() const override { return classProperties(); }

    void AddRow(const QString& text);
    void AddAllRows(const QStringList& rows);
    void RemoveRowAt(int index);
    void RemoveAllRows();
    int RowCount() const { return count(); }
    int LastAddedRowIndex() const { return lastAdded_; }
    QString RowValueAt(int index) const;
    QVariant RowTagAt(int index) const;
    void setRowTagAt(int index, const QVariant& tag);

    // -1 when no row is selected. Setting a row the popup does not have raises OutOfBoundsException.
    int SelectedRowIndex() const { return index_; }
    void setSelectedRowIndex(int index);
    // The selected row's text, empty when none is selected.
    QString SelectedRowValue() const;

    std::function<void(PopupMenu&)> Change;
    // A press on the popup before its list opens; True keeps the list closed.
    std::function<bool(PopupMenu&, int x, int y)> MouseDown;
    std::function<void(PopupMenu&)> GotFocus;
    std::function<void(PopupMenu&)> LostFocus;

    void showPopup() override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void checkRow(int index) const;
    void keepSelection();
    void select(int index);
    void makeList();

    int index_ = -1;
    bool listMade_ = false;
    int lastAdded_ = -1;
};
