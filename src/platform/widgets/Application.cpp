#include "platform/widgets/Application.h"
#include "platform/widgets/EarlyFonts.h"

#include "platform/Exceptions.h"
#include "platform/Settings.h"
#include "platform/Ui.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIconEngine>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>
#include <functional>

namespace {

// The faces the forms name, and the files of a metric-compatible copy (Debian's fonts-wine has Tahoma).
struct NamedFace {
    const char* family;
    std::initializer_list<const char*> files;
};
const NamedFace kNamedFaces[] = {{"Tahoma", {"tahoma.ttf", "tahomabd.ttf"}}};

// Loads the named faces from the folder; the families that came, so that their substitutes stay out of the way.
QStringList loadNamedFaces(const QString& folder) {
    QStringList loaded;
    if (folder.isEmpty())
        return loaded;
    for (const NamedFace& face : kNamedFaces) {
        bool any = false;
        for (const char* file : face.files)
            any = QFontDatabase::addApplicationFont(QDir(folder).filePath(QString::fromLatin1(file))) >= 0 || any;
        if (any)
            loaded << QString::fromLatin1(face.family);
    }
    return loaded;
}

// Qt makes the list of the machine's faces, and the faces that stand in for a face's missing letters, on their
// first use, for every thread at once: about a tenth of the main thread's start when the first window measuring a
// caption makes them. Measuring a face of the application's families here, on the faces' own thread, makes them
// beside the start instead. The face's own glyph tables stay on this thread; the window's thread loads its own.
void prepareFaceLists(const QStringList& families, qreal pointSize) {
    if (families.isEmpty())
        return;
    QFont face(families.first()); // a face of this thread's own, shared with none of the main thread's
    face.setFamilies(families);
    if (pointSize > 0)
        face.setPointSizeF(pointSize);
    [[maybe_unused]] const int height = QFontMetrics(face).height();
}

// An icon whose pictures are read when it is first drawn or measured.
class DeferredIconEngine : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make) : make_(std::move(make)) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("DeferredIconEngine"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    QIcon& icon() {
        if (make_)
            icon_ = std::exchange(make_, nullptr)();
        return icon_;
    }
    std::function<QIcon()> make_;
    QIcon icon_;
};

// The desktop's style, but a menu bar's overflow button gets its picture when it is first shown. Every menu bar
// makes that button as it is made, and the style reads the picture's files by asking each image plug-in in turn
// (loading all of them) what the files are: milliseconds of every start for a button that shows only when the
// menus do not fit.
class ProgramStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override {
        if (which != SP_ToolBarHorizontalExtensionButton && which != SP_ToolBarVerticalExtensionButton)
            return QProxyStyle::standardIcon(which, option, widget);
        const Qt::LayoutDirection direction = widget ? widget->layoutDirection() : QGuiApplication::layoutDirection();
        return QIcon(new DeferredIconEngine([base = QPointer<QStyle>(baseStyle()), which, direction] {
            if (!base)
                return QIcon();
            QStyleOption picked;
            picked.direction = direction;
            return base->standardIcon(which, &picked);
        }));
    }
};

} // namespace

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {
    Ui::setProgramSeam(&desktopSeam());
    // The style the desktop or the command line chose, with the exception above.
    setStyle(new ProgramStyle(style()->name()));
    // The forms place their captions for a face of Helvetica's widths; the wider faces Linux desktops default
    // to (DejaVu Sans) clip them. The desktop's own face stays as the fallback.
    const QStringList narrow{QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"), QStringLiteral("Arial"),
                             QStringLiteral("Helvetica")};
    QFont face = font();
    face.setFamilies(narrow + face.families());
    setFont(face);
    // The forms size their captions for the faces they name: a wider substitute clips the last letters, so the
    // named faces come from metric-compatible files where the machine has them, and only the missing ones are
    // substituted. Reading the files goes on beside the program's start; the first window or message box waits
    // for it. The lists of faces are made after it, still beside the start, but no window waits for them: the
    // first that needs them before they are done takes them from there under the font database's lock.
    EarlyFonts::continueWith(
        [folder = Settings::get().formFontFolder, narrow] {
            const QStringList loaded = loadNamedFaces(folder);
            // Here, before the lists are made and before any window reads the substitutions.
            for (const QString& name :
                 {QStringLiteral("Tahoma"), QStringLiteral("Lucida Grande"), QStringLiteral("Helvetica Neue")})
                if (!loaded.contains(name))
                    QFont::insertSubstitutions(name, narrow);
        },
        nullptr,
        // After the named faces, so that the lists hold them.
        [families = face.families(), size = face.pointSizeF()] { prepareFaceLists(families, size); });
}

GuardedApplication::~GuardedApplication() {
    // The faces' thread may still be using Qt's font database, which goes with the application object.
    EarlyFonts::stop();
    Ui::setProgramSeam(nullptr);
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    bool result = false;
    Guard::run([&] { result = QApplication::notify(receiver, event); });
    return result;
}
