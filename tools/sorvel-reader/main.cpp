// sorvel-reader: the reader app in a window, or headless with a script.
// "--root reader" starts the app itself; the host's sample stays the default.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Classes/App/Header/QvReaderAppDelegate.h"
#include "Classes/Personal/Menu/Header/QVPersonalMenuViewController.h"
#include "Classes/ReadingData/Notes/Header/NoteScreens.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Host/Header/Host.h"
#include "Platform/StoreKit/Header/StoreKit.h"

int main(int argc, char* argv[]) {
  // Screen-sized buffers come and go all the time; a fixed threshold keeps
  // them mapped on their own and returned when freed, where glibc's sliding
  // one would move them into the heap and keep their memory after use.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  // The app's texts and pictures are in the bundle the build makes beside
  // the tools folder, unless SORVEL_BUNDLE names another.
  const char* named = std::getenv("SORVEL_BUNDLE");
  if (!named || !*named) {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto bundle = exe.parent_path().parent_path() / "Bundle";
    if (!ec && std::filesystem::is_directory(bundle / "en.lproj", ec))
      NSBundle::setMainBundlePath(NSString::fromUTF8(bundle.string()));
  }
  // The buyer confirms each App Store payment on the store's sheet.
  AppStoreStandIn::setConfirmsInWindow(true);
  // The App Store's products and receipt key for this run, when a file names
  // them (a store with no products sells nothing).
  if (const char* store = std::getenv("SORVEL_APP_STORE"); store && *store &&
      !AppStoreStandIn::configureFromFile(store)) {
    std::fprintf(stderr, "sorvel-reader: cannot read the App Store configuration %s\n", store);
    return 2;
  }
  // The notes summary sits above the shell, so the program hands it to the
  // personal menu.
  auto menu = QVPersonalMenuViewController::shell();
  menu.makeNoteSummaryViewController = []() -> Ref<UIViewController> { return UserNoteSummaryViewController::alloc()->init(); };
  QVPersonalMenuViewController::installShell(std::move(menu));
  Host::registerRoot("reader", [] { return QvReaderAppDelegate::new_(); });
  return Host::runGuarded([&] { return UIApplicationMain(argc, argv, nullptr, nullptr); });
}
