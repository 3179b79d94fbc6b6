#pragma once

#include <QByteArray>
#include <QString>

#include "core/support/datetime.h"

class TRawData;

// One history line from the channel tables, for the poll that ended at `time`:
//   <list t="yyyy-mm-dd_hh:nn" T1="21.5" ... A1="..." O3="1" P1="1" />
// The attributes are those of every temperature, analog input, output and program
// whose value is not "NoData", "0" or "0.0", in that order; a temperature or analog
// input that collected samples then carries its interval average (one decimal, a
// point) in place of its latest value, or appended after the programs when its latest
// value had no attribute. A channel whose latest value is "NoData" gets no average.
// The sample accumulators of every temperature and analog input are cleared, whether
// or not an average was written. ASCII only.
QByteArray ComposeHistoryLine(TRawData& data, TDateTime time);

// Composes the line, adds it to data.Lines (the plots see it at once) and appends it
// with CR LF to the history file, creating the file when missing. False when the file
// could not be written (`why` then says why); the line stays in memory only and the
// file keeps its old length. A file whose last line has no line break (cut short, or
// edited by hand) gets one first, so that line is not lost to the new one.
bool AppendHistoryLine(TRawData& data, TDateTime time, const QString& logFileName,
                       QString* why = nullptr);
