// The status trace: entries trimmed, blanks made "_", newest first, cut to 255
// characters, and nothing of a server reply's control characters getting through.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/app/status_trace.h"

namespace {

TEST(AppStatusTrace, EntriesAsTheTraceTakesThem) {
  const struct {
    const char* text;
    const char* entry;
  } cases[] = {
      {" ", ""},
      {".", "."},
      {"put day.gif ok", "put_day.gif_ok"},
      {"  get tmp.txt 550 No such file \r\n", "get_tmp.txt_550_No_such_file"},
      {"a\tb", "a_b"},
      {"x\x1b[31my", "x_[31my"},  // a terminal escape from a server reply is defused
      {"\r\n\t", ""},
      {"a\x9b""31mb\x85", "a_31mb"},  // C1 controls: a one-character CSI, a next-line
      {"\xa0\xe9t\xe9", "\xa0\xe9t\xe9"},   // printable Latin-1 stays
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TStatusTrace::Entry(QString::fromLatin1(c.text)), QString::fromLatin1(c.entry)) << c.text;
  }
  // Cyrillic (the controller's display texts) passes unchanged.
  EXPECT_EQ(TStatusTrace::Entry(QStringLiteral("Пpoгpaммa 01")), QStringLiteral("Пpoгpaммa_01"));
  EXPECT_EQ(TStatusTrace::Clean(QStringLiteral(" put day.gif\r\nok ")), QStringLiteral("put day.gif  ok"));
}

TEST(AppStatusTrace, NewestFirstAndCutTo255) {
  TStatusTrace trace;
  trace.Add(QStringLiteral(" "));
  trace.Add(QStringLiteral("."));
  EXPECT_EQ(trace.Add(QStringLiteral("put day.gif ok")), QStringLiteral("put_day.gif_ok .  "));
  for (int i = 0; i < 100; ++i) trace.Add(QStringLiteral("put week.gif ok"));
  EXPECT_EQ(trace.Text().size(), TStatusTrace::kMaxLength);
  EXPECT_TRUE(trace.Text().startsWith(QStringLiteral("put_week.gif_ok put_week.gif_ok")));
  // A cycle mark in front of a full trace still lands first.
  EXPECT_EQ(trace.Add(QStringLiteral(" ")).left(17), QStringLiteral(" put_week.gif_ok "));
  EXPECT_EQ(trace.Text().size(), TStatusTrace::kMaxLength);
}

TEST(AppStatusTrace, AddsFromSeveralThreadsKeepWholeEntries) {
  TStatusTrace trace;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&trace] {
      for (int i = 0; i < 2000; ++i) trace.Add(QStringLiteral("abc"));
    });
  }
  for (auto& t : threads) t.join();
  const QString text = trace.Text();
  EXPECT_EQ(text.size(), TStatusTrace::kMaxLength);
  EXPECT_TRUE(QString(text).remove(QStringLiteral("abc ")).size() < 4) << text.toStdString();
}

}  // namespace
