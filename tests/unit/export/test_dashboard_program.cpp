// The Grafana dashboard shipped with the package and the guide's alert rules and
// examples ask for metrics by name: a name the program does not write gives an empty
// panel or a rule that never fires, and nobody notices. Each name they query must be in
// the metrics file of a real run (simulator, FTP server, broker, named channels).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "support/file_bytes.h"
#include "support/ftp_server.h"
#include "support/headless_program.h"
#include "support/mqtt_broker.h"
#include "support/program_finder.h"
#include "support/sim_process.h"
#include "unit/export/exposition_reader.h"

namespace {

// Every "expr" of the dashboard's panels, wherever it stands in the JSON.
void CollectExpressions(const QJsonValue& value, QStringList* out) {
  if (value.isObject()) {
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
      if (it.key() == QLatin1String("expr") && it.value().isString()) *out << it.value().toString();
      else CollectExpressions(it.value(), out);
    }
  } else if (value.isArray()) {
    for (const QJsonValue& item : value.toArray()) CollectExpressions(item, out);
  }
}

// The program's metric names a query names (node_exporter's own are not ours).
QSet<QString> TarnhofNames(const QStringList& expressions) {
  static const QRegularExpression name(QStringLiteral("\\btarnhof_[a-z0-9_]+"));
  QSet<QString> names;
  for (const QString& e : expressions)
    for (auto it = name.globalMatch(e); it.hasNext();) names << it.next().captured();
  return names;
}

// The PromQL of the guide: in its indented blocks, every line that is an expression
// (a rule's `expr:`, a line that starts with a metric, `time() -`, `increase(`,
// `rate(`), and the sample lines of its examples.
QStringList GuideExpressions(const QString& file) {
  static const QRegularExpression line(
      QStringLiteral("^ {4,}(?:expr: )?((?:tarnhof_|time\\(\\) - |increase\\(|rate\\().*)$"),
      QRegularExpression::MultilineOption);
  QStringList out;
  const QString text = QString::fromUtf8(FileBytes(SourceFile(file)));
  for (auto it = line.globalMatch(text); it.hasNext();) out << it.next().captured(1);
  return out;
}

TEST(DashboardProgram, EveryMetricTheDashboardAndTheGuidesRulesQueryIsWrittenByARun) {
  QStringList dashboard;
  {
    QFile file(SourceFile(QStringLiteral("packaging/grafana-dashboard.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    CollectExpressions(doc.object(), &dashboard);
  }
  const QStringList rules = GuideExpressions(QStringLiteral("README.md")) +
                            GuideExpressions(QStringLiteral("docs/reference.md"));
  // A dashboard of a few panels; the two rules of the Prometheus steps, the list of
  // useful rules and the example samples.
  ASSERT_GE(dashboard.size(), 8);
  ASSERT_GE(rules.size(), 10) << rules.join(QLatin1Char('\n')).toStdString();
  const QSet<QString> asked = TarnhofNames(dashboard + rules);

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto path = [&](const QString& name) { return QDir(dir.path()).filePath(name); };
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("ports")));
  TSimProcess sim({QStringLiteral("--no-pace"), QStringLiteral("--set"), QStringLiteral("T1=21.5"),
                   QStringLiteral("--set"), QStringLiteral("O1=1")});
  ASSERT_FALSE(sim.Path().isEmpty());
  ASSERT_TRUE(QFile::link(sim.Path(), path(QStringLiteral("ports/com5"))));
  TFtpServer ftp;
  ASSERT_TRUE(ftp.Error().isEmpty()) << ftp.Error().toStdString();
  TMqttBroker broker;
  ASSERT_TRUE(broker.Error().isEmpty()) << broker.Error().toStdString();
  // An analog input in bar, as the guide's samples show one.
  ASSERT_TRUE(WriteBytes(path(QStringLiteral("tarnhof.xml")),
                         QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<tarnhof>\n"
                                        " <data ports=\"ports\" metricsfile=\"tarnhof.prom\" />\n"
                                        " <temperature T1=\"Kitchen\" />\n <output O1=\"Pump\" />\n"
                                        " <analog A1=\"Pressure\" A1min=\"0\" A1max=\"6\" A1suffix=\"bar\" />\n"
                                        " <program P3=\"Frost guard\" />\n"
                                        " <mqtt host=\"%4\" node=\"house\" />\n"
                                        " <ftp host=\"%1\" user=\"%2\" pw=\"%3\" />\n</tarnhof>\n")
                             .arg(ftp.Host(), TFtpServer::kUser, TFtpServer::kPassword, broker.Host())
                             .toUtf8()));
  THeadlessProgram program;
  ASSERT_TRUE(program.Start(dir.path(), {QStringLiteral("--cycle-ms"), QStringLiteral("300")}));

  // Until every asked name has a sample (the upload's time comes last), or the deadline.
  QSet<QString> written;
  const auto allWritten = [&] {
    const TExposition e = ReadExposition(FileBytes(path(QStringLiteral("tarnhof.prom"))));
    if (!e.Error.isEmpty()) return false;
    written.clear();
    for (const TExpositionSample& s : e.Samples) written << s.Name;
    return written.contains(asked);
  };
  const bool done = program.WaitFor(allWritten, 90000);
  QStringList missing = (asked - written).values();
  missing.sort();
  EXPECT_TRUE(done) << "queried, never written: " << missing.join(QStringLiteral(", ")).toStdString() << "\n"
                    << FileBytes(path(QStringLiteral("tarnhof.prom"))).toStdString() << "\n---\n"
                    << program.Said().toStdString();
  EXPECT_EQ(program.Terminate(), 0);
}

}  // namespace
