// The message and progress windows: their seconds counter and self-closing on the
// program's clock, the layout rules, the reuse of closed timed windows by the list,
// and the messages service of the run with a window.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <cerrno>

#include "core/support/runtime.h"
#include "support/test_clock.h"
#include "ui/messages/splash_form.h"
#include "ui/messages/splash_forms.h"
#include "ui/messages/window_messages.h"

namespace {

constexpr TDateTime kSecond = 1.0 / 86400.0;

class SplashForms : public ::testing::Test {
 protected:
  TTestClock clock{46000.5};
  ScopedServices services{&clock, nullptr, nullptr};
  TSplashForms list;

  TSplash_Form* Open(const QString& title, double seconds) {
    auto* form = new TSplash_Form(list);
    form->Open(title, seconds * kSecond);
    return form;
  }
  void Tick(double seconds, TSplash_Form* form) {
    clock.AdvanceMs(seconds * 1000);
    form->Timer1Timer();
  }
  int Entries() const {
    int n = 0;
    for (int i = 0; i < list.Count(); ++i) n += list.Item(i) != nullptr;
    return n;
  }
};

TEST_F(SplashForms, ATimedMessageCountsItsSecondsAndHidesOnTheFirstTickPastItsTime) {
  TSplash_Form* form = Open("Wait a few seconds", 3);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->windowTitle(), QString("info"));
  EXPECT_EQ(form->lbTitle->text(), QString("Wait a few seconds"));
  const struct {
    double at;
    const char* shown;
    bool visible;
  } ticks[] = {{1, "1", true}, {1, "2", true}, {1, "3", true}, {0.6, "4", false}};
  for (const auto& t : ticks) {
    Tick(t.at, form);
    EXPECT_EQ(form->lbTime->text(), QString(t.shown));
    EXPECT_EQ(form->isVisible(), t.visible) << t.shown;
  }
  // Hidden, not freed: it stays in the list until a new window takes its place.
  EXPECT_EQ(list.Item(0), form);
}

TEST_F(SplashForms, ANewWindowTakesThePlaceOfClosedTimedWindowsAndFreesThemAll) {
  QPointer<TSplash_Form> a = Open("a", 1), b = Open("b", 1);
  QPointer<TSplash_Form> progress = Open("switching program 3", 0);
  Tick(2, a);
  Tick(0, b);
  progress->hide();  // a hidden progress window is its owner's, never the list's
  ASSERT_FALSE(a->isVisible());
  ASSERT_FALSE(b->isVisible());
  TSplash_Form* fresh = Open("c", 5);
  EXPECT_TRUE(a.isNull());
  EXPECT_TRUE(b.isNull());
  EXPECT_FALSE(progress.isNull());
  EXPECT_EQ(list.Item(0), fresh);
  EXPECT_EQ(list.Item(1), nullptr);  // not a second entry of the same window
  EXPECT_EQ(Entries(), 2);
  delete progress.data();
  EXPECT_EQ(Entries(), 1);  // its owner freed it: the entry is emptied
  // The list frees what is left when it goes (here, at the end of the test).
}

TEST_F(SplashForms, OnlyTheTitleDecidesTheWidth) {
  TSplash_Form* narrow = Open("ok", 0);
  EXPECT_EQ(narrow->width(), 200);
  EXPECT_EQ(narrow->lbTitle->y(), 8);
  EXPECT_EQ(narrow->lbTitle->x(), (200 - narrow->lbTitle->width()) / 2);

  const QString wide(80, QChar('W'));
  TSplash_Form* form = Open(wide, 0);
  const int w = form->lbTitle->width();
  ASSERT_GT(w, 184);
  EXPECT_EQ(form->width(), w + 16);
  EXPECT_EQ(form->lbTitle->x(), 8);
  const int msgTop = std::max(form->width() * 3 / 8, 8 + form->lbTitle->height() + 8);
  EXPECT_EQ(form->lbMsg->y(), msgTop);
  EXPECT_EQ(form->height(), msgTop + form->lbMsg->height() + 2 * form->lbTime->height() + 8);
  EXPECT_EQ(form->lbTime->y(), form->height() - form->lbTime->height());
  // A long message is centred but does not widen the window.
  form->SetMessage(QString(200, QChar('m')));
  EXPECT_EQ(form->width(), w + 16);
  EXPECT_EQ(form->lbMsg->x(), (form->width() - form->lbMsg->width()) / 2);
  EXPECT_FALSE(form->pbProgress->isVisible());
}

TEST(SplashMessages, TheServiceShowsTimedMessagesProgressWindowsAndSystemErrors) {
  TTestClock clock{46000.5};
  TWindowMessages messages;
  ScopedServices services{&clock, nullptr, &messages};
  TSplashForms& list = InfoWindows();
  const int before = list.Count();
  errno = ENOENT;
  ShowSystemError("Comm-port com5 isnt available");
  ASSERT_EQ(list.Count(), before + 1);
  TSplash_Form* error = list.Item(list.Count() - 1);
  EXPECT_EQ(error->lbTitle->text(), QString("Comm-port com5 isnt available\nNo such file or directory"));
  EXPECT_DOUBLE_EQ(error->CloseAfter, 5 * kSecond);
  {
    auto window = messages.OpenProgressWindow("wait please");
    TSplash_Form* progress = list.Item(list.Count() - 1);
    window->SetMessage("programming BM8036");
    EXPECT_EQ(progress->lbMsg->text(), QString("programming BM8036"));
    EXPECT_DOUBLE_EQ(progress->CloseAfter, 0);
  }
  EXPECT_EQ(list.Item(list.Count() - 1), nullptr);  // freed by its owner
}

}  // namespace
