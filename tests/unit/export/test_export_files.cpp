// The two export files on the disk: where they go, names that would overwrite another
// file of the program, and a file that cannot be written.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/controller/raw_data.h"
#include "core/export/export_files.h"
#include "support/file_bytes.h"
#include "support/no_ports.h"
#include "support/qt_printers.h"
#include "support/temp_dir.h"
#include "unit/export/exposition_reader.h"

namespace {

TEST(ExportFiles, StatusFileGoesBesideThePage) {
  EXPECT_EQ(TExportFiles::StatusFileFor(QStringLiteral("tmp.html")), QStringLiteral("status.json"));
  EXPECT_EQ(TExportFiles::StatusFileFor(QStringLiteral("www/index.html")), QStringLiteral("www/status.json"));
  EXPECT_EQ(TExportFiles::StatusFileFor(QStringLiteral("/srv/a.b/index")), QStringLiteral("/srv/a.b/status.json"));
  // A page of that very name keeps its content.
  EXPECT_EQ(TExportFiles::StatusFileFor(QStringLiteral("status.json")), QString());
  EXPECT_EQ(TExportFiles::StatusFileFor(QStringLiteral("./www/status.json")), QString());
}

TEST(ExportFiles, AMetricsFileNamedLikeAnotherFileIsRefusedAndSaid) {
  TInTempDir dir;
  TNoPorts ports;
  TRawData data(ports);
  const QStringList taken{QStringLiteral("tarnhof.xml"), QStringLiteral("tarnhof.log")};
  for (const QString& name : {QStringLiteral("tarnhof.xml"), QStringLiteral("./tarnhof.log"), QStringLiteral("tmp.html"),
                              QStringLiteral("status.json")}) {
    ASSERT_TRUE(WriteBytes(name, "mine"));
    QStringList said;
    TExportFiles files(QStringLiteral("Haus"), QStringLiteral("tmp.html"), name, taken,
                       [&](const QString& t) { said << t; });
    EXPECT_TRUE(files.MetricsFile().isEmpty()) << name.toStdString();
    files.Polled(data, true, nullptr, 0);
    EXPECT_EQ(FileBytes(name), QByteArray("mine")) << name.toStdString();
    EXPECT_EQ(said, QStringList{QStringLiteral("metricsfile %1 is a file the program writes otherwise: no metrics written")
                                    .arg(name)});
    ASSERT_TRUE(QFile::remove(name));
  }
  // A name the collector would pass over is written, and the reason it may not show is said.
  QStringList said;
  TExportFiles files(QStringLiteral("Haus"), QStringLiteral("tmp.html"), QStringLiteral("tarnhof.txt"), taken,
                     [&](const QString& t) { said << t; });
  files.Polled(data, true, nullptr, 0);
  files.Flush();
  EXPECT_TRUE(ReadExposition(FileBytes(QStringLiteral("tarnhof.txt"))).Error.isEmpty());
  EXPECT_EQ(said, QStringList{QStringLiteral(
                      "metricsfile tarnhof.txt: node_exporter's textfile collector reads only names ending in .prom")});
}

// A folder in the file's place: said once however many cycles fail, and once when it
// is written again; the failed writes leave nothing behind.
TEST(ExportFiles, AnUnwritableFileIsSaidOnceAndItsReturnOnce) {
  TInTempDir dir;
  TNoPorts ports;
  TRawData data(ports);
  ASSERT_TRUE(QDir().mkpath(QStringLiteral("m.prom")));
  ASSERT_TRUE(QDir().mkpath(QStringLiteral("status.json")));
  QStringList said;
  TExportFiles files(QStringLiteral("Haus"), QStringLiteral("tmp.html"), QStringLiteral("m.prom"), {},
                     [&](const QString& t) { said << t; });
  for (int i = 0; i < 3; ++i) {
    files.Polled(data, true, nullptr, 0);
    files.PageWritten(data, nullptr, 0, 45000);
    files.Flush();
  }
  ASSERT_EQ(said.size(), 2) << said.join('/').toStdString();
  EXPECT_TRUE(said[0].startsWith(QStringLiteral("cannot write the metrics file m.prom"))) << said[0].toStdString();
  EXPECT_TRUE(said[1].startsWith(QStringLiteral("cannot write the status file status.json"))) << said[1].toStdString();
  EXPECT_EQ(QDir().entryList(QDir::Files | QDir::Hidden), QStringList());
  ASSERT_TRUE(QDir().rmdir(QStringLiteral("m.prom")) && QDir().rmdir(QStringLiteral("status.json")));
  for (int i = 0; i < 2; ++i) {
    files.Polled(data, true, nullptr, 0);
    files.PageWritten(data, nullptr, 0, 45000);
    files.Flush();
  }
  EXPECT_EQ(said.mid(2), (QStringList{QStringLiteral("metrics file m.prom written again"),
                                      QStringLiteral("status file status.json written again")}));
  EXPECT_TRUE(ReadExposition(FileBytes(QStringLiteral("m.prom"))).Error.isEmpty());
}

// What a killed program left of a replacement is removed at start, the files themselves kept.
TEST(ExportFiles, LeftoversOfAKilledReplacementAreRemoved) {
  TInTempDir dir;
  ASSERT_TRUE(WriteBytes(QStringLiteral("status.json"), "{}"));
  ASSERT_TRUE(WriteBytes(QStringLiteral("status.json.Ab12Cd"), "{"));
  ASSERT_TRUE(WriteBytes(QStringLiteral("m.prom.x9Y8z7"), "# HELP"));
  TExportFiles files(QStringLiteral("Haus"), QStringLiteral("tmp.html"), QStringLiteral("m.prom"), {},
                     [](const QString&) {});
  EXPECT_EQ(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("status.json")});
}

}  // namespace
