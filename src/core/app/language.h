#pragma once

#include <QLocale>
#include <QString>

// The languages of the window, its dialogs and its messages: English, the language the
// program is written in, and Russian. What others read (the trace, the history, the
// status page's markup, the command file, status.json, metrics, MQTT) keeps its fixed
// English words in either.
inline constexpr char kEnglish[] = "en";
inline constexpr char kRussian[] = "ru";

// The `language` setting as written: "en" or "ru" in any letter case, blanks around
// allowed.
bool IsLanguageSetting(const QString& setting);

// The language chosen by the setting: its own when it names one; otherwise (empty, or
// an unknown value, which the configuration check reports) the system's: Russian for
// a Russian locale, English for every other.
QString ChooseLanguage(const QString& setting, const QLocale& system);
