#include "core/app/publishing.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <algorithm>

#include "core/ftp/ftp_task.h"
#include "core/support/file_writes.h"
#include "core/support/byte_helpers.h"
#include "core/support/runtime.h"
#include "core/support/text_files.h"
#include "core/support/text_forms.h"
#include "core/support/text_utils.h"

namespace {

const QString kPut = QStringLiteral("put");
const QString kGet = QStringLiteral("get");
const QString kOk = QStringLiteral("ok");

QString UploadKey(const QString& file, const QString& argument) { return file + QLatin1Char('\n') + argument; }

// Starts the control cycle timer again when the dialogs are over, also after an
// exception on the way.
class TMainTimerHeld {
 public:
  explicit TMainTimerHeld(const std::function<void(bool)>& set) : set_(set) {
    if (set_) set_(false);
  }
  ~TMainTimerHeld() {
    if (set_) set_(true);
  }

 private:
  const std::function<void(bool)>& set_;
};

}  // namespace

TPublishing::TPublishing(IFtpLink* ftp, const QString& host, const TFiles& files, THooks hooks,
                         TRemoteControl* remote)
    : ftp_(ftp), host_(host), remote_(remote), files_(files), hooks_(std::move(hooks)) {
  if (!remote_) {
    ownRemote_ = std::make_unique<TRemoteControl>(files_.CommandFile, nullptr, !host_.isEmpty(),
                                                  TRemoteControl::THooks{hooks_.AddTrace, {}});
    remote_ = ownRemote_.get();
  }
  if (ftp_) {
    ftp_->SetNoticeHandler([this](const QString& text) {
      if (notesSaid_.contains(text)) return;
      notesSaid_.insert(text);
      Trace(text);
    });
  }
}

TPublishing::~TPublishing() = default;

QString TPublishing::ArchiveName(const QString& file, TDateTime stamp) {
  const int slash = file.lastIndexOf(QLatin1Char('/'));
  int point = file.lastIndexOf(QLatin1Char('.'));
  if (point <= slash) point = int(file.size());
  return file.left(point) + ToQDateTime(stamp).toString(QStringLiteral("_yyyy-MM-dd_HH")) + QLatin1Char('h') +
         file.mid(point);
}

int TPublishing::PublishedIndex(const QString& file) const {
  const QString* names[] = {&files_.YearPicture, &files_.MonthPicture, &files_.WeekPicture, &files_.DayPicture,
                            &files_.PageFile,    &files_.PhotoFile,    &files_.StatusFile,  &files_.PhoneFile};
  static_assert(std::size(names) == std::tuple_size_v<decltype(published_)>);
  for (int i = 0; i < int(std::size(names)); ++i)
    if (!names[i]->isEmpty() && file == *names[i]) return i;
  return -1;
}

bool TPublishing::HasArchive(const QString& file) const {
  const int i = PublishedIndex(file);
  return i >= 0 && file != files_.PageFile && file != files_.StatusFile && file != files_.PhoneFile;
}

TDateTime TPublishing::PublishedTime(const QString& file) const {
  const int i = PublishedIndex(file);
  return i < 0 ? 0 : published_[size_t(i)];
}

void TPublishing::QueueTransfer(const QString& command, const QString& file, const QString& argument) {
  if (host_.isEmpty()) return;
  if (hooks_.ShowTransfer) hooks_.ShowTransfer(command + QLatin1Char(' ') + file);
  if (hooks_.AddTrace) hooks_.AddTrace(QStringLiteral("."));
  if (ftp_) ftp_->AddTask(command, file, argument);
}

void TPublishing::QueueUpload(const QString& file) {
  if (host_.isEmpty() || !QFileInfo(file).isFile()) return;
  const TDateTime stamp = FileStampOf(file);
  const QString argument = HasArchive(file) ? ArchiveName(file, stamp) : QString();
  // A file changed again while its upload waits or runs keeps the time it had when
  // the upload was queued: whether the newer content made it into the upload is not
  // known, so the next pass uploads it again rather than never.
  const QString key = UploadKey(file, argument);
  if (!queuedStamps_.contains(key)) queuedStamps_.insert(key, stamp);
  QueueTransfer(kPut, file, argument);
}

void TPublishing::QueueDownload(const QString& file) {
  if (host_.isEmpty()) return;
  QueueTransfer(kGet, file, QString());
}

