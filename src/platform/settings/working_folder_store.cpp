#include "platform/settings/working_folder_store.h"

#include <QDir>

QString CanonicalWorkingFolder() {
  const QDir current = QDir::current();
  const QString canonical = current.canonicalPath();
  return canonical.isEmpty() ? QDir::cleanPath(current.absolutePath()) : canonical;
}
