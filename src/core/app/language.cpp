#include "core/app/language.h"

bool IsLanguageSetting(const QString& setting) {
  const QString value = setting.trimmed();
  return value.compare(QLatin1String(kEnglish), Qt::CaseInsensitive) == 0 ||
         value.compare(QLatin1String(kRussian), Qt::CaseInsensitive) == 0;
}

QString ChooseLanguage(const QString& setting, const QLocale& system) {
  if (IsLanguageSetting(setting)) return setting.trimmed().toLower();
  return system.language() == QLocale::Russian ? QLatin1String(kRussian) : QLatin1String(kEnglish);
}
