// The controller link against the BM8036 simulator on a pseudo-terminal, through the
// real port system (a ports folder with com5 linked to the simulator): the search, the
// poll sequence and its failures, key presses and the program menu walk.
#include <gtest/gtest.h>

#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <memory>

#include "core/controller/controller_enabled.h"
#include "core/controller/decoders.h"
#include "core/controller/manual_control.h"
#include "core/controller/raw_data.h"
#include "core/support/codepage.h"
#include "core/support/runtime.h"
#include "platform/serial/posix_port_system.h"
#include "support/sim_process.h"
#include "support/key_paced_ports.h"
#include "support/ports_folder.h"
#include "support/proc_entries.h"
#include "support/recording_messages.h"
#include "support/test_clock.h"

namespace {

// Ten times real time: a key press lasts 100 ms, a screen poll times out after 100 ms
// (unless the test's ports keep real time while the simulator is awaited).
constexpr double kFastFactor = 10;

const QString kMenuText = FromCp1251(ProgramMenuText());

class ControllerLink : public ::testing::Test {
 protected:
  TRecordingMessages messages;
  ScopedServices services{nullptr, nullptr, &messages};
  TPortsFolder folder;
  std::unique_ptr<TSimProcess> sim;
  std::unique_ptr<TPosixPortSystem> ports;
  std::unique_ptr<TKeyPacedPorts> pacedPorts;
  std::unique_ptr<TRawData> data;

  void SetUp() override { SetControllerEnabled(true); }
  void TearDown() override {
    data.reset();  // closes the port before the simulator goes
    sim.reset();
    SetControllerEnabled(true);
  }

  // Starts the simulator with `args` and links it into the ports folder as com5. With
  // `fast`, that clock runs kFastFactor times as fast only while no reply is awaited
  // (TKeyPacedPorts): for tests whose presses and polls must all be answered.
  void Start(const QStringList& args, TRunningClock* fast = nullptr) {
    sim = std::make_unique<TSimProcess>(args);
    ASSERT_FALSE(sim->Path().isEmpty());
    ASSERT_TRUE(folder.Link("com5", sim->Path()));
    ports = std::make_unique<TPosixPortSystem>(folder.Options());
    if (fast) pacedPorts = std::make_unique<TKeyPacedPorts>(*ports, *fast, kFastFactor);
    data = std::make_unique<TRawData>(fast ? static_cast<IPortSystem&>(*pacedPorts) : *ports);
  }
  // Connects through the search of every port ("V", one second on each).
  void ConnectBySearch() {
    ASSERT_TRUE(data->Connect());
    ASSERT_EQ(data->PortName, QString("com5"));
    ASSERT_NE(data->Port, nullptr);
  }
  // Connects to com5 as a port already known, without asking for the version.
  void ConnectKnown() {
    data->PortName = "com5";
    ASSERT_TRUE(data->Connect());
    ASSERT_NE(data->Port, nullptr);
  }

  // The simulator's counters: requests, bytes_in, bytes_out, keys.
  QMap<QString, int> Stats() {
    QMap<QString, int> stats;
    for (const QString& pair : sim->Command("stats").split(' ', Qt::SkipEmptyParts)) {
      const QStringList parts = pair.split('=');
      if (parts.size() == 2) stats[parts[0]] = parts[1].toInt();
    }
    return stats;
  }
  int Requests() { return Stats().value("requests", -1); }
  int Keys() { return Stats().value("keys", -1); }
  QString Get(const QString& name) { return sim->Command("get " + name).trimmed(); }
  void Fault(const QString& mode) { ASSERT_EQ(sim->Command("fault " + mode).trimmed(), "ok"); }
  void Set(const QString& assignment) { ASSERT_EQ(sim->Command("set " + assignment).trimmed(), "ok"); }

