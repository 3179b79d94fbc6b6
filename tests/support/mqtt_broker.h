#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <mutex>

struct mosquitto;

// Debian's mosquitto broker on 127.0.0.1 for a test or benchmark, on a port of its own
// and a configuration file written here; no persistence, so a restart forgets every
// retained message. Ended (killed) with the object.
class TMqttBroker {
 public:
  struct TOptions {
    // PEM files: the listener speaks TLS only.
    QString CertFile = QString(), KeyFile = QString();
    // A login is required: these credentials are taken, every other refused.
    QString User = QString(), Password = QString();
    // More logins (name, password) beside User, and an ACL file's text: with it a
    // client gets only what the ACL grants.
    QList<QPair<QString, QString>> MoreUsers = {};
    QByteArray Acl = QByteArray();
  };

  TMqttBroker() : TMqttBroker(TOptions()) {}
  explicit TMqttBroker(const TOptions& options);
  ~TMqttBroker();
  TMqttBroker(const TMqttBroker&) = delete;
  TMqttBroker& operator=(const TMqttBroker&) = delete;

  // Empty when the broker is up; else why it did not start.
  QString Error() const { return error_; }
  int Port() const { return port_; }
  // "127.0.0.1:PORT", the host setting that names it.
  QString Host() const;
  // Ends the broker (killed), and starts it again on the same port.
  void Stop();
  bool Start();
  // The broker's log: connections, refusals ("not authorised"), disconnects.
  QByteArray Log() const;
  // Logins the broker refused (any client), and connections it took from `clientId`.
  int Refusals() const;
  int Accepted(const QString& clientId) const;

 private:
  QTemporaryDir dir_;
  QProcess process_;
  int port_ = 0;
  QString error_;
};

// A client of the broker for a test: keeps every message of the topics it subscribes
// (retained ones too) and publishes. Its network loop runs on libmosquitto's thread;
// every call here may be made from the test's thread.
class TMqttTestClient {
 public:
  struct TMessage {
    QString Topic;
    QByteArray Payload;
    bool Retained = false;
  };
  // Connects to 127.0.0.1:port (with TLS when caFile is given) and subscribes to
  // `pattern`; Error() says what failed.
  TMqttTestClient(int port, const QString& pattern, const QString& caFile = QString(),
                  const QString& user = QString(), const QString& password = QString());
  ~TMqttTestClient();
  TMqttTestClient(const TMqttTestClient&) = delete;
  TMqttTestClient& operator=(const TMqttTestClient&) = delete;

  QString Error() const { return error_; }
  bool Publish(const QString& topic, const QByteArray& payload, bool retain = false);
  // Every message so far, in order; the last payload of a topic (empty: none).
  QList<TMessage> Messages() const;
  QByteArray Last(const QString& topic) const;
  bool Has(const QString& topic) const;
  // Waits (bounded, the event pump running) until `topic` has a message whose
  // payload satisfies `accept` (or any, without one).
  bool WaitFor(const QString& topic, int ms, const std::function<bool(const QByteArray&)>& accept = {}) const;
  void Clear();

 private:
  static void OnMessage(struct mosquitto*, void* self, const struct mosquitto_message* message);
  static void OnConnect(struct mosquitto*, void* self, int rc);
  struct mosquitto* m_ = nullptr;
  QString pattern_;
  mutable std::mutex mutex_;
  QList<TMessage> messages_;
  bool subscribed_ = false;
  QString error_;
};
