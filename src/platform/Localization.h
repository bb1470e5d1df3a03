#pragma once
// Texts in the user's language: each text is stored under a key, and a lookup with the text's English default
// answers the translation for a language or, where there is none, the default. The program ships its texts in
// English only; a translation is installed with addTranslations (a language's key -> text table).
#include <QHash>
#include <QString>

namespace Localization {

// The text stored under key for language, else defaultText. An empty language is the user's interface language
// (currentLanguage). A language with a region ("de_CH") falls back on its base language ("de").
QString SystemGetLocalizedString(const QString& key, const QString& defaultText, const QString& language);

// Adds a language's translations, replacing earlier texts of the same keys.
void addTranslations(const QString& language, const QHash<QString, QString>& texts);
// The user's interface language ("de_CH", "en"...): the one set with setCurrentLanguage, else the system's.
QString currentLanguage();
// Sets the interface language ("" goes back to the system's).
void setCurrentLanguage(const QString& language);

} // namespace Localization
