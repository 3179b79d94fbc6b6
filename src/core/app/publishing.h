#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <array>
#include <functional>
#include <memory>

#include "core/commands/command_file.h"
#include "core/commands/remote_control.h"
#include "core/ftp/ftp_link.h"
#include "core/support/datetime.h"

// Keeps the web server in step with the working folder: the FTP timer queues an
// upload of each published file (the four pictures, the photo, the page, the phone
// page, the status file) whose modification time changed since its last successful transfer, and a download of
// the command file (at most kMaxCommandFileBytes) with every upload of the page and,
// with a CommandInterval, at least that often besides. A
// replaced picture or photo stays on the server under its hourly archive name. Every
// result comes back to OnFtpResult, which traces it and slows publishing down after
// failures; the link's notes are traced once each. Main thread only; the clock is
// Clock().
class TPublishing {
 public:
  struct TFiles {
    QString YearPicture, MonthPicture, WeekPicture, DayPicture, PhotoFile, PageFile, CommandFile;
    // Published after the page, without archive copies; empty: none.
    QString StatusFile = QString();
    QString PhoneFile = QString();
  };
  // What publishing shows and asks through the window (or a run without one).
  struct THooks {
    std::function<void(const QString& text)> AddTrace;
    // The status bar's second panel: the latest queued transfer or the waiting tasks.
    std::function<void(const QString& text)> ShowTransfer;
    // A text input box: the edited text, or `text` itself when cancelled.
    std::function<QString(const QString& caption, const QString& prompt, const QString& text)> InputBox;
    // Stops and starts the control cycle timer around the remote-control dialogs.
    std::function<void(bool on)> SetMainTimer;
    // Asked at every tick while a refused login holds publishing: true when other
    // credentials have come (from the settings store) and the link now uses them.
    std::function<bool()> TakeNewCredentials;
  };

  // The longest wait after failures before automatic publishing tries again.
  static constexpr TDateTime kMaxRetryDelay = kOneHour;
  // The wait after a refused login (530): the same credentials would be refused
  // again, and a server may lock the account out after a few refusals.
  static constexpr TDateTime kLoginRefusedWait = kOneHour;
  // The largest command file taken from the server (bytes): a larger one is not
  // downloaded, and the local one stays as it was. The cycle applies no larger one.
  static constexpr int kMaxCommandFileBytes = int(TCommandFile::kMaxBytes);

  // ftp may be null (no worker: nothing is transferred); an empty host queues nothing.
  // The link's notice handler is set here; the link must not outlive this object
  // with it. remote: the owner of the command file, which must outlive this object;
  // null: one of its own, without a key.
  TPublishing(IFtpLink* ftp, const QString& host, const TFiles& files, THooks hooks,
              TRemoteControl* remote = nullptr);
  ~TPublishing();

  // With a host: the second panel shows the command and file, the trace gets ".",
  // and the task is queued.
  void QueueTransfer(const QString& command, const QString& file, const QString& argument);
  // With a host and an existing local file: "put" with the file's archive name (the
  // pictures and the photo; none for any other file). The modification time the file
  // has now is the one a success records for it.
  void QueueUpload(const QString& file);
  // With a host: "get" of the file, as large as it is (the operator's Get).
  void QueueDownload(const QString& file);
  // The worker's result handler: traced as command, file and result (see SayResult:
  // one line for a row of failures with the same result); a failure lengthens the
  // retry delay (doubled plus a second, at most kMaxRetryDelay), a success resets it
  // and records the published file's modification time.
  // The download of the command file that goes with the page is the exception: the
  // server without one (550) is the usual case, traced as "get tmp.txt: no command
  // file on the server"; one too large is said once (until the download ends
  // otherwise). Either shows that the server works, so neither is a failure, nor a
  // success that would end a wait after failed uploads.
  // A refused login (IsLoginRefused) also holds automatic publishing (see Tick) and
  // says once, until a login works or the operator acts, what to do about it.
  void OnFtpResult(const QString& command, const QString& file, const QString& argument,
                   const QString& result);
  // The FTP timer's publishing, after the worker's tick: when more than the retry
  // delay has passed since the last success or failure (whichever came later), the
  // changed files are queued; otherwise the second panel shows the waiting tasks
  // ("ftp tasks: 3"), or nothing. After the same wait the command file is fetched
  // also when the page is not due, once CommandInterval has passed since its last
  // fetch was queued: a command on the server is taken within CommandInterval plus a
  // tick, and a failing server is asked no more often than the retry delay allows.
  // After a refused login nothing is queued until kLoginRefusedWait has passed since
  // the last refusal, new credentials have come (TakeNewCredentials), or the operator
  // pressed Put or Get.
  void Tick();

