// The README is read on GitHub and installed as the package's documentation, with
// docs/ beside it: a link whose heading was renamed or moved to the reference goes
// nowhere without a word. Anchors are made as GitHub makes them from a heading.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include "support/file_bytes.h"
#include "support/program_finder.h"

namespace {

const QStringList kGuide = {QStringLiteral("README.md"), QStringLiteral("docs/reference.md"),
                            QStringLiteral("docs/development.md")};

// GitHub's anchor of a heading: lower case, code marks and punctuation dropped (letters,
// digits, '_', '-' and blanks stay), each blank a '-'; a repeated one gets -1, -2, ...
QString Anchor(QString heading) {
  heading = heading.toLower();
  QString out;
  for (const QChar c : heading)
    if (c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_') || c == QLatin1Char('-')) out += c;
    else if (c == QLatin1Char(' ')) out += QLatin1Char('-');
  return out;
}

struct TPage {
  QString Text;
  QStringList Sections;  // the `## ` headings' anchors, in order
  QSet<QString> Anchors;
};

// Headings stand at the start of a line outside the indented code blocks.
TPage Read(const QString& relative) {
  TPage page;
  page.Text = QString::fromUtf8(FileBytes(SourceFile(relative)));
  static const QRegularExpression heading(QStringLiteral("^(#{1,6}) +(.+?)\\s*$"), QRegularExpression::MultilineOption);
  QMap<QString, int> seen;
  for (auto it = heading.globalMatch(page.Text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    QString anchor = Anchor(m.captured(2));
    const int n = seen[anchor]++;
    if (n > 0) anchor += QStringLiteral("-%1").arg(n);
    page.Anchors << anchor;
    if (m.captured(1) == QLatin1String("##")) page.Sections << anchor;
  }
  return page;
}

// Every link target of `text` that is not a web address: `file#anchor`, `#anchor`, `file`.
QStringList LocalLinks(const QString& text) {
  static const QRegularExpression link(QStringLiteral("\\]\\(([^)\\s]+)\\)"));
  QStringList out;
  for (auto it = link.globalMatch(text); it.hasNext();) {
    const QString target = it.next().captured(1);
    if (!target.contains(QLatin1String("://")) && !target.startsWith(QLatin1String("mailto:"))) out << target;
  }
  return out;
}

// The links of `relative` that go nowhere, each with the reason.
QStringList BrokenLinks(const QString& relative, const QString& text, const QMap<QString, TPage>& pages) {
  QStringList broken;
  const QString folder = QFileInfo(relative).path();
  for (const QString& target : LocalLinks(text)) {
    const int hash = target.indexOf(QLatin1Char('#'));
    const QString file = hash < 0 ? target : target.left(hash);
    const QString anchor = hash < 0 ? QString() : target.mid(hash + 1);
    const QString into = file.isEmpty() ? relative : QDir::cleanPath(folder + QLatin1Char('/') + file);
    if (!QFileInfo::exists(SourceFile(into))) {
      broken << target + QStringLiteral(": no file ") + into;
      continue;
    }
    if (anchor.isEmpty()) continue;
    if (!pages.contains(into)) broken << target + QStringLiteral(": ") + into + QStringLiteral(" is not a page of the guide");
    else if (!pages[into].Anchors.contains(anchor)) broken << target + QStringLiteral(": no heading makes #") + anchor;
  }
  return broken;
}

QMap<QString, TPage> Guide() {
  QMap<QString, TPage> pages;
  for (const QString& p : kGuide) pages.insert(p, Read(p));
  return pages;
}

TEST(GuideLinks, EveryLinkOfTheGuideAndItsReferenceReachesAFileAndAHeading) {
  const QMap<QString, TPage> pages = Guide();
  for (const QString& p : kGuide) {
    ASSERT_FALSE(pages[p].Text.isEmpty()) << p.toStdString();
    const QStringList broken = BrokenLinks(p, pages[p].Text, pages);
    EXPECT_TRUE(broken.isEmpty()) << p.toStdString() << ":\n" << broken.join(QLatin1Char('\n')).toStdString();
  }
}

TEST(GuideLinks, TheContentsAtTheTopNameEverySectionOfTheReadme) {
  const QMap<QString, TPage> pages = Guide();
  const TPage& readme = pages[QStringLiteral("README.md")];
  // The contents: from the line that starts with "Contents" to the first section.
  const qsizetype from = readme.Text.indexOf(QLatin1String("\nContents"));
  const qsizetype to = readme.Text.indexOf(QLatin1String("\n## "));
  ASSERT_GE(from, 0);
  ASSERT_GT(to, from);
  QSet<QString> listed;
  for (const QString& target : LocalLinks(readme.Text.mid(from, to - from)))
    if (target.startsWith(QLatin1Char('#'))) listed << target.mid(1);
  ASSERT_GE(readme.Sections.size(), 10);
  for (const QString& section : readme.Sections)
    EXPECT_TRUE(listed.contains(section)) << "not in the contents: #" << section.toStdString();
  // And the reference, for what the guide leaves to it.
  EXPECT_TRUE(readme.Text.mid(from, to - from).contains(QLatin1String("(docs/reference.md)")));
}

// The anchors the guide's own links depend on, as GitHub makes them.
TEST(GuideLinks, AnchorsAreMadeAsGitHubMakesThem) {
  const struct {
    const char* heading;
    const char* anchor;
  } cases[] = {
      {"Quick start: the demo", "quick-start-the-demo"},
      {"status.json", "statusjson"},
      {"Home Assistant, step by step", "home-assistant-step-by-step"},
      {"The `tarnhof.lock` file", "the-tarnhoflock-file"},
      {"Über Größe", "über-größe"},
  };
  for (const auto& c : cases) EXPECT_EQ(Anchor(QString::fromUtf8(c.heading)), QString::fromUtf8(c.anchor)) << c.heading;
}

}  // namespace
