#include "platform/widgets/Application.h"

#include "platform/Exceptions.h"
#include "platform/Ui.h"

#include <QFont>

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {
    Ui::setProgramSeam(&desktopSeam());
    // The forms place their captions for a face of Helvetica's widths; the wider faces Linux desktops default
    // to (DejaVu Sans) clip them. The desktop's own face stays as the fallback.
    const QStringList narrow{QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"), QStringLiteral("Arial"),
                             QStringLiteral("Helvetica")};
    QFont face = font();
    face.setFamilies(narrow + face.families());
    setFont(face);
    // Faces the forms name that Linux rarely has.
    for (const QString& name :
         {QStringLiteral("Tahoma"), QStringLiteral("Lucida Grande"), QStringLiteral("Helvetica Neue")})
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