  // The Put and Get buttons (the file name field's text). Either ends the wait after
  // a refused login: the operator asks for a try now.
  void PutClick(const QString& file);
  void GetClick(const QString& file);
  // The menu item "Remote control": the command is asked for and confirmed ("Y"),
  // written to the command file and uploaded. The control cycle timer is stopped
  // meanwhile and started again in every case.
  void RemoteControl();
  // The command `pairs` handed to the remote control (written old-whole or new-whole,
  // signed with its key) and its upload queued: what the remote control does once
  // confirmed. False, and traced, when it could not be written.
  bool SendCommand(const QString& pairs);
  // Queues the upload of the command file when the remote control has one waiting
  // and nothing stands in its way (see TRemoteControl::TakeUpload).
  void PushCommandFile();
  TRemoteControl& Remote() { return *remote_; }

  // "photo.jpg" stamped 2024-05-01 09:41 -> "photo_2024-05-01_09h.jpg".
  static QString ArchiveName(const QString& file, TDateTime stamp);
  // The modification time recorded at the file's last successful transfer; 0: never.
  TDateTime PublishedTime(const QString& file) const;

  TDateTime LastSuccessTime = 0;
  // The retry delay is counted from here: from the last success, the wait after a
  // long outage would be over for good once the outage is longer than the delay.
  TDateTime LastFailureTime = 0;
  TDateTime RetryDelay = 0;
  // The server refused the login; automatic publishing waits (see Tick). The last
  // refusal's time.
  bool LoginRefused = false;
  TDateTime LoginRefusedTime = 0;
  QString LastRemoteCommand;
  // The longest span between two fetches of the command file (days); 0: it is
  // fetched with the page only.
  TDateTime CommandInterval = 0;

  // The message of a refused login: the server, its reply, the wait and the two
  // commands that mend the stored credentials.
  static QString LoginRefusedText(const QString& host, const QString& reply);

 private:
  // Index of a published file in published_, -1 for any other file.
  int PublishedIndex(const QString& file) const;
  bool HasArchive(const QString& file) const;
  // The download of the command file that goes with the page (not the operator's).
  bool IsCommandFileDownload(const QString& command, const QString& file, const QString& argument) const;
  // That download's result when the file did not come (missing, too large): traced
  // here, true. False for any other result, which goes on as any transfer's.
  bool CommandFileNotTaken(const QString& file, const QString& result);
  // Queues the download of the command file that goes with the page, and notes when.
  void QueueCommandFetch(TDateTime now);
  // Automatic publishing goes on at the next tick, and a new refusal is said again.
  void EndRefusalWait();
  // Traces a task ("put day.gif") and its result, at once. A failure with tasks still
  // waiting in the queue names how many ("put day.gif 530 Login incorrect. (7 more
  // files waiting)"), and as many failures after it with the same result say nothing
  // more: an outage is one line a pass, not one a file. A success or another result
  // ends the row; a task queued after the line was said is not one it named.
  void SayResult(const QString& task, const QString& result);
  void Trace(const QString& text) const {
    if (hooks_.AddTrace) hooks_.AddTrace(text);
  }

  // Whether transfers can be queued at all.
  bool Transfers() const { return ftp_ && !host_.isEmpty(); }

  IFtpLink* ftp_;
  QString host_;
  std::unique_ptr<TRemoteControl> ownRemote_;
  TRemoteControl* remote_;
  TFiles files_;
  THooks hooks_;
  std::array<TDateTime, 8> published_{};
  // Uploads queued and not yet finished: "file\nargument" -> the file's modification
  // time when the upload was first queued.
  QMap<QString, TDateTime> queuedStamps_;
  // When the last download of the command file was queued; 0: none yet.
  TDateTime commandFetchTime_ = 0;
  bool tooLargeSaid_ = false;
  // The refused-login message was said; said again after a login that worked, new
  // credentials, or Put or Get.
  bool refusalSaid_ = false;
  QSet<QString> notesSaid_;
  // The result of the row of failures said last (see SayResult) and how many of the
  // tasks its line named have not reported yet; empty and 0: no row.
  QString rowResult_;
  int rowLeft_ = 0;
};
