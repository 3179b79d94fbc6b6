#pragma once

#include <QMap>
#include <QString>
#include <functional>

// The mqtt section of the configuration, with its defaults applied. Configured() is
// false without a host: nothing is connected or published then. The user name and
// password are not read here: they are credentials, obtained like the FTP ones.
struct TMqttSettings {
  enum class TTls { Off, Try, Require };

  static constexpr int kPlainPort = 1883;
  static constexpr int kTlsPort = 8883;

  QString Host;  // the broker's name or address, without the port
  int Port = kPlainPort;
  TTls Tls = TTls::Off;
  // Certificates trusted instead of the system's (a PEM file); empty: the system's.
  QString CaFile;
  // This installation's name in topics and ids: [a-z0-9_-] only, never empty.
  QString Node;
  // The base of every topic of this installation, "tarnhof/<node>" by default.
  QString Topic;
  // Home Assistant's discovery prefix; empty: no discovery messages.
  QString Discovery = QStringLiteral("homeassistant");
  // Set topics <topic>/P<n>/set are subscribed and obeyed (control="1"); off, the
  // programs are only shown. Whoever may publish there switches the heating.
  bool Control = false;
  // Home Assistant's device class of an analog input, as configured: "A1" -> "pressure".
  QMap<QString, QString> AnalogClasses;
  // Credentials; User empty: no login.
  QString User;
  QString Password;

  bool Configured() const { return !Host.isEmpty(); }
  // "broker.example.org:1883 (tls)", without credentials.
  QString Describe() const;
  // Writes blanks over the password before it is dropped.
  void WipePassword();
};

// A node name from any text: letters made lower case, everything outside [a-z0-9_-]
// left out; "tarnhof" when nothing is left.
QString NodeName(const QString& text);

// When control is on without a login and without TLS required: the warning that
// anyone who reaches the broker can switch programs. Empty otherwise.
QString ControlWarning(const TMqttSettings& settings);

// Reads the section through `lookup` (an attribute by name, empty when missing).
// `hostName` is the machine's name, the node's default. Problems (a port that is not
// a number in 1..65535, an unknown tls value, a topic with wildcards, a control value
// other than "0" or "1") go into
// `problems`, one line each; such a value takes its default (an unknown tls value
// takes "require", as the ftp section's does).
TMqttSettings ReadMqttSettings(const std::function<QString(const QString&)>& lookup, const QString& hostName,
                               QStringList* problems = nullptr);
