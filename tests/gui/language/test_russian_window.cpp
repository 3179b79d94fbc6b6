// The window, its input boxes and its message windows in Russian, on a real X server:
// every caption translated, every caption whole within its control, no control
// covering another, and a screenshot of the window for a person to look at.
#include <gtest/gtest.h>

#include "support/qt_printers.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QFile>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QLabel>
#include <QMenuBar>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <memory>

#include <csignal>
#include <sys/types.h>

#include "core/app/config.h"
#include "core/app/main_core.h"
#include "core/support/runtime.h"
#include "platform/serial/posix_port_system.h"
#include "support/file_bytes.h"
#include "support/program_finder.h"
#include "support/temp_dir.h"
#include "ui/language/window_language.h"
#include "ui/main_window/input_dialogs.h"
#include "ui/main_window/main_form.h"
#include "ui/messages/splash_form.h"
#include "ui/messages/splash_forms.h"
#include "ui/messages/window_messages.h"

namespace {

// The part of a button or label its caption is drawn in, as the style lays it out.
QRect TextArea(const QWidget* control) {
  if (const auto* b = qobject_cast<const QPushButton*>(control)) {
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = b->text();
    if (b->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
    if (b->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
    return b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
  }
  return control->contentsRect();
}

QString Caption(const QWidget* control) {
  if (const auto* b = qobject_cast<const QPushButton*>(control)) return b->text();
  if (const auto* l = qobject_cast<const QLabel*>(control)) return l->text();
  return QString();
}

// Every caption of the controls in `parent` fits its text area, every text area is
// clear of the other controls, and two controls share at most a border (the design
// lets neighbours overlap by a pixel, two at a larger font).
void ExpectNothingCutOrCovered(const QWidget* parent) {
  const QList<QWidget*> controls = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (const QWidget* c : controls) {
    if (!c->isVisible()) continue;
    const QString text = Caption(c);
    SCOPED_TRACE(c->objectName().toStdString() + " \"" + text.toStdString() + "\"");
    if (!text.isEmpty()) {
      const QRect area = TextArea(c);
      EXPECT_LE(c->fontMetrics().horizontalAdvance(text), area.width());
      EXPECT_LE(c->fontMetrics().height(), area.height() + 2);
      const QRect placed = area.translated(c->pos());
      for (const QWidget* other : controls) {
        if (other != c && other->isVisible()) {
          EXPECT_FALSE(placed.intersects(other->geometry())) << "under " << other->objectName().toStdString();
        }
      }
    }
    for (const QWidget* other : controls) {
      if (other <= c || !other->isVisible()) continue;
      const QRect both = c->geometry() & other->geometry();
      EXPECT_TRUE(both.isEmpty() || both.width() <= 2 || both.height() <= 2)
          << "covers " << other->objectName().toStdString() << " by " << both.width() << "x" << both.height();
    }
  }
}

// The captions of the window by control and menu item: "btYear" -> "Year".
QMap<QString, QString> Captions(const TMainForm& w) {
  QMap<QString, QString> captions;
  for (const QWidget* c : w.centralWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!Caption(c).isEmpty()) captions.insert(c->objectName(), Caption(c));
  for (QAction* top : w.menuBar()->actions()) {
    captions.insert(QStringLiteral("menu ") + top->text(), top->text());
    for (QAction* a : top->menu()->actions())
      if (!a->isSeparator()) captions.insert(a->objectName(), a->text());
  }
  return captions;
}

class RussianWindow : public ::testing::Test {
 protected:
  void SetUp() override { QDir().mkdir(QStringLiteral("ports")); }
  void TearDown() override { form.reset(); }

  void WriteConfig(const QString& data) {
    WriteBytes(QStringLiteral("tarnhof.xml"),
               (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n <data title=\"Дача\" "
                               "ports=\"ports\" ") +
                data + QStringLiteral(" />\r\n <temperature T1=\"Кухня\" />\r\n</tarnhof>\r\n"))
                   .toUtf8());
  }
  TMainForm& Open() {
    TMainServices s;
    s.BaseName = QStringLiteral("tarnhof");
    s.RunTimers = false;
    s.MakePortSystem = [](const TConfig& c) -> std::unique_ptr<IPortSystem> {
      return std::make_unique<TPosixPortSystem>(TPortOptions{c.PortsFolder, c.Port});
    };
    form = std::make_unique<TMainForm>(std::move(s));
    form->FormCreate();
    form->show();
    return *form;
  }
  // The language as the program chooses it: from the configuration, before the window.
  static void UseConfiguredLanguage() {
    static bool installed = false;
    const TConfig config = ReadConfig(TConfigFile::Load(QStringLiteral("tarnhof.xml")));
    ASSERT_EQ(config.Language, QStringLiteral("ru"));
    if (!installed) {
      ASSERT_TRUE(UseWindowLanguage(config.Language));
    }
    installed = true;
  }

  TInTempDir dir;
  TWindowMessages messages;
  ScopedServices services{nullptr, nullptr, &messages};
  std::unique_ptr<TMainForm> form;
};

TEST_F(RussianWindow, EveryCaptionIsRussianWholeAndUncovered) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under xvfb-run";
  WriteConfig(QStringLiteral("language=\"ru\""));
  // The English captions first, while no translation is installed.
  const QMap<QString, QString> english = Captions(Open());
  form.reset();
  ASSERT_NO_FATAL_FAILURE(UseConfiguredLanguage());
  TMainForm& w = Open();
  QElapsedTimer waited;
  waited.start();
  while (!(w.windowHandle() && w.windowHandle()->isExposed()) && waited.elapsed() < 30000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_TRUE(w.windowHandle() && w.windowHandle()->isExposed()) << "the window never showed";
  QCoreApplication::processEvents();

  // Every caption that is a word became a Russian one; the arrows stay.
  const QMap<QString, QString> russian = Captions(w);
  EXPECT_EQ(russian.size(), english.size());
  const QStringList symbols{"^", "<-", "->", "_"};
  for (auto e = english.constBegin(); e != english.constEnd(); ++e) {
    if (e.key().startsWith(QLatin1String("menu "))) continue;
    SCOPED_TRACE(e.key().toStdString());
    if (symbols.contains(e.value())) EXPECT_EQ(russian.value(e.key()), e.value());
    else EXPECT_NE(russian.value(e.key()), e.value());
  }
  EXPECT_EQ(w.btYear->text(), QStringLiteral("Год"));
  EXPECT_EQ(w.lbProgram->text(), QStringLiteral("Программа"));
  EXPECT_EQ(w.btPut->text(), QStringLiteral("Отправить"));
  EXPECT_EQ(w.menuBar()->actions().value(0)->text(), QStringLiteral("Файл"));
  EXPECT_EQ(w.menuBar()->actions().value(1)->text(), QStringLiteral("Управление"));
  // The house's own words stay.
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Дача"));

  ExpectNothingCutOrCovered(w.centralWidget());
  // Qt's own words (an edit field's menu) come from Qt's translation, where the system
  // has it (Debian's qt6-translations-l10n).
  if (QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm"))) {
    std::unique_ptr<QMenu> menu(w.edFtpFile->createStandardContextMenu());
    QStringList items;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) items << a->text();
    EXPECT_FALSE(items.isEmpty());
    EXPECT_FALSE(items.join(QLatin1Char(',')).contains(QLatin1String("Copy"))) << items.join(QLatin1Char(',')).toStdString();
  }
  // The menus and the bar fit the window, the window the screen.
  EXPECT_LE(w.menuBar()->sizeHint().width(), w.width());
  for (QAction* top : w.menuBar()->actions()) {
    QMenu* menu = top->menu();
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) {
        EXPECT_LE(menu->fontMetrics().horizontalAdvance(a->text()), menu->sizeHint().width()) << a->text().toStdString();
      }
  }
  EXPECT_TRUE(w.screen()->availableGeometry().contains(w.frameGeometry()))
      << w.frameGeometry().width() << "x" << w.frameGeometry().height();

