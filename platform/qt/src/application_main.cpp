// The application main function of the Qt backend: checks that there is a display, makes
// the QApplication, launches the application from its package and runs Qt's event loop.
#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/application.h"
#include "platform/bundle.h"
#include "platform/interface_file.h"
#include "platform/path.h"
#include "qt_application.h"
#include "run_loop_host.h"

namespace platform {
namespace {

std::string programName;
std::string firstStartupWarning;

bool environmentHas(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// While the QApplication is made, Qt's messages are held back; a fatal one (no platform
// plugin could connect) becomes one line on standard error and ends the process.
void startupMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) {
    if (firstStartupWarning.empty()) firstStartupWarning = message.toStdString();
    return;
  }
  const char* display = std::getenv("DISPLAY");
  std::string reason =
      firstStartupWarning.empty() ? message.split('\n').first().toStdString() : firstStartupWarning;
  std::fprintf(stderr, "%s: cannot open the display%s%s%s (%s).\n", programName.c_str(),
               display ? " \"" : "", display ? display : "", display ? "\"" : "", reason.c_str());
  std::_Exit(1);
}

[[noreturn]] void failToStart(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", programName.c_str(), what.c_str());
  std::exit(1);
}

}  // namespace

int ApplicationMain(int argc, char** argv) {
  const Bundle& bundle = Bundle::mainBundle();
  std::string info = path::appendingPathComponent(bundle.bundlePath(), "Contents/Info");
  programName = infoValue(info, "BundleName")
                    .value_or(argc > 0 ? path::lastPathComponent(argv[0]) : "application");
  if (!environmentHas("QT_QPA_PLATFORM") && !environmentHas("DISPLAY") &&
      !environmentHas("WAYLAND_DISPLAY")) {
    failToStart("no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set).");
  }

  // Under an inherited file-size limit a copy across file systems must fail with an error
  // and be taken back, not end the application half-way with a partial copy left behind.
  std::signal(SIGXFSZ, SIG_IGN);

  qInstallMessageHandler(startupMessages);
  int status = 0;
  {
    QApplication qtApplication(argc, argv);
    qInstallMessageHandler(nullptr);
    QApplication::setApplicationName(QString::fromStdString(programName));
    QApplication::setApplicationDisplayName(QString::fromStdString(programName));
    QApplication::setDesktopFileName(
        QString::fromStdString(infoValue(info, "BundleIdentifier").value_or(Bundle::kIdentifier)));
    // Closing the last window ends the application only when its delegate says so.
    QApplication::setQuitOnLastWindowClosed(false);

    qt::hostMainRunLoop();

    qt::QtApplication application;
    std::string error;
    if (!application.launch(bundle, &error)) failToStart(error);
    status = QApplication::exec();
  }
  std::exit(status);
}

}  // namespace platform
