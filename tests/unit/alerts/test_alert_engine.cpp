// The rule engine over control cycles on the test clock: the wait of `for`, a
// condition broken off, hysteresis both ways, reminders, the built-in rules, and the
// state file across restarts.
#include <gtest/gtest.h>

#include <QFile>

#include "alert_rig.h"
#include "core/support/file_writes.h"
#include "support/qt_printers.h"
#include "support/temp_dir.h"

namespace {

TAlertObservation Boiler(TDateTime now, double value) {
  TAlertObservation o = Polled(now);
  o.Temperatures[4] = Reading(value);
  return o;
}

TEST(AlertEngine, AnAlertIsRaisedOnceItsConditionHasHeldForItsTimeAndOnlyOnce) {
  TEngineRig rig(QStringLiteral("<alerts T5below=\"40\" T5for=\"1800\"") + kNoBuiltIns + QStringLiteral("/>"));
  EXPECT_EQ(rig.Step(0, Boiler(rig.Now(), 35)), QStringList());  // 12:00 the wait starts
  EXPECT_EQ(rig.Step(600, Boiler(rig.Now(), 34)), QStringList());
  EXPECT_EQ(rig.Step(1199, Boiler(rig.Now(), 33)), QStringList());  // 12:29:59
  EXPECT_EQ(rig.Step(1, Boiler(rig.Now(), 32)), QStringList{QStringLiteral("raised T5below 32 12:00")});
  for (int i = 0; i < 20; ++i) EXPECT_EQ(rig.Step(10, Boiler(rig.Now(), 31)), QStringList());
  ASSERT_EQ(rig.engine->Raised().size(), 1);
  EXPECT_EQ(rig.engine->Raised()[0].Text, QStringLiteral("Boiler (T5) below 40"));
  EXPECT_EQ(rig.engine->Raised()[0].Since, May1At(12, 0));
}

TEST(AlertEngine, AConditionBrokenOffBeforeItsTimeRaisesNothingAndStartsAgain) {
  TEngineRig rig(QStringLiteral("<alerts T5below=\"40\" T5for=\"1800\"") + kNoBuiltIns + QStringLiteral("/>"));
  EXPECT_EQ(rig.Step(0, Boiler(rig.Now(), 35)), QStringList());     // 12:00
  EXPECT_EQ(rig.Step(1500, Boiler(rig.Now(), 39)), QStringList());  // 12:25
  EXPECT_EQ(rig.Step(60, Boiler(rig.Now(), 40)), QStringList());    // 12:26 not below: the wait ends
  EXPECT_EQ(rig.Step(60, Boiler(rig.Now(), 38)), QStringList());    // 12:27 a new wait
  EXPECT_EQ(rig.Step(1740, Boiler(rig.Now(), 38)), QStringList());  // 12:56, 12:30 would have been the old end
  EXPECT_EQ(rig.Step(60, Boiler(rig.Now(), 38)), QStringList{QStringLiteral("raised T5below 38 12:27")});
}

TEST(AlertEngine, ACycleThatCannotTellNeitherEndsNorLengthensTheWait) {
  TEngineRig rig(QStringLiteral("<alerts T5below=\"40\" T5for=\"1800\"") + kNoBuiltIns + QStringLiteral("/>"));
  EXPECT_EQ(rig.Step(0, Boiler(rig.Now(), 35)), QStringList());
  TAlertObservation silent;  // no complete poll: the channel was not read
  for (int i = 0; i < 17; ++i) EXPECT_EQ(rig.Step(100, silent), QStringList());
  EXPECT_EQ(rig.Step(100, Boiler(rig.Now(), 35)), QStringList{QStringLiteral("raised T5below 35 12:00")});
  // Nor does it clear: the value was not seen.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(rig.Step(100, silent), QStringList());
  EXPECT_EQ(rig.Step(100, Boiler(rig.Now(), 45)), QStringList{QStringLiteral("cleared T5below 45 12:00")});
}

TEST(AlertEngine, AHysteresisHoldsTheAlertUntilTheValueIsBackPastTheLimitByThatMuch) {
  const struct {
    const char* section;
    int channel;  // T2 or A1 (0)
    std::vector<std::pair<double, const char*>> steps;  // value, event ("" none)
  } cases[] = {
      {"<alerts T2below=\"3\" T2hysteresis=\"1\"",
       2,
       {{3.0, ""},  // not below
        {2.9, "raised"},
        {3.5, ""},
        {2.0, ""},
        {3.99, ""},
        {4.0, "cleared"},
        {3.5, ""},  // back in the band, not below the limit
        {2.99, "raised"}}},
      {"<alerts A1above=\"2.8\" A1hysteresis=\"0.3\"",
       0,
       {{2.8, ""},
        {2.81, "raised"},
        {2.6, ""},
        {2.9, ""},
        {2.51, ""},
        {2.5, "cleared"},
        {2.7, ""},
        {3.5, "raised"}}},
      {"<alerts T2below=\"3\"",  // without hysteresis the limit itself clears
       2,
       {{2.5, "raised"}, {2.99, ""}, {3.0, "cleared"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    TEngineRig rig(QString::fromUtf8(c.section) + kNoBuiltIns + QStringLiteral("/>"));
    for (const auto& [value, event] : c.steps) {
      SCOPED_TRACE(value);
      TAlertObservation o = Polled(rig.Now());
      if (c.channel == 0)
        o.Analogs[0] = Reading(value);
      else
        o.Temperatures[size_t(c.channel - 1)] = Reading(value);
      const QStringList events = rig.Step(10, o);
      if (QByteArray(event).isEmpty()) {
        EXPECT_EQ(events, QStringList());
      } else {
        ASSERT_EQ(events.size(), 1);
        EXPECT_TRUE(events[0].startsWith(QString::fromUtf8(event) + QLatin1Char(' '))) << events[0];
      }
    }
  }
}

TEST(AlertEngine, ARaisedAlertIsRemindedEveryRemindHoursUntilItClears) {
  TEngineRig rig(QStringLiteral("<alerts T2below=\"3\" remind=\"6\"") + kNoBuiltIns + QStringLiteral("/>"));
  const auto cellar = [&](double v) {
    TAlertObservation o = Polled(rig.Now());
    o.Temperatures[1] = Reading(v);
    return o;
  };
  EXPECT_EQ(rig.Step(0, cellar(1)), QStringList{QStringLiteral("raised T2below 1 12:00")});
  QStringList reminders;
  for (int minute = 10; minute <= 14 * 60; minute += 10) {
    const QStringList events = rig.Step(600, cellar(1));
    for (const QString& e : events) reminders << TimeToText(rig.Now()) + QLatin1Char(' ') + e;
  }
  EXPECT_EQ(reminders, (QStringList{QStringLiteral("18:00 reminder T2below 1 12:00"),
                                    QStringLiteral("00:00 reminder T2below 1 12:00")}));
  EXPECT_EQ(rig.Step(600, cellar(5)), QStringList{QStringLiteral("cleared T2below 5 12:00")});
  for (int i = 0; i < 100; ++i) EXPECT_EQ(rig.Step(600, cellar(5)), QStringList());

  // remind="0": never.
  TEngineRig quiet(QStringLiteral("<alerts T2below=\"3\" remind=\"0\"") + kNoBuiltIns + QStringLiteral("/>"));
  TAlertObservation o = Polled(quiet.Now());
  o.Temperatures[1] = Reading(1);
  EXPECT_EQ(quiet.Step(0, o).size(), 1);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(quiet.Step(3600, o), QStringList());
}

TEST(AlertEngine, ARestartNeitherRaisesAgainWhatIsRaisedNorForgetsToClearIt) {
  TInTempDir dir;
  const QString state = dir.Path(QStringLiteral("tarnhof_alerts.json"));
  const QString section = QStringLiteral("<alerts T2below=\"3\" T5below=\"40\" remind=\"24\"") + kNoBuiltIns +
                          QStringLiteral("/>");
  TEngineRig rig(section, state);
  TAlertObservation cold = Polled(rig.Now());
  cold.Temperatures[1] = Reading(1);
  cold.Temperatures[4] = Reading(50);
  EXPECT_EQ(rig.Step(0, cold), QStringList{QStringLiteral("raised T2below 1 12:00")});
  ASSERT_TRUE(rig.engine->SaveIfChanged());
  EXPECT_TRUE(QFile::exists(state));

  // Twenty hours later the program starts again: still cold, nothing new.
  rig.clock.AdvanceMs(20 * 3600e3);
  rig.Restart(section, state);
  EXPECT_TRUE(rig.problems.isEmpty()) << rig.problems.join(QLatin1Char('\n'));
  ASSERT_EQ(rig.engine->Raised().size(), 1);
  EXPECT_EQ(rig.engine->Raised()[0].Since, May1At(12, 0));
  EXPECT_EQ(rig.Step(0, cold), QStringList());
  // The reminder keeps the time of the first message: 24 hours after it, not after the restart.
  EXPECT_EQ(rig.Step(3 * 3600 + 3599, cold), QStringList());
  EXPECT_EQ(rig.Step(1, cold), QStringList{QStringLiteral("reminder T2below 1 12:00")});
  ASSERT_TRUE(rig.engine->SaveIfChanged());

  // Warm again: cleared once, and a restart after that knows it.
  TAlertObservation warm = cold;
  warm.Temperatures[1] = Reading(6);
  EXPECT_EQ(rig.Step(60, warm), QStringList{QStringLiteral("cleared T2below 6 12:00")});
  ASSERT_TRUE(rig.engine->SaveIfChanged());
  rig.Restart(section, state);
  EXPECT_TRUE(rig.engine->Raised().isEmpty());
  EXPECT_EQ(rig.Step(60, warm), QStringList());

  // Raised, then restarted after it was over: cleared at the first cycle that sees it.
  EXPECT_EQ(rig.Step(60, cold).size(), 1);
  ASSERT_TRUE(rig.engine->SaveIfChanged());
  rig.Restart(section, state);
  EXPECT_EQ(rig.Step(60, warm).size(), 1);
  EXPECT_TRUE(rig.Step(60, warm).isEmpty());
}

TEST(AlertEngine, TheStateFileOfAnotherConfigurationOrAnUnreadableOneStartsCleared) {
  TInTempDir dir;
  const QString state = dir.Path(QStringLiteral("tarnhof_alerts.json"));
  TEngineRig rig(QStringLiteral("<alerts T2below=\"3\" T5below=\"40\"") + kNoBuiltIns + QStringLiteral("/>"), state);
  TAlertObservation cold = Polled(rig.Now());
  cold.Temperatures[1] = Reading(1);
  cold.Temperatures[4] = Reading(1);
  EXPECT_EQ(rig.Step(0, cold).size(), 2);
  ASSERT_TRUE(rig.engine->SaveIfChanged());

  // T5's rule is gone: its alert is forgotten, said so; T2's stays.
  rig.Restart(QStringLiteral("<alerts T2below=\"3\"") + kNoBuiltIns + QStringLiteral("/>"), state);
  EXPECT_EQ(rig.problems, QStringList{QStringLiteral(
                              "alert Boiler (T5) below 40 was raised, its rule is no longer configured: forgotten")});
  EXPECT_EQ(rig.engine->Raised().size(), 1);
  EXPECT_TRUE(rig.Step(10, cold).isEmpty());

  for (const QByteArray& garbage : {QByteArray("{\"alerts\": [ {\"key\": "), QByteArray("[1,2,3]"), QByteArray(2 << 20, 'x')}) {
    ASSERT_TRUE(ReplaceFileBytes(state, garbage));
    rig.Restart(QStringLiteral("<alerts T2below=\"3\"") + kNoBuiltIns + QStringLiteral("/>"), state);
    ASSERT_EQ(rig.problems.size(), 1);
    EXPECT_TRUE(rig.problems[0].contains(QStringLiteral("alerts start cleared"))) << rig.problems[0];
    EXPECT_TRUE(rig.engine->Raised().isEmpty());
  }
}

TEST(AlertEngine, AStateFileThatCannotBeWrittenSaysWhyAndIsWrittenAtTheNextChance) {
  TInTempDir dir;
  const QString state = dir.Path(QStringLiteral("tarnhof_alerts.json"));
  TEngineRig rig(QStringLiteral("<alerts T2below=\"3\"") + kNoBuiltIns + QStringLiteral("/>"), state);
  TAlertObservation cold = Polled(rig.Now());
  cold.Temperatures[1] = Reading(1);
  EXPECT_EQ(rig.Step(0, cold).size(), 1);
  {
    TFileWriterScope full([](QFileDevice&, const char*, qint64, QString& error) {
      error = QStringLiteral("No space left on device");
      return qint64(-1);
    });
    QString why;
    EXPECT_FALSE(rig.engine->SaveIfChanged(&why));
    EXPECT_EQ(why, QStringLiteral("No space left on device"));
  }
  EXPECT_FALSE(QFile::exists(state));
  EXPECT_TRUE(rig.engine->SaveIfChanged());
  EXPECT_TRUE(QFile::exists(state));
}

TEST(AlertEngine, TheControllerAlertCountsFromTheLastCompletePollAndClearsWithTheNext) {
  TEngineRig rig(QStringLiteral("<alerts controller=\"10\" publishing=\"off\" diskmb=\"off\" />"));
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(rig.Step(10, Polled(rig.Now() + 10 * kOneSecond)).isEmpty());
  const TDateTime lastPoll = rig.Now();  // 12:01
  TAlertObservation silent;
  silent.LastPoll = lastPoll;
  for (int i = 0; i < 59; ++i) EXPECT_TRUE(rig.Step(10, silent).isEmpty());  // 12:10:50
  EXPECT_EQ(rig.Step(10, silent), QStringList{QStringLiteral("raised controller  12:01")});
  ASSERT_EQ(rig.engine->Raised().size(), 1);
  EXPECT_EQ(rig.engine->Raised()[0].Kind, TAlertKind::Controller);
  EXPECT_EQ(rig.engine->Raised()[0].Since, lastPoll);
  EXPECT_EQ(rig.Step(10, Polled(rig.Now() + 10 * kOneSecond)), QStringList{QStringLiteral("cleared controller  12:01")});

  // Silent from the start: counted from the first silent cycle.
  TEngineRig fresh(QStringLiteral("<alerts controller=\"10\" publishing=\"off\" diskmb=\"off\" />"));
  EXPECT_TRUE(fresh.Step(0, TAlertObservation()).isEmpty());
  for (int i = 0; i < 59; ++i) EXPECT_TRUE(fresh.Step(10, TAlertObservation()).isEmpty());
  EXPECT_EQ(fresh.Step(10, TAlertObservation()), QStringList{QStringLiteral("raised controller  12:00")});
}

TEST(AlertEngine, APublishingAlertIsNeitherRaisedNorClearedByARestartAlone) {
  TInTempDir dir;
  const QString state = dir.Path(QStringLiteral("tarnhof_alerts.json"));
  const QString section = QStringLiteral("<alerts controller=\"off\" publishing=\"120\" diskmb=\"off\" />");
  TEngineRig rig(section, state);
  TAlertObservation o = Polled(rig.Now());
  o.LastUpload = rig.Now();
  EXPECT_TRUE(rig.Step(0, o).isEmpty());
  EXPECT_TRUE(rig.Step(7190, o).isEmpty());
  EXPECT_EQ(rig.Step(20, o), QStringList{QStringLiteral("raised publishing  12:00")});
  ASSERT_TRUE(rig.engine->SaveIfChanged());

  // After a restart nothing has been uploaded yet in this run: that alone says nothing.
  rig.Restart(section, state);
  TAlertObservation none = Polled(rig.Now());
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(rig.Step(600, none).isEmpty());  // two hours
  TAlertObservation uploaded = Polled(rig.Now());
  uploaded.LastUpload = rig.Now();
  EXPECT_EQ(rig.Step(10, uploaded), QStringList{QStringLiteral("cleared publishing  12:00")});

  // A fresh start without any upload: raised once the limit has passed since the start.
  TEngineRig fresh(section);
  EXPECT_TRUE(fresh.Step(0, Polled(fresh.Now())).isEmpty());
  for (int i = 0; i < 11; ++i) EXPECT_TRUE(fresh.Step(600, Polled(fresh.Now())).isEmpty());
  EXPECT_TRUE(fresh.Step(590, Polled(fresh.Now())).isEmpty());  // 13:59:50
  EXPECT_EQ(fresh.Step(20, Polled(fresh.Now())), QStringList{QStringLiteral("raised publishing  12:00")});
}

TEST(AlertEngine, StaleSensorsExpectedStatesAndTheDisk) {
  TEngineRig rig(QStringLiteral("<alerts T1stale=\"30\" P3expect=\"1\" P3for=\"600\" controller=\"off\" "
                                "publishing=\"off\" diskmb=\"50\" />"));
  TAlertObservation o = Polled(rig.Now());
  o.Temperatures[0] = NoValue();
  o.Programs[2] = Reading(0);
  o.FreeDiskMb = 49.5;
  EXPECT_EQ(rig.Step(0, o), QStringList{QStringLiteral("raised diskmb 49 12:00")});
  EXPECT_EQ(rig.Step(600, o), QStringList{QStringLiteral("raised P3expect 0 12:00")});
  o.FreeDiskMb = 54;  // within the hysteresis of 5 MB
  EXPECT_TRUE(rig.Step(1190, o).isEmpty());
  EXPECT_EQ(rig.Step(10, o), QStringList{QStringLiteral("raised T1stale NoData 12:00")});
  o.Temperatures[0] = TAlertReading();  // not read: still stale
  o.Programs[2] = TAlertReading();
  o.FreeDiskMb = -1;                    // cannot tell
  EXPECT_TRUE(rig.Step(10, o).isEmpty());
  o.Temperatures[0] = Reading(21.5);
  o.Programs[2] = Reading(1);
  o.FreeDiskMb = 55;
  EXPECT_EQ(rig.Step(10, o), (QStringList{QStringLiteral("cleared T1stale 21.5 12:00"),
                                          QStringLiteral("cleared P3expect 1 12:00"),
                                          QStringLiteral("cleared diskmb 55 12:00")}));
}

}  // namespace
