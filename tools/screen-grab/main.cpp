// screen-grab OUT.png: grabs the whole screen of the X display ($DISPLAY) and saves the
// part that is not the black root window (Xvfb -br), so a lone window comes out at its
// own size, frame and all. Exit code 1 when nothing but the root is on the screen.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screen-grab OUT.png\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    std::fprintf(stderr, "screen-grab: no screen\n");
    return 1;
  }
  const QImage shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
  QRect drawn;
  for (int y = 0; y < shot.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
    for (int x = 0; x < shot.width(); ++x)
      if (qRgb(qRed(line[x]), qGreen(line[x]), qBlue(line[x])) != qRgb(0, 0, 0)) drawn |= QRect(x, y, 1, 1);
  }
  if (drawn.isEmpty()) {
    std::fprintf(stderr, "screen-grab: the screen is empty\n");
    return 1;
  }
  if (!shot.copy(drawn).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "screen-grab: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
