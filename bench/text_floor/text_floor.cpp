// The text floor of the window benchmarks: what any Qt Widgets program pays to show the texts of
// Quillmere's first screen. One 360 x 700 window of plain default-style widgets (no style sheet, no
// data, linked against QtWidgets alone) with the same visible texts in the same families, sizes and
// weights: the add field's placeholder, the group header, a dozen row titles and the three tab
// labels.
//   text_floor first-frame [zh|en]   prints "first-frame" once the first frame is drawn and quits
//   text_floor idle-rss [zh|en]      three seconds after the first frame prints "rss <kB>" and quits
// The language defaults to Chinese, Quillmere's default.

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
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

// Quillmere's type scale: families, pixel size, weight.
QFont typeFont(int pixels, QFont::Weight weight) {
  QFont f;
  f.setFamilies({QStringLiteral("Inter"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Color Emoji"),
                 QStringLiteral("sans-serif")});
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(pixels);
  f.setWeight(weight);
  return f;
}

QLabel* label(const QString& text, const QFont& f, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setFont(f);
  return l;
}

class TextWindow final : public QWidget {
 public:
  TextWindow(QByteArray probe, bool chinese) : probe_(std::move(probe)) {
    auto* column = new QVBoxLayout(this);
    auto* field = new QLineEdit(this);
    field->setFont(typeFont(14, QFont::Normal));
    field->setPlaceholderText(chinese ? QStringLiteral("埋一个土豆，回车添加")
                                      : QStringLiteral("Plant a todo, press Enter to add"));
    column->addWidget(field);
    // The store of the benchmarks has 10,000 tasks without deadline: one group, whose header is the
    // same characters in both languages.
    column->addWidget(label(QStringLiteral("当下 (10000)"), typeFont(12, QFont::Bold), this));
    for (int i = 0; i < 12; ++i) {
      column->addWidget(label(QStringLiteral("Task %1").arg(i), typeFont(16, QFont::Normal), this));
    }
    column->addStretch(1);
    auto* tabs = new QHBoxLayout;
    const QStringList names = chinese ? QStringList{QStringLiteral("土豆"), QStringLiteral("番茄"), QStringLiteral("仓库")}
                                      : QStringList{QStringLiteral("Todo"), QStringLiteral("Tomato"),
                                                    QStringLiteral("Warehouse")};
    for (int i = 0; i < names.size(); ++i) {
      auto* tab = label(names[i], typeFont(12, QFont::DemiBold), this);
      tab->setAlignment(Qt::AlignCenter);
      tabs->addWidget(tab, 1);
    }
    column->addLayout(tabs);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (painted_) return;
    painted_ = true;
    // After this frame has been handed to the window system.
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
  const bool chinese = QByteArray(argc > 2 ? argv[2] : "zh") != "en";
  QApplication app(argc, argv);
  TextWindow w(probe, chinese);
  w.setWindowTitle(QStringLiteral("Text floor"));
  w.resize(360, 700);
  w.show();
  return QApplication::exec();
}
