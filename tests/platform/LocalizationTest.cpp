/*
 * Checks how a text is looked up by key, language and default. The tests fill per-language tables
 * and then ask for keys, naming a language or leaving it empty to use the current one. Tables and
 * current language outlive a call, so the first test needs tables without Window.kTitle for German
 * or French.
 */
#include "platform/Localization.h"

#include "support/QtPrint.h"

#include <gtest/gtest.h>

using Localization::SystemGetLocalizedString;

TEST(Localization, AKeyWithoutATranslationGivesItsDefault) {
    Localization::setCurrentLanguage("de_CH");
    EXPECT_EQ(SystemGetLocalizedString("Window.kTitle", "Update Available", ""), "Update Available");
    EXPECT_EQ(SystemGetLocalizedString("Window.kTitle", "Update Available", "fr"), "Update Available");
}

TEST(Localization, TheLanguageAskedForDecidesAndARegionFallsBackOnItsLanguage) {
    Localization::addTranslations("de", {{"Window.kTitle", "Aktualisierung verfügbar"}});
    Localization::addTranslations("de_CH", {{"Window.kOk", "Guet"}});
    Localization::addTranslations("fr", {{"Window.kTitle", "Mise à jour disponible"}});

    EXPECT_EQ(SystemGetLocalizedString("Window.kTitle", "Update Available", "fr"), "Mise à jour disponible");
    // The hyphen finds the same region as de_CH, whose table lacks this key, so the German table
    // answers.
    EXPECT_EQ(SystemGetLocalizedString("Window.kTitle", "Update Available", "de-CH"), "Aktualisierung verfügbar");
    EXPECT_EQ(SystemGetLocalizedString("Window.kOk", "OK", "de_CH"), "Guet");
    // Fallback runs from region to language, not back: kOk is only in de_CH.
    EXPECT_EQ(SystemGetLocalizedString("Window.kOk", "OK", "de"), "OK");
    // The key decides, not the default: two texts with the same English stay apart.
    EXPECT_EQ(SystemGetLocalizedString("Other.kTitle", "Update Available", "fr"), "Update Available");

    // No language: the user's.
    Localization::setCurrentLanguage("fr_BE");
    EXPECT_EQ(SystemGetLocalizedString("Window.kTitle", "Update Available", ""), "Mise à jour disponible");
    Localization::setCurrentLanguage("en");
    EXPECT_EQ(SystemGetLocalizedString("Window.kTitle", "Update Available", ""), "Update Available");
}
