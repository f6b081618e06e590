// Qt's side of the main run loop; see run_loop_host.h.
#include "run_loop_host.h"

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>

#include "platform/run_loop.h"

namespace platform::qt {

void hostMainRunLoop() {
  static QSocketNotifier* notifier = nullptr;
  QCoreApplication* application = QCoreApplication::instance();
  if (notifier || !application) return;
  RunLoop& loop = RunLoop::main();
  // Owned by the application, so it goes before the application does. The descriptor is
  // level-triggered: work left after one pass (a source not fully read) fires it again.
  notifier = new QSocketNotifier(loop.descriptor(), QSocketNotifier::Read, application);
  QObject::connect(notifier, &QSocketNotifier::activated, [&loop] { loop.performPending(); });
  QObject::connect(notifier, &QObject::destroyed, [] { notifier = nullptr; });
}

}  // namespace platform::qt
