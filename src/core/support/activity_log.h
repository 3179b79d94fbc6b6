#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>

// A log that gathers text in memory and appends it to its file once a second from a
// timer, so that whoever adds text never waits for the disk. The file is named at
// construction: base + the date + "(0).log", the number in every parenthesised part
// raised until no such file exists (debug2024-05-01(2).log). The file is created at
// the first flush that has text; a run that adds nothing leaves no file.
class TLogFile : public QObject {
  Q_OBJECT

 public:
  // An empty base name means the executable's base name. Lives on the thread that
  // creates it (the timer ticks in its event loop).
  explicit TLogFile(const QString& baseName, QObject* parent = nullptr);
  // Writes what is still pending, then stops.
  ~TLogFile() override;

  // Queues text for the next flush. Safe from any thread.
  void Add(const QByteArray& text);
  // Appends the pending text to the file. A failed append keeps the text for the next
  // flush (at most kMaxPending bytes are kept; the oldest go first).
  void Flush();

  QString FileName() const { return fileName_; }
  QByteArray Pending() const;

  static constexpr qsizetype kMaxPending = 4 * 1024 * 1024;

  // The name the log of `baseName` would get today (the name rule above).
  static QString ChooseFileName(const QString& baseName);

 private:
  mutable QMutex lock_;
  QTimer flushTimer_;
  bool busy_ = false;
  QString fileName_;
  QByteArray pending_;
};

// The program-wide log, base name "debug". Made on first use on the main thread
// (a QCoreApplication must exist) and destroyed with the application object.
TLogFile& ProgramLog();
