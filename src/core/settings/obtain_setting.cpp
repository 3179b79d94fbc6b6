#include "core/settings/obtain_setting.h"

#include <QCoreApplication>

#include "core/settings/settings_store.h"
#include "core/settings/tagged_setting.h"
#include "core/support/runtime.h"

namespace {
constexpr double kStoreFailureSeconds = 10.0;
}

QString InputCaption(const QString& name) {
  // In the window's language (English without a translation). The login and the key
  // of signed commands say what they are; the others name their setting.
  if (name == QLatin1String("user")) return QCoreApplication::translate("TObtainSetting", "Input user:");
  if (name == QLatin1String("pw")) return QCoreApplication::translate("TObtainSetting", "Input pw:");
  if (name == QLatin1String("key")) return QCoreApplication::translate("TObtainSetting", "Input key:");
  return QCoreApplication::translate("TObtainSetting", "Input %1:").arg(name);
}

QString ObtainSetting(const TAttributeLookup& section, const QString& name,
                      const QString& fallback, ISettingsStore& store,
                      const QByteArray& machineTag, const TAskOperator& ask) {
  QString value = section ? section(name) : QString();
  QString stored;
  if (value.isEmpty()) {
    stored = DecodeWithTag(store.ReadSetting(name), machineTag);
    if (!stored.isEmpty())
      value = stored;
    else if (fallback != QLatin1String(kInputFromDialog))
      value = fallback;
    else if (ask)
      value = ask(InputCaption(name), name == QLatin1String("pw"));
  }
  if (!value.isEmpty() && value != stored) {
    if (!store.WriteSetting(name, EncodeWithTag(value, machineTag)))
      Messages().ShowTimedMessage(
          QCoreApplication::translate("TObtainSetting", "The setting \"%1\" could not be stored.")
              .arg(name),
          kStoreFailureSeconds);
  }
  return value;
}

QString ObtainSettingOrAsk(const TAttributeLookup& section, const QString& name,
                           ISettingsStore& store, const QByteArray& machineTag,
                           const TAskOperator& ask) {
  return ObtainSetting(section, name, QLatin1String(kInputFromDialog), store, machineTag, ask);
}
