#pragma once

#include <QString>
#include <QtGlobal>

class TDataLines;

// The loader reads the file in pieces of this many bytes; a line may span pieces.
inline constexpr qint64 kHistoryReadChunk = qint64(1) << 20;
// A file longer than this is read from the end back to where the held lines start
// (see LoadHistory); a shorter one is read from its start.
inline constexpr qint64 kHistorySeekAbove = 4 * kHistoryReadChunk;
// A line longer than this is no history line: it is skipped like a line without "t=",
// and holding it never takes more memory than this.
inline constexpr qint64 kLongestHistoryLine = qint64(4) << 20;

// Reads the history file `fileName` and adds its lines, oldest first, at the end of
// `lines`. A line is taken when it holds the two characters "t=" anywhere; any other
// line is skipped. Line breaks are CR LF, CR or LF. A file that starts with a UTF-16
// byte-order mark is decoded to code page 1251 as ReadTextFile does; a UTF-8 mark is
// skipped, and every other file is taken byte for byte (an UTF-8 text, declared or
// not, gives the same readings either way: every byte of a history line's fields is
// ASCII). A missing or unreadable file adds nothing; a read that fails part-way keeps
// the lines read before it.
//
// Only the lines the history holds are read (TDataLines: the newest back to the last
// line older than its held span, and at most its most lines): a file longer than
// kHistorySeekAbove is read backwards from its end, looking at the times only, until
// that line is found, and then read forwards from the start of it. A shorter file is
// read from its start and the lines before that line are dropped as it goes. Either
// way the same lines are held, and memory stays within what they take.
//
// Called on the main thread: pending events are processed (Pump().ProcessEvents(0))
// at every 24th line read, counting from the first and counting skipped lines too,
// so the window stays alive while a long history loads.
//
// Only a regular file (or a link to one) is read: a pipe of that name would block
// start-up and a device would never end. Anything else adds nothing and `problem`
// says what it is.
//
// Returns the number of the file's lines now held.
int LoadHistory(TDataLines& lines, const QString& fileName, QString* problem = nullptr);
