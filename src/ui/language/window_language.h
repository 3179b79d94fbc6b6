#pragma once

#include <QString>

// Puts the window, its dialogs and its messages into `language` ("en" or "ru", as
// TConfig::Language gives it) for the rest of the run: the program's translation,
// built into it, and Qt's own (the edit fields' menus and the like) where the system
// has it. English, the language of the sources, needs none. False, and English stays,
// when the translation cannot be loaded. Main thread, with the application object
// made; call it before the window is made.
bool UseWindowLanguage(const QString& language);

// The resource of the program's translation into `language`: ":/translations/tarnhof_ru.qm".
QString TranslationResource(const QString& language);