bool TPublishing::IsCommandFileDownload(const QString& command, const QString& file, const QString& argument) const {
  return command == kGet && file == files_.CommandFile && argument == QString::number(kMaxCommandFileBytes);
}

bool TPublishing::CommandFileNotTaken(const QString& file, const QString& result) {
  const QString task = kGet + QLatin1Char(' ') + file;
  if (result == kOk) {
    tooLargeSaid_ = false;
    return false;
  }
  // 550: the server has no such file for us, which is what it has while nobody sent
  // a command.
  if (result.startsWith(QLatin1String("550"))) {
    tooLargeSaid_ = false;
    Trace(task + QStringLiteral(": no command file on the server"));
    return true;
  }
  if (result != FtpResult::TooLarge) return false;
  Trace(task + QLatin1Char(' ') + result);
  if (!tooLargeSaid_) {
    Trace(QStringLiteral("command file on the server too large: more than %1 bytes; %2 here stays as it was")
              .arg(kMaxCommandFileBytes)
              .arg(file));
  }
  tooLargeSaid_ = true;
  return true;
}

void TPublishing::OnFtpResult(const QString& command, const QString& file, const QString& argument,
                              const QString& result) {
  // The remote control hears of every transfer of the command file, the operator's
  // Put and Get too: a download may have put the server's copy over a local change.
  if (file == files_.CommandFile && command == kPut) remote_->Uploaded(result == kOk);
  if (file == files_.CommandFile && command == kGet) remote_->Downloaded(result == kOk);
  if (IsCommandFileDownload(command, file, argument) && CommandFileNotTaken(file, result)) {
    // A line of its own between: a failure after it is said again.
    rowResult_.clear();
    rowLeft_ = 0;
    return;
  }
  SayResult(command + QLatin1Char(' ') + file, result);
  TDateTime stamp = -1;
  if (command == kPut) {
    const auto queued = queuedStamps_.constFind(UploadKey(file, argument));
    if (queued != queuedStamps_.constEnd()) {
      stamp = *queued;
      queuedStamps_.erase(queued);
    }
  }
  if (result != kOk) {
    // Doubled plus a second: 1, 3, 7, 15 ... seconds; an hour at most, so that a
    // long outage of the server does not stop publishing for days after it.
    RetryDelay = std::min(RetryDelay * 2 + kOneSecond, kMaxRetryDelay);
    LastFailureTime = Clock().Now();
    if (IsLoginRefused(result)) {
      LoginRefused = true;
      LoginRefusedTime = LastFailureTime;
      if (!refusalSaid_) Trace(LoginRefusedText(host_, result));
      refusalSaid_ = true;
    }
    return;
  }
  LastSuccessTime = Clock().Now();
  RetryDelay = 0;
  LoginRefused = false;
  refusalSaid_ = false;
  const int i = PublishedIndex(file);
  if (i >= 0) published_[size_t(i)] = stamp >= 0 ? stamp : FileStampOf(file);
}

void TPublishing::SayResult(const QString& task, const QString& result) {
  if (result != kOk && result == rowResult_ && rowLeft_ > 0) {
    --rowLeft_;  // one of the files the row's line named
    return;
  }
  const int waiting = ftp_ ? ftp_->TaskCount() : 0;
  rowResult_.clear();
  rowLeft_ = 0;
  if (result == kOk || waiting == 0) {
    Trace(task + QLatin1Char(' ') + result);
    return;
  }
  rowResult_ = result;
  rowLeft_ = waiting;
  Trace(task + QLatin1Char(' ') + result.trimmed() +
        QStringLiteral(" (%1 more %2 waiting)")
            .arg(waiting)
            .arg(waiting == 1 ? QStringLiteral("file") : QStringLiteral("files")));
}

QString TPublishing::LoginRefusedText(const QString& host, const QString& reply) {
  QString said = reply.simplified();
  if (!said.endsWith(QLatin1Char('.'))) said += QLatin1Char('.');
  return QStringLiteral("ftp login refused by %1: %2 Automatic publishing waits an hour; enter the FTP user "
                        "name and password again with %3 --set-credentials, or remove the stored ones with %3 "
                        "--forget-credentials (Put or Get tries at once)")
      .arg(host, said, ExeBaseName());
}

