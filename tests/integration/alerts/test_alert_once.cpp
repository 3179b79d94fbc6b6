// Alerts delivered exactly once, against real receivers (aiosmtpd, the test's web
// server) and, for the crashes, the built program on the simulator:
//   - a receiver that takes a message and answers after the timeout gets it again at
//     every retry, always with the same name (Message-ID; the webhook's id,
//     Idempotency-Key and ntfy's sequence id), also after a restart;
//   - a delivery that ends while a poll waits for a slow controller is collected and
//     the outbox written at once, so that a kill -9 then sends nothing again;
//   - alerts raised on a nearly full disk (a small tmpfs: the outbox does not fit, the
//     state would) and a kill -9: after the restart every message arrives once.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include "core/alerts/outbox.h"
#include "platform/mail/alert_deliveries.h"
#include "support/file_bytes.h"
#include "support/http_server.h"
#include "support/loopback.h"
#include "support/program_finder.h"
#include "support/qt_printers.h"
#include "support/sim_process.h"
#include "support/smtp_server.h"
#include "support/test_clock.h"
#include "support/waiting.h"

namespace {

constexpr int kWaitMs = 90000;

#define REQUIRE_UP(server) ASSERT_TRUE((server).Error().isEmpty()) << (server).Error().toStdString()

QJsonObject JsonOf(const THttpServer::TPost& post) { return QJsonDocument::fromJson(post.Body).object(); }

// How many POSTs say `alert` in `state`.
int Posted(const THttpServer& hook, const QString& alert, const QString& state = QStringLiteral("raised")) {
  int n = 0;
  for (const THttpServer::TPost& p : hook.Posts()) {
    const QJsonObject o = JsonOf(p);
    if (o.value(QStringLiteral("alert")).toString() == alert && o.value(QStringLiteral("state")).toString() == state) ++n;
  }
  return n;
}

TAlertMessage Frost() {
  TAlertMessage m;
  m.House = QStringLiteral("Haus am See");
  m.Event.Key = QStringLiteral("T2below");
  m.Event.Alert = QStringLiteral("Cellar (T2) below 3");
  m.Event.State = TAlertState::Raised;
  m.Event.Value = QStringLiteral("2.5");
  m.Event.Limit = QStringLiteral("3");
  m.Event.Since = Clock().Now();
  m.Event.At = Clock().Now();
  return m;
}

// The receiver takes every message and answers 4 s later; the delivery gives up after
// 2 s. Three attempts, a restart of the outbox from its file, and a fourth: the
// receiver has four copies, all with one name.
TEST(AlertOnce, AReceiverSlowerThanTheTimeoutSeesTheSameIdAtEveryAttemptAlsoAfterARestart) {
  TSmtpServer::TOptions slowMail;
  slowMail.DelaySeconds = 4;
  TSmtpServer smtp(slowMail);
  REQUIRE_UP(smtp);
  THttpServer::TOptions slowHook;
  slowHook.DelaySeconds = 4;
  THttpServer json(slowHook), ntfy(slowHook);
  REQUIRE_UP(json);
  REQUIRE_UP(ntfy);

  struct TCase {
    const char* name;
    std::function<std::unique_ptr<IAlertDelivery>()> make;
    // The names the receiver saw, one list per kind of name, in order.
    std::function<QMap<QString, QStringList>()> seen;
  };
  const std::vector<TCase> cases{
      {"mail",
       [&] {
         TMailSettings s;
         s.Host = smtp.Host();
         s.From = QStringLiteral("house@example.org");
         s.To = {QStringLiteral("me@example.org")};
         s.TimeoutSeconds = 2;
         return MakeMailDelivery(s);
       },
       [&] {
         QMap<QString, QStringList> ids;
         for (const auto& m : smtp.Mails()) ids[QStringLiteral("Message-ID")] << m.Header(QStringLiteral("Message-ID"));
         return ids;
       }},
      {"webhook json",
       [&] {
         TWebhookSettings s;
         s.Url = json.Url(QStringLiteral("hook"));
         s.TimeoutSeconds = 2;
         return MakeWebhookDelivery(s);
       },
       [&] {
         QMap<QString, QStringList> ids;
         for (const auto& p : json.Posts()) {
           ids[QStringLiteral("id")] << JsonOf(p).value(QStringLiteral("id")).toString();
           ids[QStringLiteral("Idempotency-Key")] << p.Header(QStringLiteral("Idempotency-Key"));
         }
         return ids;
       }},
      {"webhook text (ntfy)",
       [&] {
         TWebhookSettings s;
         s.Url = ntfy.Url(QStringLiteral("house-topic"));
         s.Format = TWebhookSettings::TFormat::Text;
         s.TimeoutSeconds = 2;
         return MakeWebhookDelivery(s);
       },
       [&] {
         QMap<QString, QStringList> ids;
         for (const auto& p : ntfy.Posts()) {
           ids[QStringLiteral("X-Sequence-ID")] << p.Header(QStringLiteral("X-Sequence-ID"));
           ids[QStringLiteral("Idempotency-Key")] << p.Header(QStringLiteral("Idempotency-Key"));
         }
         return ids;
       }},
  };

  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    TRunningClock clock;
    ScopedServices services(&clock, nullptr, nullptr);
    const QString file = dir.filePath(QStringLiteral("tarnhof_outbox.json"));
    const auto copies = [&] {
      const QMap<QString, QStringList> ids = c.seen();
      return ids.isEmpty() ? 0 : int(ids.first().size());
    };
    // Attempts until the receiver holds `n` copies; the retry waits pass on the clock.
    const auto attemptsUntil = [&](TOutbox& box, int n) {
      return WaitUntil(
          [&] {
            box.Tick();
            if (!box.Busy()) clock.JumpSeconds(TOutbox::kMaxRetry * 86400);
            return copies() >= n;
          },
          kWaitMs);
    };
    QStringList said;
    {
      std::vector<std::unique_ptr<IAlertDelivery>> one;
      one.push_back(c.make());
      TOutbox box(file, std::move(one), [&](const QString& t) { said << t; });
      box.Load();
      box.Add(Frost());
      ASSERT_TRUE(attemptsUntil(box, 3)) << said.join(QLatin1Char('\n')).toStdString();
      EXPECT_EQ(box.Count(), 1);  // never answered in time: still waiting
    }
    std::vector<std::unique_ptr<IAlertDelivery>> one;
    one.push_back(c.make());
    TOutbox box(file, std::move(one), [&](const QString& t) { said << t; });
    box.Load();
    ASSERT_TRUE(attemptsUntil(box, 4)) << said.join(QLatin1Char('\n')).toStdString();
    const QMap<QString, QStringList> ids = c.seen();
    ASSERT_FALSE(ids.isEmpty());
    QStringList all;
    for (auto it = ids.begin(); it != ids.end(); ++it) {
      EXPECT_GE(it.value().size(), 4) << it.key().toStdString();
      all += it.value();
    }
    const QString first = all.first();
    EXPECT_FALSE(first.isEmpty());
    for (const QString& id : all) EXPECT_EQ(id, first) << ids.keys().join(QLatin1Char(' ')).toStdString();
    if (c.name == std::string("mail")) {
      EXPECT_TRUE(QRegularExpression(QStringLiteral("^<tarnhof\\.[0-9a-f]{32}@example\\.org>$")).match(first).hasMatch())
          << first.toStdString();
    }
  }
}

