// Another application for the end-to-end tests: a small window that offers the files named
// on its command line as a drag, the way file managers offer files (text/uri-list, copy or
// move), so that a test can drag them onto Quillfold's lists with the real pointer. It
// moves and removes nothing itself. It prints "ready" once its window shows; during a drag,
// "moved <x> <y>" for each pointer move that the drag takes and "answered accepted" or
// "answered refused" for each answer of the window under the pointer; when the drag ends,
// the action that the target took ("move", "copy" or "none"). It goes on running until it
// is ended.
// Usage: drag_source <x> <y> <file>...   (the window's top-left corner on the screen)
//
// Why the moves and answers: a drag between two X clients tells the target where the
// pointer is only once the target has answered the last such message, and a release is a
// drop only where the last answer accepted one. A test that releases must first know that
// the target has answered for the place of the release, as the cursor shows a user.
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

namespace {

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// The target's answers, as the X server hands them to this client, before Qt's drag reads
// them.
class Answers : public QAbstractNativeEventFilter {
 public:
  explicit Answers(xcb_connection_t* connection) {
    static const char name[] = "XdndStatus";
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (reply) status_ = reply->atom;
    std::free(reply);
  }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || status_ == XCB_NONE) return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
    if (client->type == status_) {
      say(client->data.data32[1] & 1 ? "answered accepted" : "answered refused");
    }
    return false;
  }

 private:
  xcb_atom_t status_ = XCB_NONE;
};

// The pointer moves that the drag takes, in the order it takes them. Installed once the drag
// runs, after the drag's own filter, so that it sees each move just before the drag does.
class Moves : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseMove && watched->isWindowType()) {
      QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
      std::printf("moved %d %d\n", at.x(), at.y());
      std::fflush(stdout);
    }
    return false;
  }
};

class Source : public QLabel {
 public:
  explicit Source(QByteArray list) : QLabel("Drag source"), list_(std::move(list)) {
    setWindowTitle("Drag source");
    setAlignment(Qt::AlignCenter);
    resize(200, 120);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QLabel::paintEvent(event);
    if (!shown_) say("ready");
    shown_ = true;
  }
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
    Moves moves;
    QTimer::singleShot(0, &moves, [&moves] { qApp->installEventFilter(&moves); });
    Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    qApp->removeEventFilter(&moves);
    say(action == Qt::MoveAction ? "move" : action == Qt::CopyAction ? "copy" : "none");
  }

 private:
  QByteArray list_;
  QPoint pressed_;
  bool shown_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: drag_source <x> <y> <file>...\n");
    return 2;
  }
  auto* x11 = application.nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) {
    std::fprintf(stderr, "drag_source: needs an X server\n");
    return 2;
  }
  Answers answers(x11->connection());
  application.installNativeEventFilter(&answers);
  QByteArray list;
  for (int i = 3; i < argc; ++i) {
    // The path's bytes as they are, percent-encoded, whatever their encoding.
    list += "file://" + QByteArray(argv[i]).toPercentEncoding("/") + "\r\n";
  }
  Source source(list);
  source.move(QString(argv[1]).toInt(), QString(argv[2]).toInt());
  source.show();
  return QApplication::exec();
}