void TPublishing::EndRefusalWait() {
  LoginRefused = false;
  refusalSaid_ = false;
  RetryDelay = 0;
}

void TPublishing::PutClick(const QString& file) {
  if (LoginRefused) EndRefusalWait();
  QueueUpload(file);
}

void TPublishing::GetClick(const QString& file) {
  if (LoginRefused) EndRefusalWait();
  QueueDownload(file);
}

void TPublishing::Tick() {
  const TDateTime now = Clock().Now();
  // A clock set back behind the last success or failure would hold publishing until
  // it caught up; the wait starts again from the clock's new position instead.
  if (LastSuccessTime == 0 || now < LastSuccessTime) LastSuccessTime = now;
  if (now < LastFailureTime) LastFailureTime = now;
  if (now < commandFetchTime_) commandFetchTime_ = now;
  if (now < LoginRefusedTime) LoginRefusedTime = now;
  if (LoginRefused && hooks_.TakeNewCredentials && hooks_.TakeNewCredentials()) {
    EndRefusalWait();
    Trace(QStringLiteral("ftp credentials changed: publishing goes on"));
  }
  const bool refusalWait = LoginRefused && now - LoginRefusedTime < kLoginRefusedWait;
  if (!refusalWait && now - std::max(LastSuccessTime, LastFailureTime) > RetryDelay) {
    const QString* order[] = {&files_.YearPicture, &files_.MonthPicture, &files_.WeekPicture, &files_.DayPicture,
                              &files_.PhotoFile,   &files_.PageFile,     &files_.PhoneFile,  &files_.StatusFile};
    for (const QString* file : order) {
      if (file->isEmpty()) continue;
      const TDateTime stamp = FileStampOf(*file);
      if (stamp == 0 || stamp == PublishedTime(*file)) continue;
      QueueUpload(*file);
      if (file == &files_.PageFile) QueueCommandFetch(now);
    }
    PushCommandFile();
    if (CommandInterval > 0 && (commandFetchTime_ == 0 || now - commandFetchTime_ >= CommandInterval))
      QueueCommandFetch(now);
    return;
  }
  const int waiting = ftp_ ? ftp_->TaskCount() : 0;
  if (hooks_.ShowTransfer)
    hooks_.ShowTransfer(waiting > 0 ? QStringLiteral("ftp tasks: ") + QString::number(waiting) : QString());
}

void TPublishing::QueueCommandFetch(TDateTime now) {
  if (host_.isEmpty()) return;
  // Not while a change made here is on its way to the server: the server's file is
  // older then. The interval's fetch comes at the next tick that may.
  if (Transfers() && !remote_->TakeFetch()) return;
  commandFetchTime_ = now;
  QueueTransfer(kGet, files_.CommandFile, QString::number(kMaxCommandFileBytes));
}

void TPublishing::RemoteControl() {
  TMainTimerHeld held(hooks_.SetMainTimer);
  const auto ask = [this](const QString& caption, const QString& prompt, const QString& text) {
    return hooks_.InputBox ? hooks_.InputBox(caption, prompt, text) : text;
  };
  LastRemoteCommand = ask(QCoreApplication::translate("TPublishing", "Input command"),
                          QCoreApplication::translate("TPublishing", "example: P1=\"0\""), LastRemoteCommand);
  if (LastRemoteCommand.isEmpty()) return;
  const QString answer = ask(QCoreApplication::translate("TPublishing", "Confirm command: %1").arg(LastRemoteCommand),
                             QCoreApplication::translate("TPublishing", "Y or N"), QString());
  // Y in every language; the window's language may have a yes of its own ("Д").
  const QString yes = QCoreApplication::translate("TPublishing", "Y", "the answer that confirms");
  if (answer.compare(QLatin1String("Y"), Qt::CaseInsensitive) != 0 &&
      answer.compare(yes, Qt::CaseInsensitive) != 0)
    return;
  SendCommand(LastRemoteCommand);
}

bool TPublishing::SendCommand(const QString& pairs) {
  const bool written = remote_->SendCommand(pairs, Clock().Now());
  PushCommandFile();
  return written;
}

void TPublishing::PushCommandFile() {
  if (Transfers() && QFileInfo(files_.CommandFile).isFile() && remote_->TakeUpload()) QueueUpload(files_.CommandFile);
}
