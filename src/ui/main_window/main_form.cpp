#include "ui/main_window/main_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTime>
#include <QVBoxLayout>

#include "core/controller/manual_control.h"
#include "core/controller/raw_data.h"

namespace {

QPlainTextEdit* MakeMemo(QWidget* parent, const QString& text, int lines) {
  auto* memo = new QPlainTextEdit(text, parent);
  memo->setReadOnly(true);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  const int lineHeight = memo->fontMetrics().lineSpacing();
  memo->setMinimumHeight(lineHeight * lines + 12);
  return memo;
}

QPushButton* MakeButton(QWidget* parent, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setMinimumWidth(44);
  return button;
}

}  // namespace

TMainForm::TMainForm(TMainServices services, QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Tarnhof"));
  BuildControls();
  services.View = this;
  core_ = std::make_unique<TMainCore>(std::move(services));
}

TMainForm::~TMainForm() { FormDestroy(); }

void TMainForm::BuildControls() {
  auto* central = new QWidget(this);
  auto* columns = new QHBoxLayout(central);

  auto* left = new QVBoxLayout;
  memData = MakeMemo(central, QStringLiteral("Memo1"), 18);
  memData->setMinimumWidth(260);
  memTerminal = MakeMemo(central, QStringLiteral("memTerminal"), 2);
  memTerminal->setMaximumHeight(memTerminal->minimumHeight());
  left->addWidget(memData, 1);
  left->addWidget(memTerminal);

  auto* keypad = new QGridLayout;
  btUp = MakeButton(central, QStringLiteral("^"));
  btMenu = MakeButton(central, QStringLiteral("menu"));
  btLeft = MakeButton(central, QStringLiteral("<-"));
  btRight = MakeButton(central, QStringLiteral("->"));
  btEnter = MakeButton(central, QStringLiteral("Enter"));
  btDown = MakeButton(central, QStringLiteral("_"));
  keypad->addWidget(btUp, 0, 2);
  keypad->addWidget(btMenu, 1, 0);
  keypad->addWidget(btLeft, 1, 1);
  keypad->addWidget(btRight, 1, 3);
  keypad->addWidget(btEnter, 1, 4);
  keypad->addWidget(btDown, 2, 2);
  left->addLayout(keypad);

  auto* onOff = new QHBoxLayout;
  auto* lbProgram = new QLabel(QStringLiteral("Program"), central);
  edProg = new QLineEdit(QStringLiteral("1"), central);
  edProg->setMaximumWidth(48);
  btOn = MakeButton(central, QStringLiteral("On"));
  btOff = MakeButton(central, QStringLiteral("Off"));
  onOff->addWidget(lbProgram);
  onOff->addWidget(edProg);
  onOff->addWidget(btOn);
  onOff->addWidget(btOff);
  onOff->addStretch(1);
  left->addLayout(onOff);
  columns->addLayout(left);

  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(QStringLiteral("Trace"), central));
  memTrace = MakeMemo(central, QString(), 20);
  memTrace->setMinimumWidth(420);
  memTrace->setMaximumBlockCount(2000);
  right->addWidget(memTrace, 1);
  columns->addLayout(right, 1);
  setCentralWidget(central);

  QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
  miExit = file->addAction(QStringLiteral("Exit"));
  QMenu* control = menuBar()->addMenu(QStringLiteral("Control"));
  miStartcontrol = control->addAction(QStringLiteral("8036 StartControl"));
  miStartcontrol->setCheckable(true);
  mi8036Disconnect = control->addAction(QStringLiteral("8036 Disconnect "));
  mi8036Disconnect->setCheckable(true);

  statusTrace = new QLabel(this);
  statusTrace->setMinimumWidth(600);
  statusTransfer = new QLabel(this);
  statusTransfer->setMinimumWidth(50);
  statusBar()->addWidget(statusTrace, 1);
  statusBar()->addWidget(statusTransfer);

  connect(miExit, &QAction::triggered, this, &QWidget::close);
  // A checkable item toggles its own mark when triggered; the core decides the mark.
  connect(miStartcontrol, &QAction::triggered, this, [this] {
    miStartcontrol->setChecked(core_->Manual().StartControlChecked);
    core_->Manual().StartControl();
  });
  connect(mi8036Disconnect, &QAction::triggered, this, [this] {
    mi8036Disconnect->setChecked(core_->Manual().DisconnectChecked);
    core_->Manual().mi8036DisconnectClick();
  });
  const struct {
    QPushButton* button;
    quint8 code;
  } keys[] = {{btMenu, TRawData::kKeyMenu},   {btLeft, TRawData::kKeyLeft},
              {btRight, TRawData::kKeyRight}, {btUp, TRawData::kKeyUp},
              {btDown, TRawData::kKeyDown},   {btEnter, TRawData::kKeyEnter}};
  for (const auto& k : keys) {
    const quint8 code = k.code;
    connect(k.button, &QPushButton::clicked, this, [this, code] { SendKey(code); });
  }
  connect(btOn, &QPushButton::clicked, this, [this] { SwitchFromWindow('1'); });
  connect(btOff, &QPushButton::clicked, this, [this] { SwitchFromWindow('0'); });
  SetKeypadEnabled(false);
}

void TMainForm::FormCreate() { core_->FormCreate(); }

void TMainForm::FormDestroy() {
  if (core_) core_->FormDestroy();
}

void TMainForm::SendKey(quint8 code) { core_->Manual().SendKey(code); }

void TMainForm::SwitchFromWindow(char state) {
  core_->Manual().ProgText = edProg->text();
  core_->Manual().SwitchFromWindow(state);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (FormCloseQuery())
    event->accept();
  else
    event->ignore();
}

void TMainForm::SetCaption(const QString& caption) { setWindowTitle(caption); }

void TMainForm::ShowData(const QString& data, const QString& terminal) {
  memData->setPlainText(QString(data).replace(QLatin1String("\r\n"), QLatin1String("\n")));
  memTerminal->setPlainText(QString(terminal).replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

void TMainForm::SetKeypadEnabled(bool enabled) {
  for (QPushButton* b : {btMenu, btLeft, btRight, btUp, btDown, btEnter, btOn, btOff}) b->setEnabled(enabled);
}

void TMainForm::SetProgText(const QString& text) { edProg->setText(text); }

void TMainForm::SetStartControlItem(bool enabled, bool checked) {
  miStartcontrol->setEnabled(enabled);
  miStartcontrol->setChecked(checked);
}

void TMainForm::SetDisconnectItem(bool checked) { mi8036Disconnect->setChecked(checked); }

void TMainForm::TraceAdded(const QString& text, const QString& trace) {
  statusTrace->setText(trace);
  if (!text.isEmpty())
    memTrace->appendPlainText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss ")) + text);
}

void TMainForm::ShowStatus(const QString& trace, const QString& transfer) {
  statusTrace->setText(trace);
  statusTransfer->setText(transfer);
}
