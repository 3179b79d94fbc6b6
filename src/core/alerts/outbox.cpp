#include "core/alerts/outbox.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "core/support/file_writes.h"
#include "core/support/runtime.h"
#include "core/support/text_files.h"

namespace {

QString DelayText(TDateTime delay) {
  const qint64 seconds = qRound64(delay * 86400);
  if (seconds < 120) return QString::number(seconds) + QStringLiteral(" s");
  if (seconds < 7200) return QString::number(seconds / 60) + QStringLiteral(" min");
  return QString::number(seconds / 3600) + QStringLiteral(" h");
}

QJsonObject ToJson(const TAlertMessage& m, const QStringList& pending) {
  const TAlertEvent& e = m.Event;
  QJsonObject o;
  o.insert(QStringLiteral("id"), double(m.Id));
  o.insert(QStringLiteral("uid"), m.Uid);
  o.insert(QStringLiteral("house"), m.House);
  o.insert(QStringLiteral("page"), m.PageUrl);
  o.insert(QStringLiteral("key"), e.Key);
  o.insert(QStringLiteral("alert"), e.Alert);
  o.insert(QStringLiteral("state"), AlertStateName(e.State));
  o.insert(QStringLiteral("value"), e.Value);
  o.insert(QStringLiteral("limit"), e.Limit);
  o.insert(QStringLiteral("unit"), e.Unit);
  o.insert(QStringLiteral("since"), e.Since);
  o.insert(QStringLiteral("at"), e.At);
  o.insert(QStringLiteral("pending"), QJsonArray::fromStringList(pending));
  return o;
}

bool FromJson(const QJsonObject& o, TAlertMessage& m, QStringList& pending) {
  const QJsonValue id = o.value(QStringLiteral("id")), since = o.value(QStringLiteral("since")),
                   at = o.value(QStringLiteral("at"));
  if (!id.isDouble() || !since.isDouble() || !at.isDouble() || !std::isfinite(since.toDouble()) ||
      !std::isfinite(at.toDouble()) || !o.value(QStringLiteral("pending")).isArray())
    return false;
  if (!AlertStateFromName(o.value(QStringLiteral("state")).toString(), m.Event.State)) return false;
  m.Id = qint64(id.toDouble());
  m.Uid = o.value(QStringLiteral("uid")).toString();
  m.House = o.value(QStringLiteral("house")).toString();
  m.PageUrl = o.value(QStringLiteral("page")).toString();
  m.Event.Key = o.value(QStringLiteral("key")).toString();
  m.Event.Alert = o.value(QStringLiteral("alert")).toString();
  m.Event.Value = o.value(QStringLiteral("value")).toString();
  m.Event.Limit = o.value(QStringLiteral("limit")).toString();
  m.Event.Unit = o.value(QStringLiteral("unit")).toString();
  m.Event.Since = since.toDouble();
  m.Event.At = at.toDouble();
  for (const QJsonValue& v : o.value(QStringLiteral("pending")).toArray())
    if (v.isString()) pending << v.toString();
  return true;
}

}  // namespace

TOutbox::TOutbox(const QString& fileName, std::vector<std::unique_ptr<IAlertDelivery>> deliveries, TReport report)
    : file_(fileName), report_(std::move(report)) {
  for (auto& d : deliveries) {
    if (!d) continue;
    TLane lane;
    lane.Name = d->Name();
    lane.Delivery = std::move(d);
    lanes_.push_back(std::move(lane));
  }
}

TOutbox::~TOutbox() {
  for (TLane& lane : lanes_)
    if (lane.Job) lane.Job.release()->Abandon();
}

void TOutbox::Report(const QString& text) const {
  if (report_) report_(text);
}

