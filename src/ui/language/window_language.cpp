#include "ui/language/window_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QString TranslationResource(const QString& language) {
  return QStringLiteral(":/translations/tarnhof_%1.qm").arg(language);
}

bool UseWindowLanguage(const QString& language) {
  if (language.isEmpty() || language == QLatin1String("en")) return true;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  // Children of the application: they live as long as it does.
  auto* own = new QTranslator(app);
  if (!own->load(TranslationResource(language)) || !QCoreApplication::installTranslator(own)) {
    delete own;
    return false;
  }
  auto* qt = new QTranslator(app);
  if (qt->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(qt);
  else
    delete qt;
  return true;
}
