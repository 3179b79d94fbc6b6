#include "platform/settings/qsettings_store.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QVariant>
#include <utility>

namespace {

const char kOrganisation[] = "Skarnvik";

QString ConfigRoot() {
  const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return QDir::cleanPath(xdg);
  return QDir::homePath() + QStringLiteral("/.config");
}

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

}  // namespace

TQSettingsStore::TQSettingsStore(QString application) : application_(std::move(application)) {}

QString TQSettingsStore::FolderName() const {
  return ConfigRoot() + QLatin1Char('/') + QLatin1String(kOrganisation);
}

QString TQSettingsStore::FileName() const {
  return FolderName() + QLatin1Char('/') + application_ + QStringLiteral(".conf");
}

QString TQSettingsStore::ReadSetting(const QString& name) {
  const QString file = FileName();
  if (name.isEmpty() || !QFile::exists(file)) return {};
  QSettings settings(file, QSettings::IniFormat);
  settings.setFallbacksEnabled(false);
  const QVariant value = settings.value(name);
  if (settings.status() != QSettings::NoError) return {};
  if (value.typeId() != QMetaType::QString) return {};
  return value.toString();
}

QStringList TQSettingsStore::Sections() {
  const QString file = FileName();
  if (!QFile::exists(file)) return {};
  QSettings settings(file, QSettings::IniFormat);
  settings.setFallbacksEnabled(false);
  const QStringList groups = settings.childGroups();
  return settings.status() == QSettings::NoError ? groups : QStringList();
}

bool TQSettingsStore::WriteSetting(const QString& name, const QString& text) {
  if (name.isEmpty()) return false;
  const QString folder = FolderName();
  const QString file = FileName();
  if (!QDir().mkpath(folder)) return false;
  // Closed to others before the file is written: the new file appears inside it with
  // the default mode for a moment.
  if (!QFile::setPermissions(folder, kOwnerFolder)) return false;
  QSettings::Status status;
  {
    QSettings settings(file, QSettings::IniFormat);
    settings.setFallbacksEnabled(false);
    settings.setValue(name, text);
    settings.sync();
    status = settings.status();
  }
  const bool fileClosed = !QFile::exists(file) || QFile::setPermissions(file, kOwnerFile);
  const bool folderClosed = QFile::setPermissions(folder, kOwnerFolder);
  return status == QSettings::NoError && QFile::exists(file) && fileClosed && folderClosed;
}

bool TQSettingsStore::RemoveSetting(const QString& name) {
  if (name.isEmpty()) return false;
  const QString file = FileName();
  if (!QFile::exists(file)) return true;
  QSettings::Status status;
  {
    QSettings settings(file, QSettings::IniFormat);
    settings.setFallbacksEnabled(false);
    if (!settings.contains(name)) return settings.status() == QSettings::NoError;
    settings.remove(name);
    settings.sync();
    status = settings.status();
  }
  // QSettings writes the file anew, with the default mode, inside the owner-only
  // folder: owner-only again.
  const bool fileClosed = QFile::setPermissions(file, kOwnerFile);
  return status == QSettings::NoError && fileClosed;
}