// tarnhof --headless in a folder of the test's own; its standard error kept.
class TProgram {
 public:
  explicit TProgram(QString dir) : dir_(std::move(dir)) {}
  ~TProgram() {
    if (process_.state() != QProcess::NotRunning) KillHard();
  }
  void Start(int cycleMs) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_ + QStringLiteral("/../config"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(dir_);
    err_.clear();
    process_.start(FindProgram(QStringLiteral("src/app/tarnhof")),
                   {QStringLiteral("--headless"), QStringLiteral("--cycle-ms"), QString::number(cycleMs)});
    ASSERT_TRUE(process_.waitForStarted(5000));
    process_.closeWriteChannel();
  }
  // Waits (bounded) for `done` while the program runs.
  bool WaitFor(const std::function<bool()>& done, int ms = kWaitMs) {
    QElapsedTimer t;
    t.start();
    for (;;) {
      Read();
      if (done()) return true;
      if (t.elapsed() > ms || process_.state() == QProcess::NotRunning) return false;
      process_.waitForReadyRead(20);
    }
  }
  void KillHard() {
    const qint64 pid = process_.processId();
    if (pid > 0) ::kill(pid_t(pid), SIGKILL);
    process_.waitForFinished(5000);
    Read();
  }
  // Lines of standard error holding `part`.
  int Count(const QString& part) const { return int(Trace().count(part)); }
  QString Trace() const { return QString::fromUtf8(err_); }
  void Read() { err_ += process_.readAllStandardError(); }

 private:
  QString dir_;
  QProcess process_;
  QByteArray err_;
};

// The requests the simulator has taken so far.
int Requests(TSimProcess& sim) {
  const QString stats = sim.Command(QStringLiteral("stats"));
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("requests=(\\d+)")).match(stats);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Whether the outbox file on the disk still holds a message naming `alert`.
bool OutboxHolds(const QString& file, const QString& alert) {
  return QString::fromUtf8(FileBytes(file)).contains(QStringLiteral("\"alert\": \"") + alert + QLatin1Char('"'));
}

