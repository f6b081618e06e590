// Another application for the end-to-end tests: a small window that offers the files named
// on its command line as a drag, the way file managers offer files (text/uri-list, copy or
// move), so that a test can drag them onto Quillfold's lists with the real pointer. It
// moves and removes nothing itself; when the drag ends it prints the action that the
// target took ("move", "copy" or "none") and goes on running until it is ended.
// Usage: drag_source <x> <y> <file>...   (the window's top-left corner on the screen)
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <cstdio>

namespace {

class Source : public QLabel {
 public:
  explicit Source(QByteArray list) : QLabel("Drag source"), list_(std::move(list)) {
    setWindowTitle("Drag source");
    setAlignment(Qt::AlignCenter);
    resize(200, 120);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override { pressed_ = event->position().toPoint(); }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - pressed_).manhattanLength() <
            QApplication::startDragDistance()) {
      return;
    }
    auto* mime = new QMimeData;
    mime->setData("text/uri-list", list_);
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    const char* name = action == Qt::MoveAction   ? "move"
                       : action == Qt::CopyAction ? "copy"
                                                  : "none";
    std::printf("%s\n", name);
    std::fflush(stdout);
  }

 private:
  QByteArray list_;
  QPoint pressed_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: drag_source <x> <y> <file>...\n");
    return 2;
  }
  QByteArray list;
  for (int i = 3; i < argc; ++i) {
    // The path's bytes as they are, percent-encoded, whatever their encoding.
    list += "file://" + QByteArray(argv[i]).toPercentEncoding("/") + "\r\n";
  }
  Source source(list);
  source.move(QString(argv[1]).toInt(), QString(argv[2]).toInt());
  source.show();
  std::printf("ready\n");
  std::fflush(stdout);
  return QApplication::exec();
}
