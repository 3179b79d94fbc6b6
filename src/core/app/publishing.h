#pragma once

#include <QMap>
#include <QString>
#include <array>
#include <functional>

#include "core/app/ftp_link.h"
#include "core/support/datetime.h"

// Keeps the web server in step with the working folder: the FTP timer queues an
// upload of each published file (the four pictures, the photo, the page) whose
// modification time changed since its last successful transfer, and a download of
// the command file with every upload of the page. A replaced picture or photo stays
// on the server under its hourly archive name. Every result comes back to
// OnFtpResult, which traces it and slows publishing down after failures. Main thread
// only; the clock is Clock().
class TPublishing {
 public:
  struct TFiles {
    QString YearPicture, MonthPicture, WeekPicture, DayPicture, PhotoFile, PageFile, CommandFile;
  };
  // What publishing shows and asks through the window (or a run without one).
  struct THooks {
    std::function<void(const QString& text)> AddTrace;
    // The status bar's second panel: the latest queued transfer or the waiting tasks.
    std::function<void(const QString& text)> ShowTransfer;
    // A text input box: the edited text, or `text` itself when cancelled.
    std::function<QString(const QString& caption, const QString& prompt, const QString& text)> InputBox;
    // The signed command file of the remote control's pairs; empty function: the
    // file holds the pairs as typed.
    std::function<QByteArray(const QString& pairs)> SignCommand;
    // Stops and starts the control cycle timer around the remote-control dialogs.
    std::function<void(bool on)> SetMainTimer;
  };

  // The longest wait after failures before automatic publishing tries again.
  static constexpr TDateTime kMaxRetryDelay = kOneHour;

  // ftp may be null (no worker: nothing is transferred); an empty host queues nothing.
  TPublishing(IFtpLink* ftp, const QString& host, const TFiles& files, THooks hooks);

  // With a host: the second panel shows the command and file, the trace gets ".",
  // and the task is queued.
  void QueueTransfer(const QString& command, const QString& file, const QString& argument);
  // With a host and an existing local file: "put" with the file's archive name (the
  // pictures and the photo; none for any other file). The modification time the file
  // has now is the one a success records for it.
  void QueueUpload(const QString& file);
  // With a host: "get" of the file.
  void QueueDownload(const QString& file);
  // The worker's result handler: traced as command, file and result; a failure
  // lengthens the retry delay (doubled plus a second, at most kMaxRetryDelay), a
  // success resets it and records the published file's modification time.
  void OnFtpResult(const QString& command, const QString& file, const QString& argument,
                   const QString& result);
  // The FTP timer's publishing, after the worker's tick: when more than the retry
  // delay has passed since the last success, the changed files are queued; otherwise
  // the second panel shows the waiting tasks ("ftp tasks: 3"), or nothing.
  void Tick();

  // The Put and Get buttons (the file name field's text).
  void PutClick(const QString& file) { QueueUpload(file); }
  void GetClick(const QString& file) { QueueDownload(file); }
  // The menu item "Remote control": the command is asked for and confirmed ("Y"),
  // written to the command file and uploaded. The control cycle timer is stopped
  // meanwhile and started again in every case.
  void RemoteControl();

  // "photo.jpg" stamped 2024-05-01 09:41 -> "photo_2024-05-01_09h.jpg".
  static QString ArchiveName(const QString& file, TDateTime stamp);
  // The modification time recorded at the file's last successful transfer; 0: never.
  TDateTime PublishedTime(const QString& file) const;

  TDateTime LastSuccessTime = 0;
  TDateTime RetryDelay = 0;
  QString LastRemoteCommand;

 private:
  // Index of a published file in published_, -1 for any other file.
  int PublishedIndex(const QString& file) const;
  bool HasArchive(const QString& file) const;

  IFtpLink* ftp_;
  QString host_;
  TFiles files_;
  THooks hooks_;
  std::array<TDateTime, 6> published_{};
  // Uploads queued and not yet finished: "file\nargument" -> the file's modification
  // time when the upload was first queued.
  QMap<QString, TDateTime> queuedStamps_;
};
