// sorvel-reader: the reader app in a window, or headless with a script.
// "--root reader" starts the app itself; the host's sample stays the default.
#include "Classes/App/Header/QvReaderAppDelegate.h"
#include "Platform/Host/Header/Host.h"

int main(int argc, char* argv[]) {
  Host::registerRoot("reader", [] { return QvReaderAppDelegate::new_(); });
  return Host::runGuarded([&] { return UIApplicationMain(argc, argv, nullptr, nullptr); });
}
