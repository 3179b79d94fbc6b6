// The Grafana dashboard shipped with the package and the alert rules of the README
// ask for metrics by name: a name the program does not write gives an empty panel or
// a rule that never fires, and nobody notices. Each name they query must be in the
// metrics file of a real run (simulator, FTP server, named channels).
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

TEST(DashboardProgram, EveryMetricTheDashboardAndTheReadmeRulesQueryIsWrittenByARun) {
  QStringList dashboard;
  {
    QFile file(SourceFile(QStringLiteral("packaging/grafana-dashboard.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    CollectExpressions(doc.object(), &dashboard);
  }
  QStringList rules;
  {
    QFile file(SourceFile(QStringLiteral("README.md")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    static const QRegularExpression expr(QStringLiteral("^\\s+expr: (.+)$"), QRegularExpression::MultilineOption);
    const QString text = QString::fromUtf8(file.readAll());
    for (auto it = expr.globalMatch(text); it.hasNext();) rules << it.next().captured(1);
  }
  // A dashboard of a few panels and the two rules of the Prometheus steps.
  ASSERT_GE(dashboard.size(), 8);
  ASSERT_GE(rules.size(), 2);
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
  ASSERT_TRUE(WriteBytes(path(QStringLiteral("tarnhof.xml")),
                         QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<tarnhof>\n"
                                        " <data ports=\"ports\" metricsfile=\"tarnhof.prom\" />\n"
                                        " <temperature T1=\"Kitchen\" />\n <output O1=\"Pump\" />\n"
                                        " <program P3=\"Frost guard\" />\n"
                                        " <ftp host=\"%1\" user=\"%2\" pw=\"%3\" />\n</tarnhof>\n")
                             .arg(ftp.Host(), TFtpServer::kUser, TFtpServer::kPassword)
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
