// Every text the sources give to translation has a translation in every .ts file, and
// nothing else is in them: the file is what lupdate makes of the sources today, with
// every message translated, none unfinished and none left over from texts that went.
// The program carries the compiled translation.
#include <gtest/gtest.h>

#include "support/qt_printers.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

#include "ui/language/window_language.h"

namespace {

struct TMessage {
  QString Context, Source, Comment, Translation, Type;
  bool HasTranslation = false;
};

struct TTsFile {
  QString Language;
  QList<TMessage> Messages;
  QString Error;
};

TTsFile ReadTs(const QString& path) {
  TTsFile ts;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    ts.Error = QStringLiteral("cannot open ") + path;
    return ts;
  }
  QXmlStreamReader xml(&file);
  QString context;
  TMessage message;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      const auto name = xml.name();
      if (name == u"TS") ts.Language = xml.attributes().value(QLatin1String("language")).toString();
      else if (name == u"name") context = xml.readElementText();
      else if (name == u"message") message = TMessage{context, {}, {}, {}, {}, false};
      else if (name == u"source") message.Source = xml.readElementText();
      else if (name == u"comment") message.Comment = xml.readElementText();
      else if (name == u"translation") {
        message.HasTranslation = true;
        message.Type = xml.attributes().value(QLatin1String("type")).toString();
        message.Translation = xml.readElementText();
      }
    } else if (xml.isEndElement() && xml.name() == u"message") {
      ts.Messages << message;
    }
  }
  if (xml.hasError()) ts.Error = path + QStringLiteral(": ") + xml.errorString();
  return ts;
}

QStringList TranslationFiles() { return QString::fromUtf8(TARNHOF_TRANSLATION_FILES).split(QLatin1Char(';')); }

QSet<QString> Keys(const TTsFile& ts) {
  QSet<QString> keys;
  for (const TMessage& m : ts.Messages) keys.insert(m.Context + QStringLiteral(" | ") + m.Source + QStringLiteral(" | ") + m.Comment);
  return keys;
}

QSet<QString> Placeholders(const QString& text) {
  static const QRegularExpression marker(QStringLiteral("%\\d"));
  QSet<QString> found;
  for (const auto& match : marker.globalMatch(text)) found.insert(match.captured());
  return found;
}

TEST(Translations, EveryMessageIsTranslatedAndNoneIsLeftOver) {
  for (const QString& path : TranslationFiles()) {
    SCOPED_TRACE(path.toStdString());
    const TTsFile ts = ReadTs(path);
    ASSERT_TRUE(ts.Error.isEmpty()) << ts.Error.toStdString();
    EXPECT_FALSE(ts.Language.isEmpty());
    EXPECT_GT(ts.Messages.size(), 20);
    for (const TMessage& m : ts.Messages) {
      SCOPED_TRACE((m.Context + QStringLiteral(": ") + m.Source).toStdString());
      EXPECT_TRUE(m.HasTranslation);
      EXPECT_TRUE(m.Type.isEmpty()) << "translation of type " << m.Type.toStdString();
      EXPECT_FALSE(m.Translation.trimmed().isEmpty());
      // The numbered places the program fills in are all there, in some order.
      EXPECT_EQ(Placeholders(m.Translation), Placeholders(m.Source));
      // A text that ends in a colon or a blank for what follows it keeps it.
      EXPECT_EQ(m.Translation.endsWith(QLatin1Char(':')), m.Source.endsWith(QLatin1Char(':')));
      EXPECT_EQ(m.Translation.endsWith(QLatin1Char(' ')), m.Source.endsWith(QLatin1Char(' ')));
    }
  }
}

TEST(Translations, EachFileHoldsWhatLupdateFindsInTheSourcesToday) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const QString& path : TranslationFiles()) {
    SCOPED_TRACE(path.toStdString());
    const QString fresh = dir.filePath(QFileInfo(path).fileName());
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QString::fromUtf8(TARNHOF_LUPDATE_PROGRAM),
                  {QStringLiteral("-silent"), QStringLiteral("-recursive"), QStringLiteral("-locations"),
                   QStringLiteral("none"), QString::fromUtf8(TARNHOF_SOURCES_DIR), QStringLiteral("-ts"), fresh});
    ASSERT_TRUE(lupdate.waitForFinished(120000)) << "lupdate did not end";
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAll().toStdString();
    const TTsFile found = ReadTs(fresh);
    ASSERT_TRUE(found.Error.isEmpty()) << found.Error.toStdString();
    const QSet<QString> kept = Keys(ReadTs(path)), current = Keys(found);
    EXPECT_GT(current.size(), 20);
    for (const QString& key : current - kept)
      ADD_FAILURE() << "not in the translation (cmake --build build --target tarnhof_update_translations): "
                    << key.toStdString();
    for (const QString& key : kept - current) ADD_FAILURE() << "no longer in the sources: " << key.toStdString();
  }
}

// The translation the program carries is the one of the file: compiled, built in,
// and found by the window's language.
TEST(Translations, TheProgramCarriesTheCompiledTranslation) {
  QTranslator translator;
  ASSERT_TRUE(translator.load(TranslationResource(QStringLiteral("ru"))));
  EXPECT_EQ(translator.translate("TMainForm", "Year"), QStringLiteral("Год"));
  EXPECT_EQ(translator.translate("TManualControl", "Wait a few seconds"), QStringLiteral("Подождите несколько секунд"));
  EXPECT_TRUE(translator.translate("TMainForm", "no such text").isEmpty());
  EXPECT_FALSE(translator.load(TranslationResource(QStringLiteral("xx"))));
}

}  // namespace
