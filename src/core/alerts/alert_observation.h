#pragma once

#include <QString>
#include <array>

#include "core/support/datetime.h"

class TRawData;

// One channel as this cycle saw it.
struct TAlertReading {
  enum class TState {
    Unknown,  // not read in this cycle (no complete poll): says nothing either way
    NoValue,  // read, but without a valid value (NoData, an empty or unreadable one)
    Value,    // read, with the number in Number
  };
  TState State = TState::Unknown;
  double Number = 0;
  // The value as the controller gave it ("21.6"), for the messages.
  QString Text;
};

// What the rules look at in one control cycle.
struct TAlertObservation {
  std::array<TAlertReading, 32> Temperatures;
  std::array<TAlertReading, 2> Analogs;
  std::array<TAlertReading, 12> Outputs;
  std::array<TAlertReading, 32> Programs;
  // Whether this cycle's poll was complete, and when the last complete poll ended
  // (0: none since the start).
  bool PollComplete = false;
  TDateTime LastPoll = 0;
  // When an upload last succeeded (0: none since the start).
  TDateTime LastUpload = 0;
  // Megabytes free on the working folder's file system; below 0 when unknown.
  double FreeDiskMb = -1;
};

// The readings of the data set after a poll that began at `tickStart`: temperatures,
// analog inputs and outputs count when the poll was complete (LastDataTime at or after
// tickStart), programs when their table was read in the cycle (ProgramsTime); older
// values stay in the tables after a failed poll and are not this cycle's. Fills the
// channels, PollComplete and LastPoll; LastUpload and FreeDiskMb are the caller's.
void ObserveRawData(const TRawData& data, TDateTime tickStart, TAlertObservation& observation);

// Megabytes available to this program on the file system of `folder`; -1 when it
// cannot be told.
double FreeDiskMb(const QString& folder);
