#include "app/check_config.h"

#include <QFileInfo>

#include <cstdio>

#include "core/app/config.h"
#include "core/app/config_report.h"
#include "core/settings/tagged_setting.h"
#include "platform/machine/machine_id.h"
#include "platform/settings/working_folder_store.h"

int RunCheckConfig(const QString& baseName) {
  const QString name = baseName + QStringLiteral(".xml");
  const TConfigFile file = TConfigFile::Load(name);
  TWorkingFolderStore settings(baseName);
  const TConfigReport report =
      ConfigReport(QFileInfo(name).absoluteFilePath(), file, &settings.Folder, MachineTag(VolumeSerial()));
  const QByteArray bytes = report.Text.toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
  std::fflush(stdout);
  return report.ExitCode;
}
