// sorvel-reader: the reader app in a window, or headless with a script.
#include "Platform/Host/Header/Host.h"

int main(int argc, char* argv[]) {
  return Host::runGuarded([&] { return UIApplicationMain(argc, argv, nullptr, nullptr); });
}
