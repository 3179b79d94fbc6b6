#pragma once

#include <QString>
#include <QtGlobal>

class TDataLines;

// The loader reads the file in pieces of this many bytes; a line may span pieces.
inline constexpr qint64 kHistoryReadChunk = qint64(1) << 20;

// Reads the history file `fileName` and adds its lines, oldest first, at the end of
// `lines`. A line is taken when it holds the two characters "t=" anywhere; any other
// line is skipped. Line breaks are CR LF, CR or LF. The file's encoding is recognised
// as ReadTextFile does (byte-order mark, XML or HTML declaration); a file without one
// is code page 1251. A missing or unreadable file adds nothing; a read that fails
// part-way keeps the lines read before it.
//
// Called on the main thread: pending events are processed (Pump().ProcessEvents(0))
// at every 24th line, counting from the first and counting skipped lines too, so the
// window stays alive while a long history loads.
//
// Only a regular file (or a link to one) is read: a pipe of that name would block
// start-up and a device would never end. Anything else adds nothing and `problem`
// says what it is.
//
// Returns the number of lines added.
int LoadHistory(TDataLines& lines, const QString& fileName, QString* problem = nullptr);
