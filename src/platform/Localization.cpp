/*
 * Looks texts up in per-language tables kept in one process-wide store, which also holds the
 * chosen interface language. Language names pass through normalised both when stored and when
 * looked up, so either spelling reaches the same table. A registered reset empties tables and
 * choice together.
 */
#include "platform/Localization.h"

#include "platform/ModuleState.h"

#include <QLocale>

namespace Localization {

namespace {

struct Store {
    QHash<QString, QHash<QString, QString>> byLanguage; // language -> key -> text
    QString current;
};

Store& store() {
    static Store s;
    return s;
}

// Initialised for its side effect: the reset is registered during static initialisation, before
// any resetAll from main.
const bool registered = (ModuleState::registerReset([] { store() = Store(); }), true);

// "de-CH" and "de_CH" name the same language.
QString normalised(const QString& language) {
    QString l = language.trimmed();
    l.replace(u'-', u'_');
    return l;
}

} // namespace

QString currentLanguage() {
    if (!store().current.isEmpty())
        return store().current;
    const QStringList ui = QLocale::system().uiLanguages();
    return normalised(ui.isEmpty() ? QLocale::system().name() : ui.first());
}

void setCurrentLanguage(const QString& language) {
    store().current = normalised(language);
}

void addTranslations(const QString& language, const QHash<QString, QString>& texts) {
    QHash<QString, QString>& table = store().byLanguage[normalised(language)];
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        table.insert(it.key(), it.value());
}

QString SystemGetLocalizedString(const QString& key, const QString& defaultText, const QString& language) {
    const QString wanted = normalised(language.isEmpty() ? currentLanguage() : language);
    // "de_CH" tries the tables "de_CH", then "de"; a key missing from the first table still gets
    // the second's text.
    for (const QString& l : {wanted, wanted.section(u'_', 0, 0)}) {
        const auto table = store().byLanguage.constFind(l);
        if (table == store().byLanguage.constEnd())
            continue;
        const auto text = table->constFind(key);
        if (text != table->constEnd())
            return *text;
    }
    return defaultText;
}

} // namespace Localization