  QString Value(const TPoints& table, int number) { return table.Item(number - 1)->Value; }
};

TEST_F(ControllerLink, SearchThenAFullPollFillsEveryTable) {
  ASSERT_NO_FATAL_FAILURE(Start({"--no-pace", "--set", "T1=-12.5", "--set", "T5=21.57",
                                 "--set", "O1=1", "--set", "O12=1", "--set", "A1=512",
                                 "--set", "A2=1023", "--set", "P3=1", "--set", "P10=1",
                                 "--set", "S1=T5 21.6", "--set", "S2=Menu"}));
  ASSERT_NO_FATAL_FAILURE(ConnectBySearch());
  EXPECT_TRUE(data->Version[0]->Value.contains("1.95"));
  EXPECT_TRUE(data->Version[0]->Value.contains(QString::fromUtf8("Версия")));
  data->Analogs[0]->RangeMax = 100;  // A2 keeps no range: always "0"

  const int before = Requests();
  const TDateTime start = Clock().Now();
  ASSERT_TRUE(data->PollAll());
  EXPECT_GE(data->LastDataTime, start);
  EXPECT_LE(data->LastDataTime, Clock().Now());
  EXPECT_EQ(Requests() - before, 6);  // v t z s S L

  EXPECT_EQ(Value(data->Flags, 1), "1");
  EXPECT_EQ(Value(data->Flags, 2), "0");
  EXPECT_EQ(Value(data->Flags, 5), "1");
  EXPECT_EQ(Value(data->Temperatures, 1), "-12.5");
  EXPECT_EQ(Value(data->Temperatures, 2), "NoData");
  EXPECT_EQ(Value(data->Temperatures, 5), "21.6");
  EXPECT_DOUBLE_EQ(data->Temperatures[4]->SampleSum, 21.57);
  EXPECT_EQ(data->Temperatures[4]->SampleCount, 1);
  for (int i = 1; i <= 12; ++i)
    EXPECT_EQ(Value(data->Outputs, i), i == 1 || i == 12 ? "1" : "0") << i;
  EXPECT_EQ(Value(data->Analogs, 1), "50.0");
  EXPECT_EQ(Value(data->Analogs, 2), "0");
  EXPECT_EQ(data->Analogs[1]->SampleCount, 0);
  for (int i = 1; i <= 32; ++i)
    EXPECT_EQ(Value(data->Programs, i), i == 3 || i == 10 ? "1" : "0") << i;
  EXPECT_EQ(Value(data->Screen, 1), QString("T5 21.6").leftJustified(16));
  EXPECT_EQ(Value(data->Screen, 2), QString("Menu").leftJustified(16));

  // Disconnect keeps the port name: the next Connect opens it without a search.
  data->Disconnect();
  EXPECT_EQ(data->Port, nullptr);
  EXPECT_EQ(data->PortName, QString("com5"));
  const int beforeReconnect = Requests();
  ASSERT_TRUE(data->Connect());
  EXPECT_NE(data->Port, nullptr);
  EXPECT_EQ(Requests(), beforeReconnect);
  EXPECT_TRUE(messages.Timed.empty());
}

TEST_F(ControllerLink, OnlyVersion195IsAskedForSensorFlags) {
  const struct {
    const char* version;
    int requests;
    const char* flagOfAbsentSensor;
  } cases[] = {{"1.95", 6, "0"}, {"2.10", 5, "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    data.reset();
    sim.reset();
    QFile::remove(QDir(folder.Path()).filePath("com5"));
    ASSERT_NO_FATAL_FAILURE(
        Start({"--no-pace", "--set", QString("VERSION=") + c.version, "--set", "T5=21.6"}));
    ASSERT_NO_FATAL_FAILURE(ConnectBySearch());
    const int before = Requests();
    ASSERT_TRUE(data->PollAll());
    EXPECT_EQ(Requests() - before, c.requests);
    EXPECT_EQ(Value(data->Flags, 1), c.flagOfAbsentSensor);
    EXPECT_EQ(Value(data->Flags, 5), "1");
    EXPECT_EQ(Value(data->Temperatures, 5), "21.6");
    EXPECT_EQ(Value(data->Temperatures, 1), "NoData");  // raw 0 is no reading either way
  }
}

TEST_F(ControllerLink, RefusedOutputsKeepTheirValuesAndEndTheSequenceEarly) {
  ASSERT_NO_FATAL_FAILURE(Start({"--no-pace", "--set", "T5=21.6", "--set", "O1=1", "--set", "A1=1023"}));
  ASSERT_NO_FATAL_FAILURE(ConnectBySearch());
  data->Analogs[0]->RangeMax = 100;
  ASSERT_TRUE(data->PollAll());
  const TDateTime lastData = data->LastDataTime;

  Set("T5=22.4");
  Set("O1=0");
  Set("O2=1");
  Set("A1=0");
  Set("P4=1");
  Fault("short:z");
  const int before = Requests();
  EXPECT_FALSE(data->PollAll());
  EXPECT_EQ(Requests() - before, 5);  // v t z S L: no "s" after the refused outputs
  EXPECT_EQ(data->LastDataTime, lastData);
  EXPECT_EQ(Value(data->Temperatures, 5), "22.4");
  EXPECT_EQ(data->Temperatures[4]->SampleCount, 2);
  EXPECT_EQ(Value(data->Outputs, 1), "1");
  EXPECT_EQ(Value(data->Outputs, 2), "0");
  EXPECT_EQ(Value(data->Analogs, 1), "100.0");
  EXPECT_EQ(data->Analogs[0]->SampleCount, 1);
  EXPECT_EQ(Value(data->Programs, 4), "1");  // screen and programs are asked regardless

  Fault("none");
  ASSERT_TRUE(data->PollAll());
  EXPECT_EQ(Value(data->Outputs, 1), "0");
  EXPECT_EQ(Value(data->Outputs, 2), "1");
  EXPECT_GT(data->LastDataTime, lastData);
}

// Paced at 9600 baud, so the 66th byte comes a byte time after the 65th: the reply must
// be seen whole and refused, not taken at 65 bytes.
TEST_F(ControllerLink, AReplyOneByteLongTimesOut) {
  ASSERT_NO_FATAL_FAILURE(Start({"--set", "T5=21.6"}));
  ASSERT_NO_FATAL_FAILURE(ConnectKnown());
  Fault("long:t");
  EXPECT_FALSE(data->Temperatures.Poll(*data->Port, kOneSecond));
  EXPECT_TRUE(Value(data->Temperatures, 5).isEmpty());
  EXPECT_EQ(data->Temperatures[4]->SampleCount, 0);
  EXPECT_FALSE(data->PollAll());
  EXPECT_TRUE(Value(data->Temperatures, 5).isEmpty());
  EXPECT_EQ(data->LastDataTime, 0);

  Fault("none");
  ASSERT_TRUE(data->PollAll());
  EXPECT_EQ(Value(data->Temperatures, 5), "21.6");
}

// A reply whose quiet time has not passed when the timeout ends is still offered once.
TEST_F(ControllerLink, AReplyThatCameWithinTheTimeoutIsTakenAtTheDeadline) {
  TRunningClock clock(Clock().Now(), kFastFactor);
  ScopedServices fast{&clock, nullptr, nullptr};
  ASSERT_NO_FATAL_FAILURE(Start({"--no-pace", "--set", "O4=1"}));
  ASSERT_NO_FATAL_FAILURE(ConnectKnown());
  EXPECT_TRUE(data->Outputs.Poll(*data->Port, kOneSecond, /*quietMs=*/60000));
  EXPECT_EQ(Value(data->Outputs, 4), "1");
}

TEST_F(ControllerLink, GarbageIsNeverAccepted) {
  TRunningClock clock(Clock().Now(), kFastFactor);
  ScopedServices fast{&clock, nullptr, nullptr};
  ASSERT_NO_FATAL_FAILURE(
      Start({"--no-pace", "--fault", "garbage", "--set", "T5=21.6", "--set", "P1=1"}));
  ASSERT_NO_FATAL_FAILURE(ConnectKnown());
  // Every reply with a fixed first byte or a version mark; any two bytes are an
  // outputs reply, so "z" has nothing to refuse.
  TPoints* tables[] = {&data->Version, &data->Flags, &data->Temperatures, &data->Analogs,
                       &data->Screen, &data->Programs};
  for (int round = 0; round < 5; ++round) {
    for (TPoints* table : tables) {
      SCOPED_TRACE(table->RequestLetter);
      EXPECT_FALSE(table->Poll(*data->Port, kOneSecond));
      for (int i = 0; i < table->Count(); ++i) EXPECT_TRUE(table->Item(i)->Value.isEmpty());
    }
  }
  EXPECT_FALSE(data->PollAll());
  EXPECT_EQ(data->LastDataTime, 0);
}

TEST_F(ControllerLink, PressKeySendsTheCodeOnlyAfterTheHandshake) {
  TRunningClock clock(Clock().Now(), kFastFactor);
  ScopedServices fast{&clock, nullptr, nullptr};
  ASSERT_NO_FATAL_FAILURE(Start({"--no-pace", "--set", "MENU=1"}, &clock));
  EXPECT_FALSE(data->PressKey(TRawData::kKeyMenu));  // no connection: nothing sent
  ASSERT_NO_FATAL_FAILURE(ConnectKnown());
  EXPECT_EQ(Keys(), 0);

  const TDateTime pressed = Clock().Now();
  ASSERT_TRUE(data->PressKey(TRawData::kKeyMenu));
  EXPECT_GE(Clock().Now() - pressed, kOneSecond);  // the full second, answer or not
  EXPECT_EQ(Keys(), 1);
  ASSERT_TRUE(data->Screen.Poll(*data->Port, kOneSecond));
  EXPECT_TRUE(Value(data->Screen, 2).contains(kMenuText)) << Value(data->Screen, 2).toStdString();

  Fault("silent");
  EXPECT_FALSE(data->PressKey(TRawData::kKeyDown));
  EXPECT_EQ(Keys(), 1);
}

TEST_F(ControllerLink, SwitchProgramTurnsProgramsOnAndOff) {
  TRunningClock clock(Clock().Now(), kFastFactor);
  ScopedServices fast{&clock, nullptr, nullptr};
  ASSERT_NO_FATAL_FAILURE(Start({"--no-pace"}, &clock));
  ASSERT_NO_FATAL_FAILURE(ConnectKnown());
  ASSERT_TRUE(data->PollAll());
  const auto Screen = [&] { return Value(data->Screen, 1) + "|" + Value(data->Screen, 2); };
  const QString idle = Screen();
  for (int number : {1, 10, 32}) {
    SCOPED_TRACE(number);
    const QString name = QString("P%1").arg(number);
    ASSERT_EQ(Value(data->Programs, number), "0");
    const int keys = Keys();
    EXPECT_TRUE(data->SwitchProgram(number - 1, '1'));
    EXPECT_EQ(Get(name), "1");
    // Menu (the program item is the first), Down and Enter into the list, a Down per
    // program before it, Enter and Right on it, three Menu presses out: no key more.
    EXPECT_EQ(Keys() - keys, 1 + 2 + (number - 1) + 2 + 3);
    ASSERT_TRUE(data->PollAll());
    EXPECT_EQ(Value(data->Programs, number), "1");
    EXPECT_EQ(Screen(), idle);  // the menus were left

    EXPECT_TRUE(data->SwitchProgram(number - 1, '0'));
    EXPECT_EQ(Get(name), "0");
    ASSERT_TRUE(data->PollAll());
    EXPECT_EQ(Value(data->Programs, number), "0");
  }
  // Only the programs asked for were touched.
  for (int i = 1; i <= 32; ++i) EXPECT_EQ(Value(data->Programs, i), "0") << i;
}

TEST_F(ControllerLink, TheWindowsOperationsSwitchAndPressUnderTheirProgressWindows) {
  TRunningClock clock(Clock().Now(), kFastFactor);
  ScopedServices fast{&clock, nullptr, nullptr};
  ASSERT_NO_FATAL_FAILURE(Start({"--no-pace", "--set", "MENU=2", "--set", "T5=21.6"}, &clock));
  TManualControl control(*data);
  int shown = 0;
  control.ShowData = [&] { ++shown; };
  ASSERT_NO_FATAL_FAILURE(ConnectKnown());
  ASSERT_TRUE(data->PollAll());

  control.ProgText = "3";
  control.SwitchFromWindow('1');
  EXPECT_EQ(Get("P3"), "1");
  EXPECT_EQ(Value(data->Programs, 3), "1");  // polled after the switch
  ASSERT_EQ(messages.Windows.size(), 1u);
  EXPECT_EQ(messages.Windows[0]->Title, QString("switching program 3"));
  EXPECT_EQ(messages.Windows[0]->Messages,
            (QStringList{"programming BM8036", "reading data from BM8036"}));
  EXPECT_FALSE(messages.Windows[0]->Open);

  const int keys = Keys();
  control.SendKey(TRawData::kKeyMenu);
  EXPECT_EQ(Keys(), keys + 1);
  ASSERT_EQ(messages.Windows.size(), 2u);
  EXPECT_EQ(messages.Windows[1]->Title, QString("wait please"));
  EXPECT_EQ(messages.Windows[1]->Messages,
            (QStringList{"programming BM8036", "reading data from BM8036"}));
  // The first menu item, as the poll after the key read it.
  const QString display = Get("DISPLAY");
  EXPECT_EQ(Value(data->Screen, 1).trimmed() + "|" + Value(data->Screen, 2).trimmed(), display);
  EXPECT_FALSE(display.contains(kMenuText));
  EXPECT_EQ(shown, 2);
  EXPECT_FALSE(control.KeypadBusy);
  EXPECT_TRUE(messages.Timed.empty());
}

TEST_F(ControllerLink, AProgramAlreadyInTheRequestedStatePressesNoKey) {
  ASSERT_NO_FATAL_FAILURE(Start({"--no-pace", "--set", "P10=1"}));
  ASSERT_NO_FATAL_FAILURE(ConnectKnown());
  ASSERT_TRUE(data->PollAll());
  EXPECT_TRUE(data->SwitchProgram(9, '1'));
  EXPECT_TRUE(data->SwitchProgram(0, '0'));
  EXPECT_EQ(Keys(), 0);
  EXPECT_EQ(Get("P10"), "1");
  EXPECT_EQ(Get("P1"), "0");
}

// The program table said off, but by the time the walk reaches P3 someone has switched
// it on at the controller: Enter and Right would switch it off again, away from the
// command. The walk reads the state on the list line and presses nothing on it.
TEST_F(ControllerLink, AWalkWhoseListLineDisagreesWithTheTablePressesNothingOnTheProgram) {
  TRunningClock clock(Clock().Now(), kFastFactor);
  ScopedServices fast{&clock, nullptr, nullptr};
  ASSERT_NO_FATAL_FAILURE(Start({"--no-pace"}, &clock));
  ASSERT_NO_FATAL_FAILURE(ConnectKnown());
  ASSERT_TRUE(data->PollAll());
  ASSERT_EQ(Value(data->Programs, 3), "0");
  Set("P3=1");
  QString note;
  EXPECT_FALSE(data->SwitchProgram(2, '1', &note));
  EXPECT_EQ(Get("P3"), "1");
  EXPECT_EQ(note, QString("P3 not switched: the display shows 1, the program table 0"));
  // Menu, Down and Enter into the list, two Downs, no Enter or Right, three Menus out.
  EXPECT_EQ(Keys(), 1 + 2 + 2 + 3);
}

// A stop request between two key presses ends the walk with the closing Menu presses
// instead of going on to P32 for half a minute.
TEST_F(ControllerLink, AStopRequestEndsTheWalkWithTheClosingMenuPresses) {
  TRunningClock clock(Clock().Now(), kFastFactor);
  ScopedServices fast{&clock, nullptr, nullptr};
  ASSERT_NO_FATAL_FAILURE(Start({"--no-pace"}, &clock));
  ASSERT_NO_FATAL_FAILURE(ConnectKnown());
  ASSERT_TRUE(data->PollAll());
  int presses = 0;
  data->StopRequested = [&] { return ++presses > 8; };
  QString note;
  EXPECT_FALSE(data->SwitchProgram(31, '1', &note));
  EXPECT_EQ(note, QString("P32 not switched: closing"));
  EXPECT_EQ(Get("P32"), "0");
  const int keys = Keys();
  EXPECT_LT(keys, 16) << "the walk went on";  // 39 for the whole walk
  // The last three presses left the list: the display is not inside the programs.
  const QString display = Get("DISPLAY");
  EXPECT_FALSE(display.startsWith("No")) << display.toStdString();
}

TEST_F(ControllerLink, AMenuNotFoundWithin17PressesIsLeftWithThreeMenuPresses) {
  TRunningClock clock(Clock().Now(), kFastFactor);
  ScopedServices fast{&clock, nullptr, nullptr};
  ASSERT_NO_FATAL_FAILURE(Start({"--no-pace", "--set", "MENU=20"}, &clock));
  ASSERT_NO_FATAL_FAILURE(ConnectKnown());
  ASSERT_TRUE(data->PollAll());
  EXPECT_FALSE(data->SwitchProgram(0, '1'));
  EXPECT_EQ(Keys(), 17 + 3);
  // The three closing presses were Menu presses: they went on from item 17 to the
  // program item, the 20th.
  EXPECT_TRUE(Get("DISPLAY").contains(kMenuText)) << Get("DISPLAY").toStdString();
  EXPECT_EQ(Get("P1"), "0");
}

// How a walk ended, for the caller that must tell a controller without a program
// list (another walk would find none either) from a link that failed on the way.
TEST_F(ControllerLink, TrySwitchProgramTellsHowTheWalkEnded) {
  TRunningClock clock(Clock().Now(), kFastFactor);
  ScopedServices fast{&clock, nullptr, nullptr};
  const struct {
    const char* why;
    QStringList args;
    const char* fault;  // set after the poll
    TSwitchOutcome outcome;
    const char* p1;
  } cases[] = {
      {"a program list", {}, nullptr, TSwitchOutcome::Switched, "1"},
      {"already on", {"--set", "P1=1"}, nullptr, TSwitchOutcome::InState, "1"},
      {"a menu without the program item", {"--set", "MENU=0"}, nullptr, TSwitchOutcome::NoProgramList, "0"},
      {"the program item beyond 17 presses", {"--set", "MENU=20"}, nullptr, TSwitchOutcome::NoProgramList, "0"},
      {"keys unanswered", {}, "silent:K", TSwitchOutcome::NoReply, "0"},
      {"screens unanswered", {}, "silent:S", TSwitchOutcome::NoReply, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    data.reset();
    sim.reset();
    QFile::remove(QDir(folder.Path()).filePath("com5"));
    ASSERT_NO_FATAL_FAILURE(Start(QStringList{"--no-pace"} + c.args));
    ASSERT_NO_FATAL_FAILURE(ConnectKnown());
    ASSERT_TRUE(data->PollAll());
    if (c.fault) {
      ASSERT_NO_FATAL_FAILURE(Fault(c.fault));
    }
    EXPECT_EQ(int(data->TrySwitchProgram(0, '1')), int(c.outcome));
    EXPECT_EQ(Get("P1"), c.p1);
  }
}

TEST_F(ControllerLink, ADeviceThatVanishesIsReportedOnTheNextConnect) {
  TRunningClock clock(Clock().Now(), kFastFactor);  // the screen and programs time out too
  ScopedServices fast{&clock, nullptr, nullptr};
  ASSERT_NO_FATAL_FAILURE(Start({"--no-pace", "--set", "T5=21.6"}));
  ASSERT_NO_FATAL_FAILURE(ConnectKnown());
  Fault("vanish:t");
  EXPECT_FALSE(data->PollAll());
  EXPECT_TRUE(Value(data->Temperatures, 5).isEmpty());
  EXPECT_EQ(sim->Wait(5000), 3);
  data->Disconnect();
  EXPECT_TRUE(messages.Timed.empty());

  EXPECT_FALSE(data->Connect());
  EXPECT_TRUE(data->PortName.isEmpty());
  EXPECT_EQ(data->Port, nullptr);
  ASSERT_EQ(messages.Timed.size(), 1u);
  // The words the operator knows, then the device and the system's reason.
  EXPECT_EQ(messages.Timed[0].Text, QString("Comm-port com5 isnt available\r\n") +
                                        QFile::decodeName(ports->DevicePath("com5")) + ": " + SystemErrorText(ENOENT));
  EXPECT_TRUE(QFile::decodeName(ports->DevicePath("com5")).endsWith("/com5"));
  EXPECT_EQ(messages.Timed[0].Seconds, 5);
  EXPECT_FALSE(data->PollAll());
}

// The clock is local time: it goes back an hour when daylight saving time ends. A
// reply wait or a key press that sees that happen still ends after its own second.
// The test pump moves the clock by each wait instead of waiting.
TEST_F(ControllerLink, AClockSetBackDoesNotStretchAWait) {
  ASSERT_NO_FATAL_FAILURE(Start({"--no-pace", "--fault", "silent"}));
  ASSERT_NO_FATAL_FAILURE(ConnectKnown());
  TTestClock clock(45000.5);
  TTestPump pump(clock, -1);
  ScopedServices simulated{&clock, &pump, nullptr};
  pump.onPass = [&](int pass) {
    if (pass == 3) clock.Set(clock.Now() - kOneHour);
  };
  EXPECT_FALSE(data->Temperatures.Poll(*data->Port, kOneSecond));
  EXPECT_LT(pump.bounds.size(), 60u);  // a second in 20 ms blocks, not an hour

  pump.bounds.clear();
  EXPECT_FALSE(data->PressKey(TRawData::kKeyMenu));
  EXPECT_LT(pump.bounds.size(), 60u);
}

TEST_F(ControllerLink, ADisabledControllerIsNeitherSearchedNorAsked) {
  ASSERT_NO_FATAL_FAILURE(Start({"--no-pace"}));
  SetControllerEnabled(false);
  EXPECT_FALSE(data->Connect());
  EXPECT_EQ(data->Port, nullptr);
  data->PortName = "com5";
  EXPECT_TRUE(data->Connect());  // a known name stays known, but nothing is opened
  EXPECT_EQ(data->Port, nullptr);
  EXPECT_FALSE(data->PollAll());
  EXPECT_FALSE(data->SwitchProgram(0, '1'));
  const QMap<QString, int> stats = Stats();
  EXPECT_EQ(stats.value("bytes_in", -1), 0);
  EXPECT_EQ(stats.value("keys", -1), 0);
}

// A controller that stays silent costs each request its own timeout: one second for
// "v", "t" and "S", ten for "L", and nothing for "z" and "s", which are not asked after
// the refused temperatures. The test pump moves the clock by each wait instead of
// waiting, so the sums are exact.
TEST_F(ControllerLink, ASilentControllerCostsEachRequestItsTimeout) {
  ASSERT_NO_FATAL_FAILURE(Start({"--no-pace", "--fault", "silent"}));
  ASSERT_NO_FATAL_FAILURE(ConnectKnown());
  const struct {
    const char* version;  // V1 as the search left it
    double seconds;       // what the sequence lasts
    int requests;
  } cases[] = {{"", 12, 3}, {"\xD0\x92\xD0\xB5\xD1\x80\xD1\x81\xD0\xB8\xD1\x8F 1.95", 13, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    data->Version[0]->Value = QString::fromUtf8(c.version);
    const int before = Requests();
    TTestClock clock(45000.5);
    TTestPump pump(clock, -1);
    {
      ScopedServices simulated{&clock, &pump, nullptr};
      EXPECT_FALSE(data->PollAll());
    }
    EXPECT_NEAR((clock.Now() - 45000.5) * 86400.0, c.seconds, 0.05);
    EXPECT_EQ(data->LastDataTime, 0);
    // The port's worker writes on its own time: let the last request reach the device.
    for (int tries = 0; tries < 100 && Requests() - before < c.requests; ++tries)
      QThread::msleep(20);
    EXPECT_EQ(Requests() - before, c.requests);
  }
  for (int i = 0; i < 32; ++i) EXPECT_TRUE(Value(data->Temperatures, i + 1).isEmpty());
}

// Every cycle of the program connects and disconnects: a port worker or a descriptor
// left behind by either would pile up over months of unattended running.
TEST_F(ControllerLink, AThousandConnectsAndDisconnectsLeaveNoThreadOrDescriptor) {
  ASSERT_NO_FATAL_FAILURE(Start({"--no-pace", "--set", "T1=20.5"}));
  data->PortName = "com5";
  const int fds = CountEntries("/proc/self/fd");
  const int threads = CountEntries("/proc/self/task");
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(data->Connect()) << i;
    ASSERT_NE(data->Port, nullptr) << i;
    if (i % 100 == 0) {
      ASSERT_TRUE(data->PollAll()) << i;
    }
    data->Disconnect();
    ASSERT_EQ(data->Port, nullptr) << i;
  }
  EXPECT_EQ(CountEntries("/proc/self/fd"), fds);
  EXPECT_EQ(CountEntries("/proc/self/task"), threads);
  EXPECT_EQ(Value(data->Temperatures, 1), "20.5");
  EXPECT_TRUE(messages.Timed.empty());
}

}  // namespace
