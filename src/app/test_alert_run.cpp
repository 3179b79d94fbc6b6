#include "app/test_alert_run.h"

#include <QCoreApplication>

#include <cstdio>

#include "core/alerts/test_alert.h"
#include "core/app/config.h"
#include "core/settings/tagged_setting.h"
#include "platform/machine/machine_id.h"
#include "platform/mail/alert_deliveries.h"
#include "platform/settings/working_folder_store.h"

namespace {

void Print(FILE* stream, const QString& text) {
  const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
  std::fflush(stream);
}

// The mail credentials as start-up finds them without asking anybody.
void KnownMailCredentials(const QString& baseName, const TConfigFile& file, TMailSettings& mail) {
  const QString user = file.Value(QStringLiteral("mail"), QStringLiteral("user"));
  if (!mail.Configured() || user.trimmed().isEmpty()) return;
  mail.User = user;
  mail.Password = file.Value(QStringLiteral("mail"), QStringLiteral("pw"));
  if (!mail.Password.isEmpty()) return;
  TWorkingFolderStore settings(baseName);
  TFolderSettings& store = settings.Folder;
  TakeOverOlderStore(store, MailStoredFamily(), mail.Host);
  if (store.ReadSetting(QStringLiteral("mailhost")) == mail.Host)
    mail.Password = DecodeWithTag(store.ReadSetting(QStringLiteral("mailpw")), MachineTag(VolumeSerial()));
  if (mail.Password.isEmpty())
    Print(stderr, QStringLiteral("no mail password known for this user and machine: the login is tried "
                                 "without one (give pw in the mail section, or start tarnhof once to "
                                 "enter it)"));
}

}  // namespace

int RunTestAlert(const QString& baseName) {
  int argc = 1;
  char name[] = "tarnhof";
  char* argv[] = {name, nullptr};
  // The deliveries' threads report through the event pump.
  QCoreApplication app(argc, argv);

  const QString configName = baseName + QStringLiteral(".xml");
  const TConfigFile file = TConfigFile::Load(configName);
  const TConfig config = ReadConfig(file);
  for (const QString& problem : config.DeliveryProblems) Print(stderr, problem);
  TMailSettings mail = config.Mail;
  KnownMailCredentials(baseName, file, mail);
  std::vector<std::unique_ptr<IAlertDelivery>> deliveries = MakeAlertDeliveries(mail, config.Webhook);
  mail.Password.fill(QLatin1Char(' '));
  mail.Password.clear();
  if (deliveries.empty()) {
    Print(stdout, QStringLiteral("no alert delivery configured in %1: add a mail or a webhook section")
                      .arg(configName));
    return 1;
  }

  std::vector<IAlertDelivery*> all;
  for (const auto& d : deliveries) all.push_back(d.get());
  const QString house = config.Title.isEmpty() ? QStringLiteral("Tarnhof") : config.Title;
  const QList<TTestAlertResult> results = SendTestAlert(all, TestAlertMessage(house, config.PageUrl));
  int arrived = 0;
  for (const TTestAlertResult& r : results) {
    if (r.Result.Delivered()) {
      ++arrived;
      Print(stdout, QStringLiteral("test alert: %1: arrived at the server").arg(r.Delivery));
    } else {
      Print(stdout, QStringLiteral("test alert: %1: not delivered: %2").arg(r.Delivery, r.Result.Text));
    }
  }
  return arrived == int(results.size()) ? 0 : 1;
}