// The controller is slow with its program list: every poll waits its 10 s for it. The
// receiver answers the frost's message 6 s after it took it, inside the next poll's
// wait; the boiler's alert (held 5 s) is raised when that poll ends. The delivery is
// collected and the outbox written at once, before the boiler's alert: a kill -9 then
// and a restart send the frost's message no second time.
TEST(AlertOnce, ADeliveryEndingWhileAPollWaitsIsCollectedAtOnceAndNotSentAgainAfterAKill) {
  THttpServer::TOptions late;
  late.DelaySeconds = 6;
  THttpServer hook(late);
  REQUIRE_UP(hook);
  QTemporaryDir base;
  const QString dir = base.filePath(QStringLiteral("work"));
  ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/ports")));
  TSimProcess sim({QStringLiteral("--no-pace"), QStringLiteral("--link"), dir + QStringLiteral("/ports/com1"),
                   QStringLiteral("--set"), QStringLiteral("T2=2.5"), QStringLiteral("--set"), QStringLiteral("T5=90"),
                   QStringLiteral("--fault"), QStringLiteral("silent:L")});
  ASSERT_FALSE(sim.Path().isEmpty());
  ASSERT_TRUE(WriteBytes(dir + QStringLiteral("/tarnhof.xml"),
                         QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n"
                                        " <data title=\"Once house\" ports=\"ports\" />\r\n"
                                        " <temperature T2=\"Cellar\" T5=\"Boiler\" />\r\n"
                                        " <alerts T2below=\"3\" T5above=\"80\" T5for=\"5\" controller=\"off\" "
                                        "publishing=\"off\" diskmb=\"off\" />\r\n"
                                        " <webhook url=\"%1\" timeout=\"60\" />\r\n</tarnhof>\r\n")
                             .arg(hook.Url(QStringLiteral("hook")))
                             .toUtf8()));
  const QString frost = QStringLiteral("Cellar (T2) below 3"), boiler = QStringLiteral("Boiler (T5) above 80");
  const QString outbox = dir + QStringLiteral("/tarnhof_outbox.json");
  {
    TProgram program(dir);
    program.Start(500);
    ASSERT_TRUE(program.WaitFor([&] { return program.Count(QStringLiteral("alert raised: ") + frost) == 1; }))
        << program.Trace().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return Posted(hook, frost) == 1; }, kWaitMs));
    // Delivered, and the outbox on the disk without it, while the next poll still waits.
    ASSERT_TRUE(program.WaitFor([&] {
      return (program.Count(QStringLiteral("alert raised: ") + boiler) == 1) ||
             (program.Count(QStringLiteral("alert webhook delivered: Once house: ") + frost) == 1 &&
              !OutboxHolds(outbox, frost));
    })) << program.Trace().toStdString();
    EXPECT_EQ(program.Count(QStringLiteral("alert raised: ") + boiler), 0)
        << "collected only after the poll:\n" << program.Trace().toStdString();
    program.KillHard();
  }
  ASSERT_EQ(sim.Command(QStringLiteral("fault none")), QStringLiteral("ok"));
  TProgram again(dir);
  again.Start(500);
  // The boiler's alert, raised anew, comes after anything the outbox still held.
  ASSERT_TRUE(WaitUntil([&] { return Posted(hook, boiler) == 1; }, kWaitMs)) << (again.Read(), again.Trace().toStdString());
  const int requests = Requests(sim);
  EXPECT_TRUE(again.WaitFor([&] { return Requests(sim) > requests + 12; }));  // a few cycles more
  EXPECT_EQ(Posted(hook, frost), 1) << again.Trace().toStdString();
  EXPECT_EQ(Posted(hook, boiler), 1) << again.Trace().toStdString();
  EXPECT_EQ(again.Count(QStringLiteral("alert raised: ") + frost), 0);
}

// A small tmpfs of the test's own as the working folder.
class TSmallDisk {
 public:
  explicit TSmallDisk(const QString& dir) : dir_(dir) {
    mounted_ = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                           QStringLiteral("size=256k"), QStringLiteral("tarnhof-once"), dir}) == 0;
  }
  ~TSmallDisk() {
    if (mounted_) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), dir_});
  }
  bool Mounted() const { return mounted_; }
  // Fills the disk to its last byte with a file of its own.
  void Fill() {
    QFile f(Filler());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    const QByteArray page(4096, 'x');
    while (f.write(page) == page.size() && f.flush()) {
    }
    f.close();
    // What a short write left in the buffer is dropped, the file stays as it is.
  }
  // Gives one page (4 KB) back.
  void FreePage() {
    QFile f(Filler());
    ASSERT_TRUE(f.resize(std::max<qint64>(0, f.size() - 4096)));
  }
  void Empty() { QFile::remove(Filler()); }

 private:
  QString Filler() const { return dir_ + QStringLiteral("/filler"); }
  QString dir_;
  bool mounted_ = false;
};

