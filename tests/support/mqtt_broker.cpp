#include "mqtt_broker.h"

#include <mosquitto.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <functional>

#include <pwd.h>
#include <unistd.h>

#include "file_bytes.h"
#include "loopback.h"

namespace {

constexpr int kStartMs = 20000;
const QString kBroker = QStringLiteral("/usr/sbin/mosquitto");
}  // namespace

TMqttBroker::TMqttBroker(const TOptions& o) {
  if (!dir_.isValid()) {
    error_ = QStringLiteral("no temporary folder");
    return;
  }
  const QDir dir(dir_.path());
  port_ = FreeLoopbackPort();
  QByteArray conf = "per_listener_settings false\npersistence false\nlog_dest stderr\nlog_type all\n"
                    "connection_messages true\nlog_timestamp false\n";
  // Started by root, the broker would become the user mosquitto, who cannot read the
  // test's files; it stays the test's user.
  if (const passwd* me = ::getpwuid(::getuid())) conf += QByteArray("user ") + me->pw_name + "\n";
  conf += "listener " + QByteArray::number(port_) + " 127.0.0.1\n";
  if (!o.CertFile.isEmpty()) conf += "certfile " + o.CertFile.toUtf8() + "\nkeyfile " + o.KeyFile.toUtf8() + "\n";
  if (!o.User.isEmpty()) {
    const QString passwords = dir.filePath(QStringLiteral("passwords"));
    QList<QPair<QString, QString>> users{{o.User, o.Password}};
    users += o.MoreUsers;
    for (const auto& [user, password] : users) {
      QProcess passwd;
      QStringList arguments{QStringLiteral("-b")};
      if (user == o.User) arguments << QStringLiteral("-c");
      passwd.start(QStringLiteral("/usr/bin/mosquitto_passwd"), arguments << passwords << user << password);
      if (!passwd.waitForFinished(20000) || passwd.exitCode() != 0) {
        error_ = QStringLiteral("mosquitto_passwd failed: ") + QString::fromUtf8(passwd.readAllStandardError());
        return;
      }
    }
    conf += "allow_anonymous false\npassword_file " + passwords.toUtf8() + "\n";
    if (!o.Acl.isEmpty()) {
      const QString acl = dir.filePath(QStringLiteral("acl"));
      if (!WriteBytes(acl, o.Acl)) {
        error_ = QStringLiteral("cannot write the broker's ACL");
        return;
      }
      conf += "acl_file " + acl.toUtf8() + "\n";
    }
  } else {
    conf += "allow_anonymous true\n";
  }
  if (!WriteBytes(dir.filePath(QStringLiteral("mosquitto.conf")), conf)) {
    error_ = QStringLiteral("cannot write the broker's configuration");
    return;
  }
  Start();
}

TMqttBroker::~TMqttBroker() { StopLoopbackServer(process_); }

bool TMqttBroker::Start() {
  const QDir dir(dir_.path());
  process_.setProcessChannelMode(QProcess::MergedChannels);
  process_.setStandardOutputFile(dir.filePath(QStringLiteral("broker.log")), QIODevice::Append);
  process_.start(kBroker, {QStringLiteral("-c"), dir.filePath(QStringLiteral("mosquitto.conf"))});
  if (!process_.waitForStarted(kStartMs)) {
    error_ = QStringLiteral("cannot start ") + kBroker + QStringLiteral(": ") + process_.errorString();
    return false;
  }
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < kStartMs && !AcceptsOnLoopback(port_))
    if (process_.waitForFinished(20)) break;
  if (!AcceptsOnLoopback(port_)) {
    error_ = QStringLiteral("the broker did not start: ") + QString::fromUtf8(Log());
    return false;
  }
  error_.clear();
  return true;
}

void TMqttBroker::Stop() { StopLoopbackServer(process_); }

QString TMqttBroker::Host() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

QByteArray TMqttBroker::Log() const {
  QFile f(QDir(dir_.path()).filePath(QStringLiteral("broker.log")));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int TMqttBroker::Refusals() const { return int(Log().count("disconnected, not authorised.")); }

int TMqttBroker::Accepted(const QString& clientId) const {
  return int(Log().count(" as " + clientId.toUtf8() + " ("));
}

TMqttTestClient::TMqttTestClient(int port, const QString& pattern, const QString& caFile, const QString& user,
                                 const QString& password)
    : pattern_(pattern) {
  mosquitto_lib_init();
  m_ = mosquitto_new(nullptr, true, this);
  if (!m_) {
    error_ = QStringLiteral("mosquitto_new failed");
    return;
  }
  mosquitto_message_callback_set(m_, &TMqttTestClient::OnMessage);
  mosquitto_connect_callback_set(m_, &TMqttTestClient::OnConnect);
  if (!user.isEmpty()) mosquitto_username_pw_set(m_, user.toUtf8().constData(), password.toUtf8().constData());
  if (!caFile.isEmpty()) mosquitto_tls_set(m_, caFile.toLocal8Bit().constData(), nullptr, nullptr, nullptr, nullptr);
  int rc = mosquitto_connect(m_, "127.0.0.1", port, 30);
  if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_start(m_);
  if (rc != MOSQ_ERR_SUCCESS) {
    error_ = QString::fromUtf8(mosquitto_strerror(rc));
    return;
  }
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < kStartMs) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (subscribed_) return;
    }
    QThread::msleep(10);
  }
  error_ = QStringLiteral("no connection to the broker");
}

TMqttTestClient::~TMqttTestClient() {
  if (!m_) return;
  mosquitto_disconnect(m_);
  mosquitto_loop_stop(m_, true);
  mosquitto_destroy(m_);
}

void TMqttTestClient::OnConnect(struct mosquitto* m, void* self, int rc) {
  auto* client = static_cast<TMqttTestClient*>(self);
  if (rc != 0) return;
  int id = 0;
  mosquitto_subscribe(m, &id, client->pattern_.toUtf8().constData(), 1);
  std::lock_guard<std::mutex> lock(client->mutex_);
  client->subscribed_ = true;
}

void TMqttTestClient::OnMessage(struct mosquitto*, void* self, const struct mosquitto_message* message) {
  auto* client = static_cast<TMqttTestClient*>(self);
  std::lock_guard<std::mutex> lock(client->mutex_);
  client->messages_.append({QString::fromUtf8(message->topic),
                            QByteArray(static_cast<const char*>(message->payload), message->payloadlen), message->retain});
}

bool TMqttTestClient::Publish(const QString& topic, const QByteArray& payload, bool retain) {
  return mosquitto_publish(m_, nullptr, topic.toUtf8().constData(), int(payload.size()), payload.constData(), 1,
                           retain) == MOSQ_ERR_SUCCESS;
}

QList<TMqttTestClient::TMessage> TMqttTestClient::Messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

QByteArray TMqttTestClient::Last(const QString& topic) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = messages_.crbegin(); it != messages_.crend(); ++it)
    if (it->Topic == topic) return it->Payload;
  return QByteArray();
}

bool TMqttTestClient::Has(const QString& topic) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const TMessage& m : messages_)
    if (m.Topic == topic) return true;
  return false;
}

bool TMqttTestClient::WaitFor(const QString& topic, int ms, const std::function<bool(const QByteArray&)>& accept) const {
  QElapsedTimer t;
  t.start();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const TMessage& m : messages_)
        if (m.Topic == topic && (!accept || accept(m.Payload))) return true;
    }
    if (t.elapsed() >= ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

void TMqttTestClient::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.clear();
}
