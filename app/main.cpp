// Quillfold's process entry: hands over to the platform's application main function.
#include "platform/application.h"

int main(int argc, char** argv) {
  platform::ApplicationMain(argc, argv);
  return 0;
}
