#include "ui/main_window/main_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <algorithm>
#include <cmath>

#include "core/controller/manual_control.h"
#include "core/controller/raw_data.h"
#include "ui/chart/qt_chart.h"
#include "ui/main_window/caption_fit.h"
#include "ui/main_window/chart_view.h"
#include "ui/main_window/input_dialogs.h"

namespace {

// The design's font: 8 points, an average character 5 pixels wide and 13 high.
constexpr int kDesignPointSize = 8;
constexpr double kDesignCharWidth = 5;
constexpr double kDesignCharHeight = 13;
// The client area ends this far past the chart.
constexpr int kClientMargin = 4;

// The design's pixel positions at the window's font: a font with wider or taller
// characters than the design's stretches them by as much; a smaller one leaves them.
class TDesignScale {
 public:
  explicit TDesignScale(const QFont& font) {
    const QFontMetrics metrics(font);
    x_ = std::max(1.0, metrics.averageCharWidth() / kDesignCharWidth);
    y_ = std::max(1.0, metrics.height() / kDesignCharHeight);
  }
  int X(int pixels) const { return int(std::lround(pixels * x_)); }
  int Y(int pixels) const { return int(std::lround(pixels * y_)); }
  QRect Rect(int left, int top, int width, int height) const {
    return QRect(X(left), Y(top), X(width), Y(height));
  }

