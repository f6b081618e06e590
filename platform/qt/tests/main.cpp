// Runs the Qt backend's tests inside one QApplication on the offscreen platform (also when
// CTest lists the tests, which it does without the tests' environment). Qt and the font
// configuration read and cache things in the home folder as the application object is
// made, so the whole run gets a temporary home first; each test then has its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <clocale>
#include <cstdlib>

#include "testing/temp_dir.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing_support::TempDir home;
  std::string runtime = home / "runtime";
  testing_support::makeFolders(runtime);
  chmod(runtime.c_str(), 0700);
  setenv("HOME", home.path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("LC_ALL", "C", 1);
  std::setlocale(LC_ALL, "C");
  int status = 0;
  {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    status = RUN_ALL_TESTS();
  }
  return status;
}
