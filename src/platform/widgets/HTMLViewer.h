#pragma once
// A viewer of HTML text (release notes and the like), on QTextBrowser. It shows the page it is given and
// nothing more: it loads no resource by itself, neither from the network nor from a local file (pictures and
// style sheets a page names stay out), so a page from the network cannot make the program fetch or read anything.
//
// Loading: LoadPage(source) first raises CancelLoad with the page's address ("about:blank" for a page given as
// text); a handler answering True keeps the viewer as it is. A click on a link is a request to load its address:
//   - a link that asks for a new window (a target other than _self, _parent or _top) raises NewWindow; the viewer
//     it answers is asked to load the address (its CancelLoad decides);
//   - any other link raises CancelLoad with the address; since the viewer fetches nothing itself, a load that no
//     handler refuses ends in Error. A link to a place within the page (#name) only scrolls.
// Neither the viewer nor a click opens a browser: the window that handles these events decides (Ui::ShowURL).
//
// A page is shown as BoundedHtml makes it (a reduced set of elements, nesting, sizes and runs of text bounded), so
// any page is shown and laid out again quickly and none can crash the viewer, whoever wrote it; a character that no
// face of the system has is shown as U+25A1 WHITE SQUARE, the box the document would show for it.
#include "platform/widgets/Control.h"

#include <QTextBrowser>

class HTMLViewer : public QTextBrowser, public Control {
    Q_OBJECT
public:
    explicit HTMLViewer(QWidget* parent = nullptr);
    QObject* object() override { return this; }
    static const ControlProperties& classProperties();
    const ControlProperties& properties() const override { return classProperties(); }

    // Shows source as the page (bounded), unless CancelLoad refuses it. baseFile is where relative addresses would
    // point; the viewer loads nothing from it.
    void LoadPage(const QString& source, const QString& baseFile = {});
    // The HTML text shown, as it was given.
    const QString& PageSource() const { return source_; }
    // The visible text of the page.
    QString PlainText() const { return toPlainText(); }

    // Asks to load an address, as a click on a link to it does; newWindow as a link with a target.
    void FollowLink(const QString& url, bool newWindow = false);
    // The addresses of the page's links, in order, and whether each asks for a new window.
    QList<QPair<QString, bool>> Links() const;

    // --- Events (the viewer first) ---
    // Before every load; True refuses it.
    std::function<bool(HTMLViewer&, const QString& url)> CancelLoad;
    // A link asks for a new window: answer the viewer that is to load it (or none).
    std::function<HTMLViewer*(HTMLViewer&)> NewWindow;
    // A load that could not be done: a number and a message.
    std::function<void(HTMLViewer&, int errorNumber, const QString& message)> Error;

    // The error number of a load the viewer does not do itself (an address other than the page's own).
    static constexpr int kErrorNotLoaded = -1;

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void linkActivated(const QUrl& url);
    bool refused(const QString& url);

    QString source_;
};
