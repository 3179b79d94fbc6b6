#include "core/controller/raw_data.h"

#include <algorithm>

#include "core/controller/controller_enabled.h"
#include "core/controller/decoders.h"
#include "core/support/wait_span.h"
#include "core/support/assertion.h"
#include "core/support/codepage.h"
#include "core/support/runtime.h"
#include "core/support/text_forms.h"

namespace {

const QString kNoData = QStringLiteral("NoData");
const QString kTemperatureSuffix = QStringLiteral("гр");

QString Bit(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

}  // namespace

TRawData::TRawData(IPortSystem& ports)
    : Version('V', [this](const QByteArray& r) { return DecodeVersion(r); }, 1, QString(),
              QLatin1Char('V')),
      Screen('S', [this](const QByteArray& r) { return DecodeScreen(r); }, 2, QString(),
             QLatin1Char('S')),
      Outputs('z', [this](const QByteArray& r) { return DecodeOutputs(r); }, kOutputCount,
              QString(), QLatin1Char('O')),
      Flags('v', [this](const QByteArray& r) { return DecodeFlags(r); }, kSensorCount,
            QString(), QLatin1Char('v')),
      Programs('L', [this](const QByteArray& r) { return DecodePrograms(r); }, kProgramCount,
               QString(), QLatin1Char('P')),
      Analogs('s', [this](const QByteArray& r) { return DecodeAnalogs(r); }, kAnalogCount,
              QString(), QLatin1Char('A')),
      Temperatures('t', [this](const QByteArray& r) { return DecodeTemperatures(r); },
                   kSensorCount, kTemperatureSuffix, QLatin1Char('T')),
      ports_(ports) {
  Screen.ReplyLength = kScreenReplyLength;
  Outputs.ReplyLength = kOutputsReplyLength;
  Flags.ReplyLength = kFlagsReplyLength;
  Programs.ReplyLength = kProgramsReplyLength;
  Analogs.ReplyLength = kAnalogsReplyLength;
  Temperatures.ReplyLength = kTemperaturesReplyLength;
}

TRawData::~TRawData() {
  // The port first: its worker must be stopped before anything else goes.
  Disconnect();
}

bool TRawData::DecodeVersion(const QByteArray& reply) {
  const auto version = DecodeVersionReply(reply);
  if (!version) return false;
  Version[0]->Value = *version;
  return true;
}

bool TRawData::DecodeScreen(const QByteArray& reply) {
  const auto lines = DecodeScreenReply(reply);
  if (!lines) return false;
  Screen[0]->Value = (*lines)[0];
  Screen[1]->Value = (*lines)[1];
  return true;
}

bool TRawData::DecodeOutputs(const QByteArray& reply) {
  const auto outputs = DecodeOutputsReply(reply);
  if (!outputs) return false;
  for (int i = 0; i < kOutputCount; ++i) Outputs[i]->Value = Bit((*outputs)[size_t(i)]);
  return true;
}

bool TRawData::DecodeFlags(const QByteArray& reply) {
  const auto present = DecodeFlagsReply(reply);
  if (!present) return false;
  for (int i = 0; i < kSensorCount; ++i) Flags[i]->Value = Bit((*present)[size_t(i)]);
  return true;
}

bool TRawData::DecodePrograms(const QByteArray& reply) {
  const auto states = DecodeProgramsReply(reply);
  if (!states) return false;
  for (int i = 0; i < kProgramCount; ++i)
    Programs[i]->Value = QString::number((*states)[size_t(i)]);
  return true;
}

bool TRawData::DecodeAnalogs(const QByteArray& reply) {
  const auto raw = DecodeAnalogsReply(reply);
  if (!raw) return false;
  for (int i = 0; i < kAnalogCount; ++i) {
    TPoint& point = *Analogs[i];
    const auto value = ScaleAnalog((*raw)[size_t(i)], point.RangeMin, point.RangeMax);
    if (!value) {
      point.Value = QStringLiteral("0");
      continue;
    }
    point.Value = FloatToOneDecimal(0, *value);
    point.Accumulate(*value);
  }
  return true;
}

bool TRawData::DecodeTemperatures(const QByteArray& reply) {
  const auto raw = DecodeTemperaturesReply(reply);
  if (!raw) return false;
  for (int i = 0; i < kSensorCount; ++i) {
    TPoint& point = *Temperatures[i];
    const qint16 reading = (*raw)[size_t(i)];
    if (!IsTemperatureReading(reading, Flags[i]->Value == QLatin1String("1"))) {
      point.Value = kNoData;
      continue;
    }
    point.Value = TemperatureText(reading);
    point.Accumulate(TemperatureDegrees(reading));
  }
  return true;
}

bool TRawData::Connect() {
  if (!ControllerEnabled()) return !PortName.isEmpty();
  if (PortName.isEmpty()) {
    QString found;
    QByteArray answer;
    if (ScanPorts(ports_, found, QByteArray("V"), kBaudRate, kByteSize, kStopBits, kParity,
                  Version.Decoder, kReplyTimeout, answer) &&
        !answer.isEmpty())
      PortName = found;
  }
  if (!PortName.isEmpty() && !Port) {
    Port = OpenPort(ports_, PortName, kBaudRate, kByteSize, kStopBits, kParity);
    if (!Port || Port->IsInvalid()) {
      Port.reset();
      PortName.clear();
    }
  }
  return !PortName.isEmpty();
}

bool TRawData::PollTable(TPoints& table, TDateTime timeout) {
  if (!Port || !ControllerEnabled() || Stopping()) return false;
  return table.Poll(*Port, timeout, TPoints::kQuietMs, StopRequested);
}

bool TRawData::PollAll() {
  if (!Port || !ControllerEnabled()) return false;
  if (Version[0]->Value.contains(QLatin1String("1.95"))) {
    PollTable(Flags, kReplyTimeout);
  } else {
    for (int i = 0; i < Flags.Count(); ++i) Flags[i]->Value = QStringLiteral("1");
  }
  const bool complete = PollTable(Temperatures, kReplyTimeout) &&
                        PollTable(Outputs, kReplyTimeout) && PollTable(Analogs, kReplyTimeout);
  if (complete) LastDataTime = Clock().Now();
  PollTable(Screen, kReplyTimeout);
  if (PollTable(Programs, kProgramsTimeout)) ProgramsTime = Clock().Now();
  return complete;
}

bool TRawData::PollPrograms() {
  if (!PollTable(Programs, kProgramsTimeout)) return false;
  ProgramsTime = Clock().Now();
  return true;
}

void TRawData::Disconnect() {
  if (Port) Port->Close();
  Port.reset();
}

bool TRawData::PressKey(quint8 code) {
  if (!Port || !ControllerEnabled()) return false;
  Port->Send(QByteArray("K"));
  TWaitSpan span;
  bool sent = false;
  for (;;) {
    const TDateTime passed = span.Passed();
    if (passed >= kKeyPressSpan) break;
    const int waitMs = int((kKeyPressSpan - passed) * 86400000.0) + 1;
    Pump().ProcessEvents(std::min(waitMs, 20));
    // Only a piece that is the handshake alone counts; a piece holding anything else
    // besides it (late bytes of an earlier reply) does not.
    if (Port->TakeReceived() == QByteArray("K")) {
      Port->Send(QByteArray(1, char(code)));
      sent = true;
    }
  }
  return sent;
}

bool TRawData::PollScreen() { return PollTable(Screen, kReplyTimeout); }

bool TRawData::SwitchProgram(int position, char state, QString* note) {
  const TSwitchOutcome outcome = TrySwitchProgram(position, state, note);
  return outcome == TSwitchOutcome::InState || outcome == TSwitchOutcome::Switched;
}

TSwitchOutcome TRawData::TrySwitchProgram(int position, char state, QString* note) {
  Require(position >= 0 && position < kProgramCount, kUnitConst);
  const QString tableState = Programs[position]->Value;
  if (tableState == QString(QLatin1Char(state))) return TSwitchOutcome::InState;
  if (!Connect()) return TSwitchOutcome::NoController;
  const auto say = [note](const QString& why) {
    if (note) *note = why;
  };
  // Whether every key and screen poll on the way to the list was answered: only then
  // does a walk that found no list tell that the controller has none.
  bool answered = true;
  const auto pressAndLook = [&](quint8 key) {
    if (!PressKey(key)) answered = false;
    else if (!PollScreen()) answered = false;
  };

  // Find the program menu: Menu until line 2 shows it, at most 17 presses.
  const QString menuText = FromCp1251(ProgramMenuText());
  const auto onProgramMenu = [&] { return Screen[1]->Value.contains(menuText); };
  int presses = 0;
  do {
    ++presses;
    pressAndLook(kKeyMenu);
  } while (!onProgramMenu() && presses < kMenuSearchPresses && !Stopping());
  // Into the list: line 1 then begins with "No".
  if (onProgramMenu() && !Stopping()) {
    if (PressKey(kKeyDown)) pressAndLook(kKeyEnter);
    else answered = false;
  }
  bool result = !Stopping() && Screen[0]->Value.startsWith(QLatin1String("No"));
  TSwitchOutcome outcome = TSwitchOutcome::Switched;
  if (!result) outcome = answered ? TSwitchOutcome::NoProgramList : TSwitchOutcome::NoReply;
  if (result) {
    // Down to the program; every press is made even when one fails.
    for (int k = 0; k < position && !Stopping(); ++k)
      if (!PressKey(kKeyDown)) result = false;
    result = result && !Stopping() && PollScreen() &&
             Screen[1]->Value.startsWith(ProgramNumberText(position + 1));
    // Enter then Right switches the selected program to its other state, so they are
    // pressed only when the display confirms the state the decision was made from.
    if (result) {
      const QString shown = ProgramStateShown(Screen[1]->Value);
      if (shown != tableState) {
        result = false;
        say(QStringLiteral("P%1 not switched: the display shows %2, the program table %3")
                .arg(position + 1)
                .arg(shown.isEmpty() ? QStringLiteral("no state") : shown, tableState));
      }
    }
    if (result && Stopping()) result = false;
    if (!result) outcome = TSwitchOutcome::NotSwitched;
    if (result && PressKey(kKeyEnter)) PressKey(kKeyRight);
  }
  if (!result && Stopping()) {
    outcome = TSwitchOutcome::Stopped;
    say(QStringLiteral("P%1 not switched: closing").arg(position + 1));
  }
  // Out of the menus.
  if (PressKey(kKeyMenu) && PressKey(kKeyMenu)) PressKey(kKeyMenu);
  return outcome;
}
