// The alerts section read into rules: names, limits, defaults, the texts the owner
// reads, and every kind of setting that cannot be used refused by its name while the
// others still work.
#include <gtest/gtest.h>

#include "core/alerts/alert_rules.h"
#include "core/doc/xml_doc.h"
#include "support/qt_printers.h"

namespace {

TAlertChannelNames HouseNames() {
  TAlertChannelNames names;
  names.Names = {{QStringLiteral("T2"), QStringLiteral("Cellar")},
                 {QStringLiteral("T5"), QStringLiteral("Boiler")},
                 {QStringLiteral("A1"), QStringLiteral("Pressure")},
                 {QStringLiteral("P3"), QStringLiteral("Night setback")}};
  names.Units = {{QStringLiteral("A1"), QStringLiteral("bar")}};
  return names;
}

const TAlertRule* Find(const TAlertRuleSet& set, const QString& key) {
  for (const TAlertRule& r : set.Rules)
    if (r.Key == key) return &r;
  return nullptr;
}

QStringList Keys(const TAlertRuleSet& set) {
  QStringList keys;
  for (const TAlertRule& r : set.Rules) keys << r.Key;
  return keys;
}

TEST(AlertRules, TheSectionOfTheExampleGivesItsRulesNamedAfterTheChannels) {
  // Read as the configuration file reads it: the section is an element of the document.
  const TXmlDoc doc(QStringLiteral(
      "<?xml version=\"1.0\"?><tarnhof>\n"
      " <alerts T2below=\"3\" T2hysteresis=\"1\" T5below=\"40\" T5for=\"1800\" A1above=\"2,8\"\n"
      "         T1stale=\"30\" P3expect=\"1\" P3for=\"600\" controller=\"10\" publishing=\"120\" diskmb=\"50\" "
      "remind=\"24\" />\n</tarnhof>"));
  const TAlertRuleSet set = ParseAlertRules(SectionAttributes(doc.FindTag(QStringLiteral("ALERTS"))), HouseNames());
  EXPECT_TRUE(set.Problems.isEmpty()) << set.Problems.join(QLatin1Char('\n'));
  EXPECT_EQ(Keys(set), (QStringList{QStringLiteral("T1stale"), QStringLiteral("T2below"), QStringLiteral("T5below"),
                                    QStringLiteral("A1above"), QStringLiteral("P3expect"), QStringLiteral("controller"),
                                    QStringLiteral("publishing"), QStringLiteral("diskmb")}));
  const struct {
    const char* key;
    TAlertKind kind;
    const char* text;
    double limit, hysteresis, forSeconds;
    const char* unit;
  } expected[] = {
      {"T1stale", TAlertKind::Stale, "T1 gives no value", 30, 0, 1800, ""},
      {"T2below", TAlertKind::Below, "Cellar (T2) below 3", 3, 1, 0, "°C"},
      {"T5below", TAlertKind::Below, "Boiler (T5) below 40", 40, 0, 1800, "°C"},
      {"A1above", TAlertKind::Above, "Pressure (A1) above 2.8", 2.8, 0, 0, "bar"},
      {"P3expect", TAlertKind::Expect, "Night setback (P3) not on", 1, 0, 600, ""},
      {"controller", TAlertKind::Controller, "controller not answering", 600, 0, 600, ""},
      {"publishing", TAlertKind::Publishing, "publishing failing", 7200, 0, 0, ""},
      {"diskmb", TAlertKind::Disk, "under 50 MB free on the disk", 50, 5, 0, "MB"},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.key);
    const TAlertRule* r = Find(set, QString::fromUtf8(e.key));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Kind, e.kind);
    EXPECT_EQ(r->Text, QString::fromUtf8(e.text));
    EXPECT_DOUBLE_EQ(r->Limit, e.limit);
    EXPECT_DOUBLE_EQ(r->Hysteresis, e.hysteresis);
    EXPECT_DOUBLE_EQ(r->ForSeconds, e.forSeconds);
    EXPECT_EQ(r->Unit, QString::fromUtf8(e.unit));
  }
  EXPECT_EQ(Find(set, QStringLiteral("T5below"))->Index, 4);
  EXPECT_DOUBLE_EQ(set.RemindHours, 24);
}

TEST(AlertRules, WithoutASectionTheBuiltInRulesWatchTheControllerPublishingAndTheDisk) {
  const TAlertRuleSet set = ParseAlertRules({}, HouseNames());
  EXPECT_TRUE(set.Problems.isEmpty());
  EXPECT_EQ(Keys(set), (QStringList{QStringLiteral("controller"), QStringLiteral("publishing"), QStringLiteral("diskmb")}));
  EXPECT_DOUBLE_EQ(Find(set, QStringLiteral("controller"))->ForSeconds, 10 * 60);
  EXPECT_DOUBLE_EQ(Find(set, QStringLiteral("publishing"))->Limit, 120 * 60);
  EXPECT_DOUBLE_EQ(Find(set, QStringLiteral("diskmb"))->Limit, 50);
  EXPECT_DOUBLE_EQ(set.RemindHours, 24);
  // Nothing published, nothing to watch there.
  EXPECT_EQ(Keys(ParseAlertRules({}, HouseNames(), false)),
            (QStringList{QStringLiteral("controller"), QStringLiteral("diskmb")}));
  // Switched off one by one.
  const TAlertRuleSet off = ParseAlertRules(AttributesOfTagText(QStringLiteral(
                                                "<alerts controller=\"off\" publishing=\"0\" diskmb=\"OFF\" remind=\"0\" />")),
                                            HouseNames());
  EXPECT_TRUE(off.Problems.isEmpty()) << off.Problems.join(QLatin1Char('\n'));
  EXPECT_TRUE(off.Rules.isEmpty());
  EXPECT_DOUBLE_EQ(off.RemindHours, 0);
}

