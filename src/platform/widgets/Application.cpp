#include "platform/widgets/Application.h"

#include "platform/Exceptions.h"
#include "platform/Settings.h"
#include "platform/Ui.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>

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

} // namespace

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {
    Ui::setProgramSeam(&desktopSeam());
    // The forms place their captions for a face of Helvetica's widths; the wider faces Linux desktops default
    // to (DejaVu Sans) clip them. The desktop's own face stays as the fallback.
    const QStringList narrow{QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"), QStringLiteral("Arial"),
                             QStringLiteral("Helvetica")};
    QFont face = font();
    face.setFamilies(narrow + face.families());
    setFont(face);
    // The forms size their captions for the faces they name: a wider substitute clips the last letters, so the
    // named faces come from metric-compatible files where the machine has them, and only the missing ones are
    // substituted.
    const QStringList loaded = loadNamedFaces(Settings::get().formFontFolder);
    for (const QString& name :
         {QStringLiteral("Tahoma"), QStringLiteral("Lucida Grande"), QStringLiteral("Helvetica Neue")})
        if (!loaded.contains(name))
            QFont::insertSubstitutions(name, narrow);
}

GuardedApplication::~GuardedApplication() {
    Ui::setProgramSeam(nullptr);
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    bool result = false;
    Guard::run([&] { result = QApplication::notify(receiver, event); });
    return result;
}
