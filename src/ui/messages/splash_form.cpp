#include "ui/messages/splash_form.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <cmath>

#include "core/support/runtime.h"
#include "ui/messages/splash_forms.h"

namespace {

QString Lines(const QString& text) {
  QString lines = text;
  lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return lines;
}

void CentreHorizontally(QLabel* label, int clientWidth) {
  label->move((clientWidth - label->width()) / 2, label->y());
}

}  // namespace

TSplash_Form::TSplash_Form(TSplashForms& list)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      lbTitle(new QLabel(QStringLiteral(" "), this)),
      lbMsg(new QLabel(QStringLiteral(" "), this)),
      lbTime(new QLabel(QStringLiteral(" "), this)),
      pbProgress(new QProgressBar(this)),
      list_(list) {
  OpenedAt = Clock().Now();
  setWindowTitle(QCoreApplication::translate("TSplash_Form", "info"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  for (QLabel* label : {lbTitle, lbMsg, lbTime}) {
    label->setAlignment(Qt::AlignCenter);
    label->adjustSize();
  }
  pbProgress->hide();
  pbProgress->setRange(0, 1000);
  pbProgress->setTextVisible(false);
  Timer1.setInterval(1000);
  QObject::connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1.start();
  list_.Register(this);
}

TSplash_Form::~TSplash_Form() { list_.Forget(this); }

void TSplash_Form::Open(const QString& title, TDateTime closeAfter) {
  CloseAfter = closeAfter;
  lbTitle->setText(Lines(title));
  lbTitle->adjustSize();
  QCoreApplication::processEvents();
  FormResize();
  show();
}

void TSplash_Form::SetMessage(const QString& text) {
  lbMsg->setText(Lines(text));
  lbMsg->adjustSize();
  CentreHorizontally(lbMsg, width());
  QCoreApplication::processEvents();
}

void TSplash_Form::Timer1Timer() {
  if (TimerBusy) return;
  TimerBusy = true;
  const TDateTime open = Clock().Now() - OpenedAt;
  lbTime->setText(QString::number(std::llround(open * 86400.0)));
  lbTime->adjustSize();
  CentreHorizontally(lbTime, width());
  // In whole milliseconds: three one-second steps of the clock are three seconds, not
  // a rounding error more.
  if (CloseAfter > 0 && std::llround(open * 86400000.0) > std::llround(CloseAfter * 86400000.0)) hide();
  TimerBusy = false;
}

void TSplash_Form::FormResize() {
  const int clientWidth = std::max(lbTitle->width() + 16, 200);
  lbTitle->move((clientWidth - lbTitle->width()) / 2, 8);
  const int msgTop = std::max(clientWidth * 3 / 8, lbTitle->y() + lbTitle->height() + 8);
  lbMsg->move(lbMsg->x(), msgTop);
  CentreHorizontally(lbMsg, clientWidth);
  const int clientHeight = msgTop + lbMsg->height() + 2 * lbTime->height() + 8;
  lbTime->move((clientWidth - lbTime->width()) / 2, clientHeight - lbTime->height());
  pbProgress->setGeometry(8, lbTime->y() - pbProgress->height(), clientWidth - 16, pbProgress->height());
  setFixedSize(clientWidth, clientHeight);
}