  // The picture a person checks: the window as the X server shows it.
  QCoreApplication::processEvents();
  const QImage shot = w.screen()->grabWindow(0, w.frameGeometry().x(), w.frameGeometry().y(),
                                              w.frameGeometry().width(), w.frameGeometry().height())
                          .toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.size(), w.frameGeometry().size() * w.devicePixelRatio());
  // Not one colour: the controls were drawn.
  QSet<QRgb> colours;
  for (int y = 0; y < shot.height(); y += 4)
    for (int x = 0; x < shot.width(); x += 4) colours.insert(shot.pixel(x, y));
  EXPECT_GT(colours.size(), 8);
  const QString out = qEnvironmentVariable("TARNHOF_SCREENSHOT");
  if (!out.isEmpty()) {
    EXPECT_TRUE(shot.save(out, "PNG")) << out.toStdString();
  }
}

// The input boxes and the message windows speak Russian too, their captions whole.
TEST_F(RussianWindow, DialogsAndMessageWindowsAreRussianAndWhole) {
  WriteConfig(QStringLiteral("language=\" RU \""));
  ASSERT_NO_FATAL_FAILURE(UseConfiguredLanguage());
  TMainForm& w = Open();

  QStringList seen;
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    QCoreApplication::processEvents();
    for (QPushButton* b : box->findChildren<QPushButton*>()) {
      seen << b->text();
      EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), TextArea(b).width()) << b->text().toStdString();
    }
    for (QLabel* l : box->findChildren<QLabel*>())
      if (!l->text().isEmpty()) {
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width());
      }
    seen << box->windowTitle() + QLatin1Char('|') + box->labelText();
    box->reject();
  });
  answer.start();
  w.Se1->trigger();  // the remote-control box, cancelled
  answer.stop();
  EXPECT_TRUE(seen.contains(QStringLiteral("ОК"))) << seen.join(QLatin1Char(',')).toStdString();
  EXPECT_TRUE(seen.contains(QStringLiteral("Отмена"))) << seen.join(QLatin1Char(',')).toStdString();
  EXPECT_TRUE(seen.contains(QStringLiteral("Введите команду|например: P1=\"0\"")))
      << seen.join(QLatin1Char(',')).toStdString();

  // The Russian yes confirms the command as Y does; the Russian no does not.
  const auto command = [&](const QStringList& answers) {
    QStringList left = answers;
    QTimer reply;
    reply.setInterval(20);
    QPointer<QInputDialog> last;
    QObject::connect(&reply, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible() || box == last) return;
      last = box;
      if (left.isEmpty()) {
        box->reject();
        return;
      }
      box->setTextValue(left.takeFirst());
      box->accept();
    });
    reply.start();
    w.Se1->trigger();
    reply.stop();
    return QFile::exists(QStringLiteral("tmp.txt")) ? QString::fromUtf8(FileBytes(QStringLiteral("tmp.txt")))
                                                   : QString();
  };
  EXPECT_TRUE(command({QStringLiteral("P1=\"1\""), QStringLiteral("Н")}).isEmpty());
  EXPECT_TRUE(command({QStringLiteral("P1=\"1\""), QStringLiteral("д")}).contains(QStringLiteral("P1=\"1\"")));

  // StartControl's timed message, as the program shows it.
  ASSERT_TRUE(w.miStartcontrol->isEnabled());
  w.miStartcontrol->trigger();
  TSplash_Form* message = nullptr;
  for (int i = InfoWindows().Count() - 1; i >= 0 && !message; --i) message = InfoWindows().Item(i);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->lbTitle->text(), QStringLiteral("Подождите несколько секунд"));
  EXPECT_EQ(message->windowTitle(), QStringLiteral("сообщение"));
  EXPECT_LE(message->lbTitle->fontMetrics().horizontalAdvance(message->lbTitle->text()),
            message->lbTitle->contentsRect().width());
  EXPECT_TRUE(message->rect().contains(message->lbTitle->geometry()));
}