void TOutbox::Load(QStringList* problems) {
  if (file_.isEmpty()) return;
  const auto problem = [&](const QString& text) {
    if (problems) *problems << text;
  };
  const QFileInfo info(file_);
  if (!info.exists()) return;
  if (!info.isFile() || info.size() > kMaxFileBytes) {
    problem(QStringLiteral("alert outbox ") + file_ + QStringLiteral(" not read (not a regular file of at most ") +
            QString::number(kMaxFileBytes >> 20) + QStringLiteral(" MB): it starts empty"));
    return;
  }
  QByteArray bytes;
  QJsonParseError error;
  QJsonDocument doc;
  if (ReadFileBytes(file_, bytes)) doc = QJsonDocument::fromJson(bytes, &error);
  if (!doc.isObject() || !doc.object().value(QStringLiteral("messages")).isArray()) {
    problem(QStringLiteral("alert outbox ") + file_ + QStringLiteral(" unreadable: it starts empty"));
    return;
  }
  const QJsonObject root = doc.object();
  QStringList names;
  for (const TLane& lane : lanes_) names << lane.Name;
  bool dropped = false, named = false;
  qint64 highest = 0;
  for (const QJsonValue& v : root.value(QStringLiteral("messages")).toArray()) {
    TEntry entry;
    QStringList pending;
    if (!FromJson(v.toObject(), entry.Message, pending)) {
      problem(QStringLiteral("alert outbox ") + file_ + QStringLiteral(": an unreadable message left out"));
      dropped = true;
      continue;
    }
    highest = std::max(highest, entry.Message.Id);
    entry.OnDisk = true;
    // A file of an older version: the message gets its name now, kept from here on.
    if (!IsAlertMessageUid(entry.Message.Uid)) {
      entry.Message.Uid = NewAlertMessageUid();
      named = true;
    }
    for (const QString& name : pending)
      if (names.contains(name) && !entry.Pending.contains(name)) entry.Pending << name;
    // A delivery no longer configured has nobody to send to.
    if (entry.Pending.size() != pending.size()) dropped = true;
    if (!entry.Pending.isEmpty()) entries_ << entry;
  }
  while (entries_.size() > kMaxMessages) {
    entries_.removeFirst();
    dropped = true;
  }
  const double next = root.value(QStringLiteral("next")).toDouble(0);
  nextId_ = std::max<qint64>(highest + 1, std::isfinite(next) && next > 0 && next < 9e15 ? qint64(next) : 1);
  if (dropped || named) Save();
}

qint64 TOutbox::Add(TAlertMessage message) {
  if (lanes_.empty()) return 0;
  message.Id = nextId_++;
  if (!IsAlertMessageUid(message.Uid)) message.Uid = NewAlertMessageUid();
  const qint64 id = message.Id;
  TEntry entry;
  entry.OnDisk = file_.isEmpty();  // nothing is kept between runs: nothing to wait for
  entry.Message = std::move(message);
  for (const TLane& lane : lanes_) entry.Pending << lane.Name;
  if (entries_.size() >= kMaxMessages) {
    const TEntry& oldest = entries_.first();
    if (!dropSaid_)
      Report(QStringLiteral("alert outbox full (") + QString::number(kMaxMessages) +
             QStringLiteral(" messages): the oldest dropped: ") + AlertSubject(oldest.Message));
    dropSaid_ = true;
    entries_.removeFirst();
  }
  entries_ << entry;
  Save();
  return id;
}

void TOutbox::AttemptEnded() {
  Tick();
  if (onResult_) onResult_();
}

void TOutbox::Tick() {
  // A report that lets events run (a window's trace) may bring an attempt's end in
  // here again: it is collected by the pass that runs.
  if (ticking_) {
    tickAgain_ = true;
    return;
  }
  ticking_ = true;
  do {
    tickAgain_ = false;
    TickOnce();
  } while (tickAgain_);
  ticking_ = false;
}

void TOutbox::TickOnce() {
  const TDateTime now = Clock().Now();
  for (TLane& lane : lanes_) {
    if (lane.Job) {
      // A clock set back makes the attempt look younger, never older than it is.
      if (lane.JobStart > now) lane.JobStart = now;
      if (lane.Job->Done()) {
        const TDeliveryResult result = lane.Job->Result();
        lane.Job.reset();
        Finish(lane, result, now);
      } else if (RealSpan(now - lane.JobStart) > (lane.Delivery->TimeoutSeconds() + kGraceSeconds) * kOneSecond) {
        lane.Job.release()->Abandon();
        Finish(lane,
               {TDeliveryResult::TKind::Failed,
                QStringLiteral("no answer within ") + QString::number(lane.Delivery->TimeoutSeconds()) +
                    QStringLiteral(" s")},
               now);
      }
    }
    if (lane.Job) continue;
    // A clock set back far would otherwise hold the lane until it caught up.
    if (lane.NextAttempt > now + kLoginRetry) lane.NextAttempt = now;
    if (now < lane.NextAttempt) continue;
    for (const TEntry& entry : entries_) {
      if (!entry.Pending.contains(lane.Name)) continue;
      lane.JobId = entry.Message.Id;
      lane.JobStart = now;
      lane.Job = lane.Delivery->Start(entry.Message, [this] {
        QMetaObject::invokeMethod(&events_, [this] { AttemptEnded(); }, Qt::QueuedConnection);
      });
      if (!lane.Job) Finish(lane, {TDeliveryResult::TKind::Failed, QStringLiteral("cannot start")}, now);
      break;
    }
  }
  if (entries_.size() < kMaxMessages) dropSaid_ = false;
}

