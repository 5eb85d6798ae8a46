// The floor of the window benchmarks: a bare Qt Widgets program (QApplication and one QWidget that
// fills itself, linked against QtWidgets alone), started the way bench_window starts Quillmere.
//   bare_window first-frame [WxH]   prints "first-frame" once the first frame is drawn and quits
//   bare_window idle-rss [WxH]      three seconds after the first frame prints "rss <kB>" and quits
// The size defaults to the main window's, 360 x 700.

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

QByteArray rssKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return {};
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0);
  }
  return {};
}

class BareWindow final : public QWidget {
 public:
  explicit BareWindow(QByteArray probe) : probe_(std::move(probe)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (painted_) return;
    painted_ = true;
    QTimer::singleShot(0, this, [this] { onFirstFrame(); });
  }

 private:
  void onFirstFrame() {
    if (probe_ == "first-frame") {
      std::printf("first-frame\n");
      std::fflush(stdout);
      QCoreApplication::quit();
      return;
    }
    QTimer::singleShot(3000, [] {
      std::printf("rss %s\n", rssKb().constData());
      std::fflush(stdout);
      QCoreApplication::quit();
    });
  }

  QByteArray probe_;
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const QByteArray probe = argc > 1 ? argv[1] : "first-frame";
  const QList<QByteArray> wh = QByteArray(argc > 2 ? argv[2] : "").split('x');
  QApplication app(argc, argv);
  BareWindow w(probe);
  w.setWindowTitle(QStringLiteral("Bare"));
  w.resize(wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].toInt()) : QSize(360, 700));
  w.show();
  return QApplication::exec();
}
