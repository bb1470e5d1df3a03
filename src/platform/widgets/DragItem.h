#pragma once
// What is dragged: a text, a picture and a file, any of which may be empty. A list row dragged out of a
// list or something dropped on a canvas is handed to the handlers as a DragItem.
#include <QImage>
#include <QRect>
#include <QString>

class QMimeData;
class QWidget;

class DragItem {
public:
    DragItem() = default;
    // A new item for a drag that starts from source, with the given box around the pointer.
    DragItem(QWidget* source, int left, int top, int width, int height)
        : Left(left), Top(top), Width(width), Height(height), source_(source) {}

    QString Text;
    QImage Picture;
    QString FolderItem; // a file path
    QImage DragPicture; // what the pointer carries while dragging

    int Left = 0, Top = 0, Width = 0, Height = 0;
    // Where the item was dropped, in the receiving control's pixels.
    int DropLeft = 0, DropTop = 0;

    bool TextAvailable() const { return !Text.isEmpty(); }
    bool PictureAvailable() const { return !Picture.isNull(); }
    bool FolderItemAvailable() const { return !FolderItem.isEmpty(); }

    // Runs the platform's drag of the item from its source; returns once it has been dropped or abandoned.
    void Drag();

    QMimeData* toMimeData() const;
    static DragItem fromMimeData(const QMimeData& data, QPoint dropPoint);

private:
    QWidget* source_ = nullptr;
};