TEST(AlertRules, ASettingThatCannotBeUsedIsRefusedByItsNameAndTheOthersStillWork) {
  const struct {
    const char* name;
    const char* value;
    const char* why;
  } bad[] = {
      {"T33below", "3", "there is no channel T33"},
      {"X1below", "3", "there is no channel X1"},
      {"T02below", "3", "there is no channel T02"},
      {"A3above", "1", "there is no channel A3"},
      {"T2belwo", "3", "unknown condition \"belwo\""},
      {"T3below", "abc", "\"abc\" is not a number"},
      {"T3above", "", "\"\" is not a number"},
      {"O1below", "1", "O1 is an output"},
      {"T4expect", "1", "T4 is a measured value"},
      {"P3expect", "maybe", "\"maybe\" is not a state"},
      {"T5for", "1.5", "\"1.5\" is not a whole number of seconds"},
      {"T6hysteresis", "-1", "\"-1\" is not a number of 0 or more"},
      {"frost", "3", "unknown rule"},
      {"controller", "soon", "\"soon\" is not a number of minutes"},
      {"remind", "-2", "\"-2\" is not a number of hours"},
      {"t2BELOW", "5", "given twice"},
  };
  TAttributeList attributes{{QStringLiteral("T2below"), QStringLiteral("3")},
                            {QStringLiteral("T5below"), QStringLiteral("40")},
                            {QStringLiteral("T6below"), QStringLiteral("1")}};
  for (const auto& b : bad) attributes.append({QString::fromUtf8(b.name), QString::fromUtf8(b.value)});
  const TAlertRuleSet set = ParseAlertRules(attributes, HouseNames());

  ASSERT_EQ(set.Problems.size(), qsizetype(std::size(bad))) << set.Problems.join(QLatin1Char('\n'));
  for (size_t i = 0; i < std::size(bad); ++i) {
    SCOPED_TRACE(bad[i].name);
    const QString p = set.Problems[qsizetype(i)];
    EXPECT_TRUE(p.startsWith(QStringLiteral("alert rule ") + QString::fromUtf8(bad[i].name) + QStringLiteral("=\"") +
                             QString::fromUtf8(bad[i].value) + QStringLiteral("\" refused: ")))
        << p;
    EXPECT_TRUE(p.contains(QString::fromUtf8(bad[i].why))) << p;
  }
  // The good rules work; a refused hysteresis or for leaves its rule working without it;
  // the refused controller setting leaves the built-in rule.
  EXPECT_EQ(Keys(set), (QStringList{QStringLiteral("T2below"), QStringLiteral("T5below"), QStringLiteral("T6below"),
                                    QStringLiteral("controller"), QStringLiteral("publishing"), QStringLiteral("diskmb")}));
  EXPECT_DOUBLE_EQ(Find(set, QStringLiteral("T2below"))->Limit, 3);  // the first of the two
  EXPECT_DOUBLE_EQ(Find(set, QStringLiteral("T5below"))->ForSeconds, 0);
  EXPECT_DOUBLE_EQ(Find(set, QStringLiteral("T6below"))->Hysteresis, 0);
  EXPECT_DOUBLE_EQ(Find(set, QStringLiteral("controller"))->ForSeconds, 600);
  EXPECT_DOUBLE_EQ(set.RemindHours, 24);
}

TEST(AlertRules, AHysteresisOrForWithoutARuleIsSaidToHaveNoEffect) {
  const TAlertRuleSet set =
      ParseAlertRules(AttributesOfTagText(QStringLiteral("<alerts T7hysteresis=\"1\" O2for=\"60\" />")), HouseNames());
  EXPECT_EQ(set.Problems,
            (QStringList{QStringLiteral("alert rule T7hysteresis=\"1\" has no effect: T7 has no below or above rule"),
                         QStringLiteral("alert rule O2for=\"60\" has no effect: O2 has no below, above or expect rule")}));
}

TEST(AlertRules, TheAttributesOfATagAreReadAsTheConfigurationReadsOne) {
  const TAttributeList pairs = AttributesOfTagText(
      QStringLiteral("<alerts\r\n\tT2below = \"3\" note=\"say \"\"hi\"\"\" empty=\"\" broken=\"never closed />"));
  const TAttributeList expected{{QStringLiteral("T2below"), QStringLiteral("3")},
                                {QStringLiteral("note"), QStringLiteral("say \"hi\"")},
                                {QStringLiteral("empty"), QString()}};
  EXPECT_EQ(pairs, expected);
  EXPECT_TRUE(SectionAttributes(nullptr).isEmpty());
}

}  // namespace