void TOutbox::Finish(TLane& lane, const TDeliveryResult& result, TDateTime now) {
  const QString who = QStringLiteral("alert ") + lane.Delivery->Describe();
  if (result.Delivered()) {
    if (lane.FailureSaid || lane.LoginSaid) Report(who + QStringLiteral(" works again"));
    // A delivery that went through with a note (a login in clear) says the note: it is
    // said once per server by the transport, so it is not repeated here.
    static const QString kNoted = QStringLiteral("delivered: ");
    if (result.Text.startsWith(kNoted)) Report(who + QStringLiteral(": ") + result.Text.mid(kNoted.size()));
    lane.Failures = 0;
    lane.NextAttempt = 0;
    lane.FailureSaid = lane.LoginSaid = false;
    for (qsizetype i = 0; i < entries_.size(); ++i) {
      TEntry& entry = entries_[i];
      if (entry.Message.Id != lane.JobId) continue;
      Report(QStringLiteral("alert ") + lane.Name + QStringLiteral(" delivered: ") + AlertSubject(entry.Message));
      entry.Pending.removeAll(lane.Name);
      if (entry.Pending.isEmpty()) entries_.removeAt(i);
      Save();
      break;
    }
    return;
  }
  ++lane.Failures;
  ++failedAttempts_;
  if (result.Kind == TDeliveryResult::TKind::LoginRefused) {
    lane.NextAttempt = now + kLoginRetry;
    if (!lane.LoginSaid)
      Report(who + QStringLiteral(": the server refuses the login (") + result.Text +
             QStringLiteral("): check the user name and password; tried again every ") + DelayText(kLoginRetry));
    lane.LoginSaid = true;
    return;
  }
  const TDateTime delay = std::min(kFirstRetry * std::pow(2.0, std::min(lane.Failures - 1, 20)), kMaxRetry);
  lane.NextAttempt = now + delay;
  if (!lane.FailureSaid)
    Report(who + QStringLiteral(" fails: ") + result.Text + QStringLiteral("; the messages wait, tried again in ") +
           DelayText(delay) + QStringLiteral(" and then less often, up to every ") + DelayText(kMaxRetry));
  lane.FailureSaid = true;
}

void TOutbox::Save() {
  if (file_.isEmpty()) return;
  ++saveTag_;
  QJsonArray messages;
  for (TEntry& entry : entries_) {
    if (entry.SavedIn == 0) entry.SavedIn = saveTag_;
    messages.append(ToJson(entry.Message, entry.Pending));
  }
  QJsonObject root;
  root.insert(QStringLiteral("next"), double(nextId_));
  root.insert(QStringLiteral("messages"), messages);
  if (saver_) {
    saver_(file_, QJsonDocument(root).toJson(QJsonDocument::Indented), saveTag_);
    return;
  }
  QString why;
  const bool ok = ReplaceFileBytes(file_, QJsonDocument(root).toJson(QJsonDocument::Indented), &why);
  Written(saveTag_, ok);
  if (!ok && !saveFailureSaid_)
    Report(QStringLiteral("cannot write the alert outbox ") + file_ + (why.isEmpty() ? QString() : QStringLiteral(": ") + why) +
           QStringLiteral("; the messages are kept until the program ends"));
  else if (ok && saveFailureSaid_)
    Report(QStringLiteral("alert outbox ") + file_ + QStringLiteral(" written again"));
  saveFailureSaid_ = !ok;
}

void TOutbox::Written(qint64 tag, bool ok) {
  if (!ok) return;
  // Messages only leave the list, never come back: a content holds every message still
  // queued that was queued when it was made.
  for (TEntry& entry : entries_)
    if (entry.SavedIn > 0 && entry.SavedIn <= tag) entry.OnDisk = true;
}

bool TOutbox::Settled(qint64 id) const {
  for (const TEntry& entry : entries_)
    if (entry.Message.Id == id) return entry.OnDisk;
  return true;
}

QList<TAlertMessage> TOutbox::Messages() const {
  QList<TAlertMessage> list;
  for (const TEntry& entry : entries_) list << entry.Message;
  return list;
}

int TOutbox::Waiting(const QString& name) const {
  int n = 0;
  for (const TEntry& entry : entries_)
    if (entry.Pending.contains(name)) ++n;
  return n;
}

bool TOutbox::Busy() const {
  for (const TLane& lane : lanes_)
    if (lane.Job) return true;
  return false;
}
