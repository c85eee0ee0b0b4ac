// The service's tab answer is outside input: any bytes into the helper.
// Nothing crashes; an answer taken is on disk as a well-formed configuration
// that the next launch reads back; one refused leaves nothing behind.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Store/Header/WebStoreHelper.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/Sandbox.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void setUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  const auto root = std::filesystem::temp_directory_path() / ("store-tab-fuzz-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "bundle");
  Sandbox::setRoot(root.string());
  // No bundle default: a fresh helper holds nothing until an answer is taken.
  NSBundle::setMainBundlePath(NSString::fromUTF8((root / "bundle").string()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpOnce();
  auto path = AccountManager::webStoreTabPath();
  check(path != nullptr);
  std::error_code ec;
  std::filesystem::remove(path->utf8(), ec);
  auto helper = WebStoreHelper::alloc()->init();
  check(!helper->webStoreTab());
  const bool taken = helper->takeAnswer(NSData::dataWithBytes_length(data, size));
  auto stored = NSDictionary::dictionaryWithContentsOfFile(path);
  if (!taken) {
    check(!helper->webStoreTab() && !stored);
    return 0;
  }
  check(helper->webStoreTab() && stored);
  check(WebStoreHelper::isWellFormedConfiguration(helper->webStoreTab()));
  check(WebStoreHelper::isWellFormedConfiguration(stored));
  auto again = WebStoreHelper::alloc()->init();
  check(again->webStoreTab() && again->webStoreTab()->count() == stored->count());
  return 0;
}
