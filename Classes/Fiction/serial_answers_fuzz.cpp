// Bytes as the serial answers and files the app reads: a serial's
// "detail.json" (parsed, laid out for the engine, redirected and merged),
// the chapter-link answer, the update-check answer, a bought-chapters text
// and the two property lists (the auto-pay list and the update times).
// Whatever they hold, the lists stay aligned, every chapter file name stays
// inside the serial's folder and the answers read as checked fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <unistd.h>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/EngineBridge/Header/FictionDetailInfo.h"
#include "Classes/Fiction/Header/FictionAutoPaySetting.h"
#include "Classes/Fiction/Header/FictionChapterUpdatedChecker.h"
#include "Classes/Fiction/Header/FictionDownloadManager.h"
#include "Classes/Library/Header/BookManager.h"
#include "Platform/Foundation/Header/NSFileManager.h"
#include "Platform/Foundation/Header/Sandbox.h"

namespace {
// Serial answers of thousands of chapters stay below this.
constexpr size_t kMaxInput = 512 * 1024;

void check(bool ok) {
  if (!ok) std::abort();
}

void place(const Ref<NSString>& path, const Ref<NSData>& bytes) {
  auto fm = NSFileManager::defaultManager();
  fm->createDirectoryAtPath_withIntermediateDirectories_attributes_error(path->stringByDeletingLastPathComponent(), true,
                                                                        nullptr, nullptr);
  fm->createFileAtPath_contents_attributes(path, bytes, nullptr);
}

void detail(const Ref<NSData>& bytes) {
  auto folder = AccountManager::fictionDataPath("fz"_ns);
  place(folder->stringByAppendingPathComponent("detail.json"_ns), bytes);
  auto d = FictionDetailInfo::alloc()->initWithBookID_andData("fz"_ns, bytes);
  const int64_t n = d->chapterCount();
  auto toc = d->tocInfosForKernel();
  auto paths = as<NSArray>(toc->objectForKey("paths"_ns));
  check(paths && static_cast<int64_t>(paths->count()) == n);
  check(static_cast<int64_t>(as<NSArray>(toc->objectForKey("chapters"_ns))->count()) == n);
  for (int64_t i = -1; i <= n; ++i) {
    auto path = d->chapterPathForIndex(i);
    check(path && (path->isEqualToString("blank"_ns) || Sandbox::confinedPath(folder, path)));
    check((i >= 0 && i < n) == (d->chapterIDForIndex(i) != nullptr));
    d->priceFromChapter(i);
    d->chapterIsFree(i);
  }
  d->discountStrategy();
  d->specialPrice();
  auto all = NSMutableArray::array();
  for (int64_t i = -1; i <= n && i < 64; ++i) all->addObject(NSNumber::numberWithLongLong(i));
  all->addObject(NSNumber::numberWithLongLong(int64_t{1} << 40));
  d->redirectChapterToc(all);
  check(static_cast<int64_t>(as<NSArray>(d->tocInfosForKernel()->objectForKey("paths"_ns))->count()) == n);
  auto raw = FictionDetailInfo::alloc()->initWithBookID_withRawData("fz"_ns, true);
  check(raw->chapterCount() >= FictionDetailInfo::alloc()->initWithBookID("fz"_ns)->chapterCount());
  d->updateWithObject(raw);
  check(d->chapterCount() == n);
}

void link(const Ref<NSData>& bytes) {
  auto answer = FictionDownloadManager::chapterLinkAnswer(bytes);
  auto url = FictionDownloadManager::chapterURLOfAnswer(answer);
  if (url) {
    auto scheme = url->scheme()->lowercaseString();
    check(scheme->isEqualToString("http"_ns) || scheme->isEqualToString("https"_ns));
  }
}

void update(const Ref<NSData>& bytes) {
  auto out = FictionChapterUpdatedChecker::parseAnswer(bytes);
  auto result = as<NSNumber>(out->objectForKey("result"_ns));
  check(result && (result->intValue() == 0 || result->intValue() == 1));
  if (result->intValue() == 0)
    for (const id& o : *as<NSArray>(out->objectForKey("items"_ns))) check(as<NSString>(o) != nullptr);
}

void bought(const Ref<NSData>& bytes) {
  auto text = NSString::alloc()->initWithData_encoding(bytes, NSUTF8StringEncoding);
  if (!text) return;
  auto chapters = BookManager::paidChaptersOfText(text);
  auto again = BookManager::paidChaptersOfText(BookManager::paidRangesText(chapters));
  check(std::set<long long>(chapters.begin(), chapters.end()) == std::set<long long>(again.begin(), again.end()));
}

void lists(const Ref<NSData>& bytes) {
  auto hub = AccountManager::sharedManager();
  place(hub->userFictionAutoPaySettingsFile(), bytes);
  auto autoPay = FictionAutoPaySetting::alloc()->initWithAccountManager(hub);
  for (const auto& [k, v] : *autoPay->dictFiction()) check(as<NSString>(k) && as<NSString>(v));
  place(AccountManager::fictionUpdateTimeFile(), bytes);
  auto checker = FictionChapterUpdatedChecker::alloc()->initWithBookManager(nullptr);
  for (const auto& [k, v] : *checker->updateTimeDict()) check(as<NSString>(k) && as<NSNumber>(v));
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  auto root = std::filesystem::temp_directory_path() / ("serial-fuzz-" + std::to_string(::getpid()));
  Sandbox::setRoot(root.string());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  auto bytes = NSData::dataWithBytes_length(data + 1, size - 1);
  switch (data[0] % 5) {
    case 0: detail(bytes); break;
    case 1: link(bytes); break;
    case 2: update(bytes); break;
    case 3: bought(bytes); break;
    default: lists(bytes); break;
  }
  return 0;
}
