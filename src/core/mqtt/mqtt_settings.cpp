#include "core/mqtt/mqtt_settings.h"

#include <QStringList>

#include "core/controller/decoders.h"

QString TMqttSettings::Describe() const {
  if (!Configured()) return QStringLiteral("(none)");
  QString text = Host + QLatin1Char(':') + QString::number(Port);
  if (Tls == TTls::Try) text += QStringLiteral(" (tls if offered)");
  if (Tls == TTls::Require) text += QStringLiteral(" (tls)");
  return text;
}

void TMqttSettings::WipePassword() {
  Password.fill(QLatin1Char(' '));
  Password.clear();
}

QString ControlWarning(const TMqttSettings& s) {
  if (!s.Configured() || !s.Control || !s.User.isEmpty() || s.Tls == TMqttSettings::TTls::Require) return QString();
  return QStringLiteral("mqtt control=\"1\" with %1, no login and no TLS required: anyone who can reach the broker "
                        "can switch programs; give the broker logins and an ACL for the set topics (see the README)")
      .arg(s.Describe());
}

QString NodeName(const QString& text) {
  QString node;
  for (const QChar c : text.toLower())
    if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-') node += c;
  return node.isEmpty() ? QStringLiteral("tarnhof") : node;
}

namespace {

// A topic of our own must not hold the wildcards or a NUL, nor be empty at either end.
bool UsableTopic(const QString& topic) {
  if (topic.isEmpty() || topic.startsWith(u'/') || topic.endsWith(u'/')) return false;
  for (const QChar c : topic)
    if (c == u'+' || c == u'#' || c.unicode() < 32) return false;
  return true;
}

}  // namespace

TMqttSettings ReadMqttSettings(const std::function<QString(const QString&)>& lookup, const QString& hostName,
                               QStringList* problems) {
  const auto problem = [problems](const QString& text) {
    if (problems) problems->append(QStringLiteral("mqtt: ") + text);
  };
  TMqttSettings s;
  const QString tls = lookup(QStringLiteral("tls")).trimmed().toLower();
  if (tls == QLatin1String("try")) s.Tls = TMqttSettings::TTls::Try;
  else if (!tls.isEmpty()) {
    s.Tls = TMqttSettings::TTls::Require;
    if (tls != QLatin1String("require")) problem(QStringLiteral("tls=\"%1\" is none of \"\", \"try\", \"require\"; taken as \"require\"").arg(tls));
  }
  QString host = lookup(QStringLiteral("host")).trimmed();
  s.Port = s.Tls == TMqttSettings::TTls::Off ? TMqttSettings::kPlainPort : TMqttSettings::kTlsPort;
  // host:port; a bracketed IPv6 address keeps its colons.
  const int colon = int(host.lastIndexOf(u':'));
  if (colon > 0 && host.indexOf(u']') < colon && (host.startsWith(u'[') || host.count(u':') == 1)) {
    bool ok = false;
    const int port = host.mid(colon + 1).toInt(&ok);
    if (ok && port >= 1 && port <= 65535) s.Port = port;
    else problem(QStringLiteral("the port of host=\"%1\" is not a number from 1 to 65535; %2 is taken").arg(host).arg(s.Port));
    host = host.left(colon);
  }
  if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
  s.Host = host;
  s.CaFile = lookup(QStringLiteral("cafile")).trimmed();
  const QString node = lookup(QStringLiteral("node")).trimmed();
  s.Node = NodeName(node.isEmpty() ? hostName : node);
  if (!node.isEmpty() && s.Node != node) problem(QStringLiteral("node=\"%1\" is used as \"%2\"").arg(node, s.Node));
  const QString topic = lookup(QStringLiteral("topic")).trimmed();
  s.Topic = QStringLiteral("tarnhof/") + s.Node;
  if (!topic.isEmpty()) {
    if (UsableTopic(topic)) s.Topic = topic;
    else problem(QStringLiteral("topic=\"%1\" cannot be a topic of its own (wildcards, a slash at an end); %2 is taken").arg(topic, s.Topic));
  }
  // Discovery may be switched off with an empty value; a missing attribute is the default.
  const QString discovery = lookup(QStringLiteral("discovery"));
  if (discovery.isNull()) s.Discovery = QStringLiteral("homeassistant");
  else {
    s.Discovery = discovery.trimmed();
    if (!s.Discovery.isEmpty() && !UsableTopic(s.Discovery)) {
      problem(QStringLiteral("discovery=\"%1\" cannot be a topic prefix; homeassistant is taken").arg(s.Discovery));
      s.Discovery = QStringLiteral("homeassistant");
    }
  }
  const QString control = lookup(QStringLiteral("control")).trimmed();
  s.Control = control == QLatin1String("1");
  if (!control.isEmpty() && control != QLatin1String("0") && control != QLatin1String("1"))
    problem(QStringLiteral("control=\"%1\" is neither \"0\" nor \"1\"; set topics stay off").arg(control));
  for (int i = 1; i <= kAnalogCount; ++i) {
    const QString input = QStringLiteral("A%1").arg(i);
    const QString deviceClass = lookup(input + QStringLiteral("class")).trimmed();
    if (!deviceClass.isEmpty()) s.AnalogClasses.insert(input, deviceClass);
  }
  return s;
}