 private:
  double x_ = 1;
  double y_ = 1;
};

QString MemoText(const QString& text) { return QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")); }

}  // namespace

TMainForm::TMainForm(TMainServices services, TQtChart* chart, QWidget* parent)
    : QMainWindow(parent), chart_(chart) {
  setWindowTitle(QStringLiteral("Tarnhof"));
  QFont design = font();
  design.setStyleHint(QFont::SansSerif);
  design.setPointSize(kDesignPointSize);
  setFont(design);
  BuildControls();
  BuildMenu();
  services.View = this;
  if (chart_) {
    services.Chart = chart_;
    chart_->Shown = [this](const QImage& image) { Chart1->ShowImage(image); };
  }
  core_ = std::make_unique<TMainCore>(std::move(services));
}

TMainForm::~TMainForm() {
  FormDestroy();
  if (chart_) chart_->Shown = nullptr;
}

void TMainForm::BuildControls() {
  const TDesignScale scale(font());
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  QRect used;
  const auto place = [&](QWidget* control, const QString& name, QRect where) {
    control->setObjectName(name);
    control->setGeometry(where);
    used |= where;
  };
  const auto memo = [&](QPlainTextEdit*& field, const QString& name, QRect where) {
    field = new QPlainTextEdit(name == QLatin1String("memData") ? QStringLiteral("Memo1") : name, client);
    field->setReadOnly(true);
    field->setLineWrapMode(QPlainTextEdit::NoWrap);
    place(field, name, where);
  };
  const auto button = [&](QPushButton*& b, const QString& name, const QString& caption, QRect where) {
    b = new QPushButton(caption, client);
    b->setAutoDefault(false);
    place(b, name, where);
  };
  const auto edit = [&](QLineEdit*& field, const QString& name, const QString& text, QRect where) {
    field = new QLineEdit(text, client);
    place(field, name, where);
  };

  // The chart first, so that the controls above it stay on top where they touch it.
  Chart1 = new TChartView(TMainCore::ChartWidth, TMainCore::ChartHeight, client);
  place(Chart1, QStringLiteral("Chart1"),
        QRect(QPoint(scale.X(216), scale.Y(32)), QSize(TMainCore::ChartWidth, TMainCore::ChartHeight)));
  memo(memData, QStringLiteral("memData"), scale.Rect(16, 16, 185, 273));
  memo(memTerminal, QStringLiteral("memTerminal"), scale.Rect(16, 288, 185, 49));
  button(btUp, QStringLiteral("btUp"), QStringLiteral("^"), scale.Rect(88, 360, 41, 25));
  button(btMenu, QStringLiteral("btMenu"), tr("menu"), scale.Rect(8, 384, 41, 25));
  button(btLeft, QStringLiteral("btLeft"), QStringLiteral("<-"), scale.Rect(48, 384, 41, 25));
  button(btRight, QStringLiteral("btRight"), QStringLiteral("->"), scale.Rect(128, 384, 41, 25));
  button(btEnter, QStringLiteral("btEnter"), tr("Enter"), scale.Rect(168, 384, 41, 25));
  button(btDown, QStringLiteral("btDown"), QStringLiteral("_"), scale.Rect(88, 408, 41, 25));
  lbProgram = new QLabel(tr("Program"), client);
  place(lbProgram, QStringLiteral("lbProgram"), scale.Rect(8, 448, 39, 13));
  edit(edProg, QStringLiteral("edProg"), QStringLiteral("1"), scale.Rect(56, 440, 33, 21));
  button(btOn, QStringLiteral("btOn"), tr("On"), scale.Rect(96, 440, 33, 25));
  button(btOff, QStringLiteral("btOff"), tr("Off"), scale.Rect(128, 440, 33, 25));
  button(btYear, QStringLiteral("btYear"), tr("Year"), scale.Rect(216, 8, 75, 25));
  button(btMonth, QStringLiteral("btMonth"), tr("Month"), scale.Rect(296, 8, 75, 25));
  button(btWeek, QStringLiteral("btWeek"), tr("Week"), scale.Rect(376, 8, 75, 25));
  button(btDay, QStringLiteral("btDay"), tr("Day"), scale.Rect(456, 8, 75, 25));
  edit(edFtpFile, QStringLiteral("edFtpFile"), QStringLiteral("templist.txt"), scale.Rect(576, 2, 121, 21));
  button(btPut, QStringLiteral("btPut"), tr("Put"), scale.Rect(704, 0, 33, 25));
  button(btGet, QStringLiteral("btGet"), tr("Get"), scale.Rect(744, 0, 35, 25));
  // A caption in another language may be longer than the design's: its control widens
  // and pushes the controls after it on its row to the right.
  WidenToCaptions(client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  used = QRect();
  for (const QWidget* control : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) used |= control->geometry();
  client->setFixedSize(used.right() + 1 + kClientMargin, used.bottom() + 1 + kClientMargin);
  setCentralWidget(client);

  StatusBar1 = statusBar();
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  StatusPanel0 = new QLabel(StatusBar1);
  StatusPanel0->setFixedWidth(scale.X(600));
  // The second panel takes the rest of the bar, at least its design width; its text
  // never widens the window (a longer one is cut at the bar's end).
  StatusPanel1 = new QLabel(StatusBar1);
  StatusPanel1->setMinimumWidth(scale.X(50));
  StatusPanel1->setSizePolicy(QSizePolicy::Ignored, StatusPanel1->sizePolicy().verticalPolicy());
  StatusBar1->addWidget(StatusPanel0);
  StatusBar1->addWidget(StatusPanel1, 1);
  // The form sizes itself to its content.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  const struct {
    QPushButton* button;
    void (TMainForm::*handler)();
  } clicks[] = {{btMenu, &TMainForm::btMenuClick},   {btLeft, &TMainForm::btLeftClick},
                {btUp, &TMainForm::btUpClick},       {btDown, &TMainForm::btDownClick},
                {btRight, &TMainForm::btRightClick}, {btEnter, &TMainForm::btEnterClick},
                {btOn, &TMainForm::btOnClick},       {btOff, &TMainForm::btOffClick},
                {btYear, &TMainForm::btYearClick},   {btMonth, &TMainForm::btMonthClick},
                {btWeek, &TMainForm::btWeekClick},   {btDay, &TMainForm::btDayClick},
                {btPut, &TMainForm::btPutClick},     {btGet, &TMainForm::btGetClick}};
  for (const auto& c : clicks) connect(c.button, &QPushButton::clicked, this, c.handler);
  SetKeypadEnabled(false);
}

void TMainForm::BuildMenu() {
  const auto item = [this](QMenu* menu, QAction*& action, const QString& name, const QString& caption,
                           void (TMainForm::*handler)()) {
    action = menu->addAction(caption);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
  };
  QMenu* file = menuBar()->addMenu(tr("File"));
  item(file, miExit, QStringLiteral("miExit"), tr("Exit"), &TMainForm::miExitClick);
  QMenu* control = menuBar()->addMenu(tr("Control"));
  item(control, miYearPlot, QStringLiteral("miYearPlot"), tr("Year plot"), &TMainForm::miYearPlotClick);
  item(control, miMonthplot, QStringLiteral("miMonthplot"), tr("Month plot"), &TMainForm::miMonthplotClick);
  item(control, miWeekplot, QStringLiteral("miWeekplot"), tr("Week plot"), &TMainForm::miWeekplotClick);
  item(control, miDayplot, QStringLiteral("miDayplot"), tr("Day plot"), &TMainForm::miDayplotClick);
  control->addSeparator();
  item(control, miStartcontrol, QStringLiteral("miStartcontrol"), tr("8036 StartControl"),
       &TMainForm::miStartcontrolClick);
  miStartcontrol->setCheckable(true);
  item(control, mi8036Disconnect, QStringLiteral("mi8036Disconnect"), tr("8036 Disconnect "),
       &TMainForm::mi8036DisconnectClick);
  mi8036Disconnect->setCheckable(true);
  control->addSeparator();
  item(control, Se1, QStringLiteral("Se1"), tr("Remote control"), &TMainForm::Se1Click);
}

void TMainForm::FormCreate() { core_->FormCreate(); }

void TMainForm::FormDestroy() {
  if (core_) core_->FormDestroy();
}

void TMainForm::btMenuClick() { SendKey(TRawData::kKeyMenu); }
void TMainForm::btLeftClick() { SendKey(TRawData::kKeyLeft); }
void TMainForm::btUpClick() { SendKey(TRawData::kKeyUp); }
void TMainForm::btDownClick() { SendKey(TRawData::kKeyDown); }
void TMainForm::btRightClick() { SendKey(TRawData::kKeyRight); }
void TMainForm::btEnterClick() { SendKey(TRawData::kKeyEnter); }
void TMainForm::btOnClick() { SwitchFromWindow('1'); }
void TMainForm::btOffClick() { SwitchFromWindow('0'); }
void TMainForm::btYearClick() { core_->PlotClick(core_->YearPicture); }
void TMainForm::btMonthClick() { core_->PlotClick(core_->MonthPicture); }
void TMainForm::btWeekClick() { core_->PlotClick(core_->WeekPicture); }
void TMainForm::btDayClick() { core_->PlotClick(core_->DayPicture); }
void TMainForm::btPutClick() { core_->btPutClick(edFtpFile->text()); }
void TMainForm::btGetClick() { core_->btGetClick(edFtpFile->text()); }
void TMainForm::miExitClick() { close(); }
void TMainForm::miYearPlotClick() { btYear->click(); }
void TMainForm::miMonthplotClick() { btMonth->click(); }
void TMainForm::miWeekplotClick() { btWeek->click(); }
void TMainForm::miDayplotClick() { btDay->click(); }
void TMainForm::Se1Click() { core_->Se1Click(); }

void TMainForm::miStartcontrolClick() {
  if (!core_->Ready()) return;
  core_->Manual().StartControl();
  ShowControlItems();
}

void TMainForm::mi8036DisconnectClick() {
  if (!core_->Ready()) return;
  core_->Manual().mi8036DisconnectClick();
  ShowControlItems();
}

void TMainForm::ShowControlItems() {
  const TManualControl& manual = core_->Manual();
  SetStartControlItem(manual.StartControlEnabled, manual.StartControlChecked);
  SetDisconnectItem(manual.DisconnectChecked);
}

void TMainForm::SendKey(quint8 code) {
  if (core_->Ready()) core_->Manual().SendKey(code);
}

void TMainForm::SwitchFromWindow(char state) {
  if (!core_->Ready()) return;
  core_->Manual().ProgText = edProg->text();
  core_->Manual().SwitchFromWindow(state);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  event->accept();
  for (QDialog* dialog : findChildren<QDialog*>())
    if (dialog->isVisible()) dialog->reject();
  emit Closed();
}

void TMainForm::SetCaption(const QString& caption) { setWindowTitle(caption); }

void TMainForm::ShowData(const QString& data, const QString& terminal) {
  memData->setPlainText(MemoText(data));
  memTerminal->setPlainText(MemoText(terminal));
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

void TMainForm::TraceAdded(const QString&, const QString& trace) {
  StatusPanel0->setText(trace);
  StatusPanel0->setToolTip(trace);
}

void TMainForm::ShowStatus(const QString& trace, const QString& transfer) {
  StatusPanel0->setText(trace);
  StatusPanel0->setToolTip(trace);
  StatusPanel1->setText(transfer);
  StatusPanel1->setToolTip(transfer);
}

QString TMainForm::InputBox(const QString& caption, const QString& prompt, const QString& text) {
  if (core_->Closing) return text;
  return AskTextInDialog(this, caption, prompt, text);
}