// Twelve alerts raised on a full disk; one page given back, so that the state of the
// raised alerts would fit where their outbox (twice its size) does not; the receiver
// down; kill -9. Restarted with room on the disk and the receiver up, every alert
// arrives once: the state had waited for its messages, so the restart raises them
// again, and the disk alert, queued before the disk was full, comes from the outbox.
TEST(AlertOnce, AlertsRaisedOnANearlyFullDiskArriveOnceAfterAKill) {
  QTemporaryDir base;
  const QString dir = base.filePath(QStringLiteral("work"));
  ASSERT_TRUE(QDir().mkpath(dir));
  TSmallDisk disk(dir);
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("ports")));
  QStringList simArgs{QStringLiteral("--no-pace"), QStringLiteral("--link"), dir + QStringLiteral("/ports/com1")};
  QString names, rules;
  QStringList alerts;
  constexpr int kRooms = 12;
  for (int i = 1; i <= kRooms; ++i) {
    simArgs << QStringLiteral("--set") << QStringLiteral("T%1=20").arg(i);
    names += QStringLiteral(" T%1=\"Room %1\"").arg(i);
    rules += QStringLiteral(" T%1below=\"3\"").arg(i);
    alerts << QStringLiteral("Room %1 (T%1) below 3").arg(i);
  }
  TSimProcess sim(simArgs);
  ASSERT_FALSE(sim.Path().isEmpty());
  const int port = FreeLoopbackPort();
  ASSERT_GT(port, 0);
  ASSERT_TRUE(WriteBytes(dir + QStringLiteral("/tarnhof.xml"),
                         QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n"
                                        " <data title=\"Full house\" ports=\"ports\" />\r\n"
                                        " <temperature%1 />\r\n"
                                        " <alerts%2 diskmb=\"1\" controller=\"off\" publishing=\"off\" />\r\n"
                                        " <webhook url=\"http://127.0.0.1:%3/hook\" timeout=\"5\" />\r\n</tarnhof>\r\n")
                             .arg(names, rules)
                             .arg(port)
                             .toUtf8()));
  const QString diskAlert = QStringLiteral("under 1 MB free on the disk");
  const QString outbox = dir + QStringLiteral("/tarnhof_outbox.json"), states = dir + QStringLiteral("/tarnhof_alerts.json");
  {
    TProgram program(dir);
    program.Start(500);
    // The small disk raises its alert at once, while there is room for the files.
    ASSERT_TRUE(program.WaitFor([&] { return OutboxHolds(outbox, diskAlert) && FileBytes(states).contains("diskmb"); }))
        << program.Trace().toStdString();
    disk.Fill();
    for (int i = 1; i <= kRooms; ++i) ASSERT_EQ(sim.Command(QStringLiteral("set T%1=2.5").arg(i)), QStringLiteral("ok"));
    ASSERT_TRUE(program.WaitFor([&] {
      return program.Count(QStringLiteral("alert raised: Room ")) == kRooms &&
             program.Count(QStringLiteral("cannot write the alert")) >= 1;
    })) << program.Trace().toStdString();
    disk.FreePage();
    // Cycles on the nearly full disk, in which the state would fit.
    const int requests = Requests(sim);
    ASSERT_TRUE(program.WaitFor([&] { return Requests(sim) > requests + 18; }));
    EXPECT_EQ(program.Count(QStringLiteral("cannot write the alert")), 1) << program.Trace().toStdString();
    // No state on the disk says a room alert was raised: their messages are nowhere.
    EXPECT_FALSE(FileBytes(states).contains("T1below")) << FileBytes(states).toStdString();
    program.KillHard();
  }
  disk.Empty();
  THttpServer::TOptions up;
  up.Port = port;
  THttpServer hook(up);
  REQUIRE_UP(hook);
  TProgram again(dir);
  again.Start(500);
  const auto all = [&] {
    if (Posted(hook, diskAlert) < 1) return false;
    for (const QString& a : alerts)
      if (Posted(hook, a) < 1) return false;
    return true;
  };
  EXPECT_TRUE(again.WaitFor(all)) << again.Trace().toStdString();
  const int requests = Requests(sim);
  EXPECT_TRUE(again.WaitFor([&] { return Requests(sim) > requests + 12; }));  // a few cycles more
  EXPECT_EQ(Posted(hook, diskAlert), 1);
  for (const QString& a : alerts) EXPECT_EQ(Posted(hook, a), 1) << a.toStdString();
  EXPECT_EQ(hook.Posts().size(), kRooms + 1);
  again.KillHard();
}

}  // namespace
