// The firmware number that integrations give for the controller's version reply.
#include <gtest/gtest.h>

#include "support/qt_printers.h"

#include "core/controller/firmware.h"

namespace {

TEST(ControllerFirmware, TheNumberAloneOfTheVersionReply) {
  const struct {
    QString reply, number;
  } cases[] = {
      {QStringLiteral("Версия 1.95"), QStringLiteral("1.95")},
      {QStringLiteral("1.95"), QStringLiteral("1.95")},
      {QStringLiteral("  v2.1.3 beta"), QStringLiteral("2.1.3")},
      {QStringLiteral("Версия 1.95."), QStringLiteral("1.95")},
      {QStringLiteral("ver 7"), QStringLiteral("7")},
      {QStringLiteral("Версия"), QString()},
      {QString(), QString()},
  };
  for (const auto& c : cases) EXPECT_EQ(FirmwareNumber(c.reply), c.number) << c.reply.toStdString();
}

}  // namespace
