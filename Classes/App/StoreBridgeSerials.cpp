// What a store page learns and starts of a serial: the store's detail with
// each chapter's price and state, the chapter files on the device, the
// chapter downloads and the refresh of the library's detail. Main thread.
#include "Classes/App/StoreBridgeSerials.h"

#include <algorithm>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/EngineBridge/Header/FictionDetailInfo.h"
#include "Classes/Fiction/Header/FictionAutoPayAndDownManager.h"
#include "Classes/Fiction/Header/ReadingFictionModel.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Store/Header/QVJavaScriptApi.h"
#include "Classes/Store/Header/WebModel.h"
#include "Platform/Data/Header/NSJSONSerialization.h"

namespace {

Ref<BookManager> Library() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->bookManager() : nullptr;
}

// The serial a page names: the store's detail, fetched when a page names
// it first, and the device's (read again when the serial or the user's
// folder changes). The last chapter download is kept so that it ends here.
struct Serials {
  Ref<NSString> remoteID, localID;
  Ref<FictionDetailInfo> remote, local;
  Ref<FictionAutoPayAndDownManager> download;
};
Serials& Cache() {
  static auto* c = new Serials;
  return *c;
}

bool Same(const Ref<NSString>& a, const Ref<NSString>& b) { return a && b && a->isEqualToString(b); }

Ref<FictionDetailInfo> RemoteDetail(const Ref<NSString>& serialID, bool refetch) {
  auto& c = Cache();
  if (!refetch && c.remote && Same(c.remoteID, serialID)) return c.remote;
  c.remote = nullptr;
  c.remoteID = nullptr;
  auto lib = Library();
  auto answer = lib ? lib->getFictionInfo_start_end_count_freeOnly(serialID, nullptr, nullptr, nullptr, false) : nullptr;
  int64_t result = 0;
  if (!answer || (answer->objectForKey("result"_ns) && (!QVModelMapper::integerOf(answer->objectForKey("result"_ns), &result) || result != 0)))
    return nullptr;
  // An answer without a serial is no detail: the page is told it failed.
  if (!as<NSDictionary>(answer->objectForKey("item"_ns))) return nullptr;
  auto data = NSJSONSerialization::dataWithJSONObject_options_error(answer, 0, nullptr);
  if (!data) return nullptr;
  c.remote = FictionDetailInfo::alloc()->initWithBookID_andData(serialID, data);
  c.remoteID = serialID;
  return c.remote;
}

Ref<FictionDetailInfo> LocalDetail(const Ref<NSString>& serialID) {
  auto& c = Cache();
  auto folder = AccountManager::fictionDataPath(serialID);
  if (!c.local || !Same(c.localID, serialID) || !Same(c.local->infoPath(), folder)) {
    c.local = FictionDetailInfo::alloc()->initWithBookID(serialID);
    c.localID = serialID;
  }
  return c.local;
}

bool ChapterFileExist(const Ref<NSString>& serialID, const Ref<NSString>& chapterID) {
  return serialID && chapterID && LocalDetail(serialID)->chapterFileExist(chapterID);
}

// Bit 1: readable (bought, or nothing to pay); bit 2: on the device.
Ref<NSDictionary> SerialDetail(const Ref<NSString>& serialID, bool refetch) {
  if (!serialID) return nullptr;
  auto remote = RemoteDetail(serialID, refetch);
  if (!remote) return nullptr;
  auto lib = Library();
  auto local = LocalDetail(serialID);
  auto chapters = NSMutableArray::array();
  for (int64_t i = 0; i < remote->chapterCount(); ++i) {
    auto chapterID = remote->chapterIDForIndex(i);
    auto title = remote->chapterNameForIndex(i);
    // A discounted chapter shows its price before the discount.
    const int64_t price = std::max(remote->priceFromChapter(i), remote->oldPriceFromChapter(i));
    int64_t state = 0;
    if (price < 1 || (lib && lib->isPurchasedChapter_withBookId(chapterID, serialID))) state |= 1;
    if (local->chapterFileExist(chapterID)) state |= 2;
    chapters->addObject(NSDictionary::of({{"id"_ns, chapterID ? chapterID : NSString::string()},
                                          {"title"_ns, title ? title : NSString::string()},
                                          {"price"_ns, NSNumber::numberWithLongLong(price)},
                                          {"state"_ns, NSNumber::numberWithLongLong(state)}}));
  }
  auto out = NSMutableDictionary::dictionary();
  int64_t price = 0;
  QVModelMapper::integerOf(remote->price(), &price);
  out->setObject_forKey(NSString::stringWithFormat("%lld", static_cast<long long>(price)), "price"_ns);
  const double special = remote->specialPrice();
  if (special >= 1) out->setObject_forKey(NSNumber::numberWithLongLong(static_cast<long long>(special)), "special"_ns);
  out->setObject_forKey(chapters, "chapters"_ns);
  return out;
}

// Chapters already on the device are not fetched again: a second fetch
// that failed would count one chapter twice and the download would never
// end. The store refuses chapters not bought, which counts them as failed.
void DownloadChapters(const Ref<NSString>& serialID, const Ref<NSArray>& chapterIDs) {
  if (!serialID || !chapterIDs) return;
  auto wanted = NSMutableArray::array();
  for (const id& c : *chapterIDs)
    if (auto chapter = as<NSString>(c); chapter && !ChapterFileExist(serialID, chapter)) wanted->addObject(chapter);
  if (!wanted->count()) return;
  auto model = ReadingFictionModel::alloc()->initWithBookID_fromWeb(serialID, false);
  auto download = FictionAutoPayAndDownManager::alloc()->initWithFictionModel(model);
  Cache().download = download;
  download->checkNeedDownloadChapters(wanted);
}

void RefreshSerial(const Ref<NSString>& serialID, std::function<void()> done) {
  auto lib = Library();
  if (!lib || !serialID) return done();
  lib->updateFictionDetailInfoWithFictionId_updateTime_complection(serialID, 0, std::move(done));
}

}  // namespace

void StoreBridgeSerials::addTo(QVJavaScriptApiAnswers& answers) {
  answers.serialDetail = SerialDetail;
  answers.chapterFileExist = ChapterFileExist;
  answers.downloadChapters = DownloadChapters;
  answers.refreshSerial = RefreshSerial;
}
