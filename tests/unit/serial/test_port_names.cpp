// Port names, the map from names to devices, and the handler slot of the port.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/serial/port_handler.h"
#include "platform/serial/posix_port_system.h"

namespace {

TEST(SerialPortNames, PortNumberAcceptsComNamesOnly) {
  const struct {
    const char* name;
    int number;
  } cases[] = {
      {"com0", 0},    {"COM1", 1},    {"Com17", 17},  {"cOM99", 99},  {" com5 ", 5},
      {"\tCOM42\r\n", 42},             {"com100", -1}, {"com05", -1},  {"com00", -1},
      {"com", -1},    {"com-1", -1},  {"com+1", -1},  {"com 5", -1},  {"com5a", -1},
      {"cm5", -1},    {"ttyS0", -1},  {"", -1},       {"xcom5", -1},  {"com1.5", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(PortNumber(QString::fromLatin1(c.name)), c.number) << c.name;
  // Digits of other scripts are no port numbers.
  EXPECT_EQ(PortNumber(QStringLiteral("com\u0665")), -1);
}

TEST(SerialPortNames, BuiltInMapCoversBoardUsbAndModemPorts) {
  const TPosixPortSystem ports;
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"com0", "/dev/ttyS0"},     {"com31", "/dev/ttyS31"},   {"COM32", "/dev/ttyUSB0"},
      {"com63", "/dev/ttyUSB31"}, {"com64", "/dev/ttyACM0"},  {"com99", "/dev/ttyACM35"},
      {" com7 ", "/dev/ttyS7"},   {"com100", ""},             {"ttyS0", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ports.DevicePath(QString::fromLatin1(c.name)), QByteArray(c.path)) << c.name;
}

TEST(SerialPortNames, FolderReplacesTheMapAndDeviceWinsOverIt) {
  QTemporaryDir folder;
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), QDir(folder.path()).filePath(QStringLiteral("COM5"))));
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), QDir(folder.path()).filePath(QStringLiteral("com6"))));
  const QByteArray base = QFile::encodeName(folder.path()) + '/';

  const TPosixPortSystem inFolder(TPortOptions{folder.path(), QString()});
  EXPECT_EQ(inFolder.DevicePath(QStringLiteral("com5")), base + "COM5");  // entry in other case
  EXPECT_EQ(inFolder.DevicePath(QStringLiteral("Com6")), base + "com6");
  EXPECT_EQ(inFolder.DevicePath(QStringLiteral("com40")), base + "com40");  // missing: fails to open
  EXPECT_EQ(inFolder.DevicePath(QStringLiteral("com05")), QByteArray());

  const QString device = QStringLiteral("/dev/serial/by-id/usb-Adapter-if00-port0");
  const TPosixPortSystem configured(TPortOptions{folder.path(), device});
  EXPECT_EQ(configured.DevicePath(QStringLiteral("com0")), QFile::encodeName(device));
  EXPECT_EQ(configured.DevicePath(QStringLiteral("COM0 ")), QFile::encodeName(device));
  EXPECT_EQ(configured.DevicePath(QStringLiteral("com5")), QByteArray());
  EXPECT_EQ(configured.DevicePath(QStringLiteral("com1")), QByteArray());

  // The configuration's form: `port` then `ports`.
  auto made = MakePosixPortSystem(device, folder.path());
  auto* posix = dynamic_cast<TPosixPortSystem*>(made.get());
  ASSERT_NE(posix, nullptr);
  EXPECT_EQ(posix->DevicePath(QStringLiteral("com0")), QFile::encodeName(device));
  auto plain = MakePosixPortSystem(QString(), QString());
  EXPECT_EQ(dynamic_cast<TPosixPortSystem&>(*plain).DevicePath(QStringLiteral("com33")),
            QByteArray("/dev/ttyUSB1"));
}

TEST(SerialPortHandler, CallsWhatIsSetAndMayBeResetFromInsideTheCall) {
  TPortHandler<void(int)> handler;
  EXPECT_FALSE(handler);
  EXPECT_FALSE(handler(1));
  int sum = 0;
  handler = [&](int n) {
    sum += n;
    handler = nullptr;  // a handler that clears itself must not destroy the running call
    sum += n;
  };
  EXPECT_TRUE(handler);
  EXPECT_TRUE(handler(3));
  EXPECT_EQ(sum, 6);
  EXPECT_FALSE(handler);
  EXPECT_FALSE(handler(4));
  EXPECT_EQ(sum, 6);
}

}  // namespace
