#pragma once

#include <QString>
#include <array>
#include <memory>

#include "core/app/ftp_link.h"
#include "core/support/datetime.h"

class TXmlDoc;
class TXmlTag;

// The configuration file (tarnhof.xml beside the working folder): one element per
// section, each setting an attribute of the section's start tag, names in any letter
// case. The first tag of the file is never found as a section, so the file begins
// with a declaration or a root tag ahead of the sections. A missing file, section or
// attribute reads as the empty text and its default applies.
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <tarnhof>
//    <data title="Haus am See" port="/dev/serial/by-id/usb-FTDI-if00-port0" />
//    <temperature T1="Kitchen" T5="Boiler" />
//    <output O1="Pump" />
//    <analog A1="Pressure" A1min="0" A1max="6" A1suffix="bar" />
//    <program P3="Night setback" />
//    <ftp host="ftp.example.net" dir="www" file="index.html" img="cam.jpg"
//         fileinterval="600" plotinterval="3600" timeout="60" tls="require" />
//   </tarnhof>

// The document of the configuration file while start-up reads it: from reading the
// file to the moment start-up has taken what it needs (the credentials are looked up
// in the ftp section while it lives).
class TConfigFile {
 public:
  // Reads the file with the encoding detection of the text files; a missing or
  // unreadable file gives an empty document.
  // A file over kMaxBytes is not read (a configuration is a few kilobytes; a huge one
  // is a wrong or hostile file, and its reading would hold gigabytes): the defaults
  // then apply and `problem` says so.
  static constexpr qint64 kMaxBytes = qint64(1) << 20;
  static TConfigFile Load(const QString& fileName, QString* problem = nullptr);
  static TConfigFile FromText(const QString& text);

  TConfigFile(TConfigFile&&) noexcept;
  TConfigFile& operator=(TConfigFile&&) noexcept;
  ~TConfigFile();

  // The start tag of the section, or null when there is none (or it is the first tag).
  const TXmlTag* Section(const QString& name) const;
  // The attribute of the section, empty when the section or the attribute is missing.
  QString Value(const QString& section, const QString& name) const;

 private:
  TConfigFile();
  std::unique_ptr<TXmlDoc> doc_;
};

// Every setting of the configuration file with its default applied, except the FTP
// user name and password and the key of signed commands: those are obtained with the
// settings store and never kept here (see TMainCore::FormCreate, ObtainCommandKey).
struct TConfig {
  static constexpr int kTempCount = 32;
  static constexpr int kOutputCount = 12;
  static constexpr int kAnalogCount = 2;
  static constexpr int kProgramCount = 32;

  static constexpr qint64 kDefaultFileInterval = 600;   // seconds
  static constexpr qint64 kDefaultPlotInterval = 3600;  // seconds
  static constexpr qint64 kDefaultFtpTimeout = 60;      // seconds

  // data
  QString Title;       // the window caption and the page title; may be empty
  QString Port;        // one serial device (a path); when set it is the only candidate
  QString PortsFolder; // a folder of links com0..com99 to devices, instead of the map

  // Channel names by number (index 0 unused); empty means not configured.
  std::array<QString, kTempCount + 1> TempNames;
  std::array<QString, kOutputCount + 1> OutputNames;
  std::array<QString, kAnalogCount + 1> AnalogNames;
  std::array<double, kAnalogCount + 1> AnalogMin{};
  std::array<double, kAnalogCount + 1> AnalogMax{};
  std::array<QString, kAnalogCount + 1> AnalogSuffix;
  std::array<QString, kProgramCount + 1> ProgramNames;

  // ftp
  QString FtpHost;  // empty: no FTP exchange; "name:port" names another port
  QString FtpDir;
  TFtpTls FtpTls = TFtpTls::Off;  // tls: "", "try" or "require" (any other value: require)
  QString FtpCaFile;              // cafile: certificates trusted instead of the system's
  QString PageFile = QStringLiteral("tmp.html");
  QString PhotoFile;  // empty: no photo
  qint64 FileIntervalSeconds = kDefaultFileInterval;
  qint64 PlotIntervalSeconds = kDefaultPlotInterval;
  qint64 FtpTimeoutSeconds = kDefaultFtpTimeout;

  // The intervals as spans of days, the unit of the program's date-time values.
  TDateTime FileInterval() const { return double(FileIntervalSeconds) / 86400.0; }
  TDateTime PlotInterval() const { return double(PlotIntervalSeconds) / 86400.0; }
  TDateTime FtpTimeout() const { return double(FtpTimeoutSeconds) / 86400.0; }
  // The command file of the page: PageFile with its extension replaced by ".txt".
  QString CommandFile() const;
};

// Reads every setting of the document (see TConfig for the defaults).
TConfig ReadConfig(const TConfigFile& file);

// name with its extension (from the last point of the file name on) replaced by
// ".txt", or ".txt" appended when the file name has none: "status.htm" -> "status.txt",
// "index" -> "index.txt". A point in a folder name is not an extension.
QString CommandFileFor(const QString& pageFile);

// An interval setting in whole seconds: the default when the text is empty, not a
// whole number ("abc", "600.5") or below zero.
qint64 ReadIntervalSeconds(const QString& text, qint64 def);