// The program itself: with a window it speaks the configured language from its first
// message on (the translation is in place before start-up); without one it keeps its
// English words whatever the setting, since its lines go to the journal. The message
// of a changed FTP host (a first run in the folder stored the old one) is copied to
// standard error in both runs.
TEST(RussianProgram, TheWindowRunSpeaksTheSettingAndTheHeadlessRunEnglish) {
  ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under xvfb-run";
  const QString changed = QStringLiteral("127.0.0.1:9 to 127.0.0.1:7"), changedRu = QStringLiteral("127.0.0.1:9 на 127.0.0.1:7");
  const struct {
    const char* language;
    bool headless;
    QString says;
    QString never;
  } cases[] = {
      {"ru", false, QStringLiteral("FTP: сервер сменился с ") + changedRu, QStringLiteral("host changed")},
      {"en", false, QStringLiteral("FTP host changed from ") + changed, QStringLiteral("сервер")},
      {"ru", true, QStringLiteral("FTP host changed from ") + changed, QStringLiteral("сервер")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + (c.headless ? " headless" : " window"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath(QStringLiteral("ports"));
    // Runs the program until its standard error holds `until` (or it ends), then ends
    // it; what it said. Ports 9 and 7 of the loopback refuse: nothing is published,
    // nobody is asked.
    const auto run = [&](const QString& host, bool headless, const QString& until) {
      EXPECT_TRUE(WriteBytes(dir.filePath(QStringLiteral("tarnhof.xml")),
                             QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n"
                                            " <data title=\"Дача\" ports=\"ports\" language=\"%1\" />\r\n"
                                            " <ftp host=\"%2\" user=\"u\" pw=\"p\" />\r\n</tarnhof>\r\n")
                                 .arg(QLatin1String(c.language), host)
                                 .toUtf8()));
      QProcess program;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
      env.remove(QStringLiteral("QT_QPA_PLATFORM"));
      program.setProcessEnvironment(env);
      program.setWorkingDirectory(dir.path());
      QStringList args{QStringLiteral("--cycle-ms"), QStringLiteral("60000")};
      if (headless) args.prepend(QStringLiteral("--headless"));
      program.start(FindProgram(QStringLiteral("src/app/tarnhof")), args);
      if (!program.waitForStarted(10000)) return QStringLiteral("did not start");
      program.closeWriteChannel();
      QByteArray said;
      QElapsedTimer waited;
      waited.start();
      while (!QString::fromUtf8(said).contains(until) && program.state() != QProcess::NotRunning &&
             waited.elapsed() < 60000) {
        program.waitForReadyRead(200);
        said += program.readAllStandardError();
      }
      // processId() is 0 once the program has ended; kill(0) would hit the whole group.
      if (program.processId() > 0) ::kill(pid_t(program.processId()), SIGTERM);
      if (!program.waitForFinished(15000)) program.kill();
      said += program.readAllStandardError();
      EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(program.exitCode(), 0) << said.toStdString();
      return QString::fromUtf8(said);
    };
    // The first run stores its host during start-up, before the command check says
    // its word.
    const QString first = run(QStringLiteral("127.0.0.1:9"), true, QStringLiteral("commands not signed"));
    ASSERT_TRUE(first.contains(QStringLiteral("commands not signed"))) << first.toStdString();
    const QString text = run(QStringLiteral("127.0.0.1:7"), c.headless, QStringLiteral("127.0.0.1:7"));
    EXPECT_TRUE(text.contains(c.says)) << text.toStdString();
    EXPECT_FALSE(text.contains(c.never)) << text.toStdString();
  }
}

}  // namespace
