#include "Classes/Fiction/Header/ReadingFictionModel.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/Library/Header/BookManager.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"

namespace {

using NSDictionary_QvAnswer::textOf;
using Lock = std::lock_guard<std::mutex>;

int64_t intOf(const id& v) {
  if (auto n = as<NSNumber>(v)) return n->longLongValue();
  if (auto s = as<NSString>(v)) return s->longLongValue();
  return 0;
}
bool sameID(const Ref<NSString>& a, const id& b) {
  auto t = textOf(b);
  return a && t && a->caseInsensitiveCompare(t) == NSOrderedSame;
}
Ref<BookManager> library() {
  auto m = AccountManager::sharedManager();
  return m ? m->bookManager() : nullptr;
}
}  // namespace

template <class F>
auto ReadingFictionModel::read(F fn) const -> decltype(fn(Ref<FictionDetailInfo>())) {
  decltype(fn(Ref<FictionDetailInfo>())) out{};
  dispatch_sync(fictionModelQueue_, [&] { out = fn(detail_); });
  return out;
}

Ref<ReadingFictionModel> ReadingFictionModel::initWithBookID_fromWeb(const Ref<NSString>& bookID, bool fromWeb) {
  bookID_ = bookID;
  fromWeb_ = fromWeb;
  fictionModelQueue_ = dispatch_queue_create("com.sorvel.fiction.model", DISPATCH_QUEUE_SERIAL);
  Ref<ReadingFictionModel> me = self();
  Weak<ReadingFictionModel> weak = me;
  if (fromWeb) {
    // The fetch runs beside the queue: reads answer at once, as without a
    // detail, until it is in (the main thread never waits out a fetch).
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weak] {
      if (auto m = weak.lock()) m->load();
    });
  } else {
    dispatch_async(fictionModelQueue_, [weak] {
      if (auto m = weak.lock()) m->load();
    });
  }
  auto centre = NSNotificationCenter::defaultCenter();
  auto on = [&](const NSConstantString& name, void (ReadingFictionModel::*handler)(const Ref<NSNotification>&)) {
    observers_.push_back(centre->addObserverForName_object_queue_usingBlock(
        name.string(), nullptr, nullptr, [weak, handler](const Ref<NSNotification>& n) {
          if (auto m = weak.lock()) ((*m).*handler)(n);
        }));
  };
  on(FictionPurchasedFinishNotification, &ReadingFictionModel::onFictionPurchasedFinished);
  on(PurchasedFictionsListChangeNotification, &ReadingFictionModel::onFictionPurchasedChanged);
  on(FictionBookDetailInfoUpdatedNotification, &ReadingFictionModel::onFictionDetailInfoUpdated);
  on(kReadingUserBalanceChangedNotification, &ReadingFictionModel::onBalanceUpdated);
  return me;
}

ReadingFictionModel::~ReadingFictionModel() {
  auto centre = NSNotificationCenter::defaultCenter();
  for (auto& o : observers_) centre->removeObserver(o);
}

void ReadingFictionModel::load() {
  if (!fromWeb_) {
    detail_ = FictionDetailInfo::alloc()->initWithBookID(bookID_);
    purchasedChapterChanged_ = true;
    return;
  }
  postModelNotification_userInfo(ReadingFictionModelNotificationStart.string(), nullptr);
  auto books = library();
  auto answer = books ? books->getFictionInfo_start_end_count_freeOnly(bookID_, nullptr, nullptr, nullptr, false) : nullptr;
  if (!answer || intOf(answer->objectForKey("result"_ns)) != 0) {
    postModelNotification_userInfo(ReadingFictionModelNotificationFailed.string(), nullptr);
    return;
  }
  auto data = NSJSONSerialization::dataWithJSONObject_options_error(answer, 0, nullptr);
  auto detail = FictionDetailInfo::alloc()->initWithBookID_andData(bookID_, data);
  Weak<ReadingFictionModel> weak = self();
  dispatch_async(fictionModelQueue_, [weak, detail] {
    auto m = weak.lock();
    if (!m) return;
    m->detail_ = detail;
    m->purchasedChapterChanged_ = true;
    m->postModelNotification_userInfo(ReadingFictionModelNotificationSucceed.string(), nullptr);
  });
}

void ReadingFictionModel::postModelNotification_userInfo(const Ref<NSString>& name, const Ref<NSDictionary>& info) {
  Ref<ReadingFictionModel> me = self();
  dispatch_async(dispatch_get_main_queue(), [me, name, info] {
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(name, me, info);
  });
}

Ref<NSString> ReadingFictionModel::bookID() const { return bookID_; }
bool ReadingFictionModel::fromWeb() const { return fromWeb_; }
Ref<FictionDetailInfo> ReadingFictionModel::fictionDetailInfo() const {
  return read([](const Ref<FictionDetailInfo>& d) { return d; });
}

// ------------------------------------------------------------------ serial

Ref<NSString> ReadingFictionModel::fictionTitle() const {
  if (Lock l(mutex_); title_) return title_;
  return read([](const Ref<FictionDetailInfo>& d) { return d ? d->fictionTitle() : nullptr; });
}
Ref<NSString> ReadingFictionModel::fictionAuthors() const {
  if (Lock l(mutex_); authors_) return authors_;
  return read([](const Ref<FictionDetailInfo>& d) { return d ? d->fictionAuthors() : nullptr; });
}
Ref<NSString> ReadingFictionModel::fictionCoverURL() const {
  return read([](const Ref<FictionDetailInfo>& d) { return d ? d->coverURL() : nullptr; });
}
int64_t ReadingFictionModel::fictionChapterCount() const {
  return read([](const Ref<FictionDetailInfo>& d) { return d ? d->chapterCount() : int64_t{0}; });
}
Ref<NSArray> ReadingFictionModel::fictionRelated() const {
  return read([](const Ref<FictionDetailInfo>& d) { return d ? d->arrRelated() : nullptr; });
}
bool ReadingFictionModel::fictionIsFinished() const {
  return read([](const Ref<FictionDetailInfo>& d) { return d && d->isFinished(); });
}
bool ReadingFictionModel::isFreeRead() const {
  return read([](const Ref<FictionDetailInfo>& d) { return d && d->isFreeRead(); });
}

// ---------------------------------------------------------------- chapters

int64_t ReadingFictionModel::fictionChapterIndexByChapterID(const Ref<NSString>& c) const {
  return read([c](const Ref<FictionDetailInfo>& d) { return d ? d->chapterIndexForChapterId(c) : int64_t{-1}; });
}
Ref<NSString> ReadingFictionModel::fictionChapterIDByIndex(int64_t i) const {
  return read([i](const Ref<FictionDetailInfo>& d) { return d ? d->chapterIDForIndex(i) : nullptr; });
}
Ref<NSString> ReadingFictionModel::fictionChapterNameByIndex(int64_t i) const {
  {
    Lock l(mutex_);
    if (auto it = names_.find(i); it != names_.end()) return it->second;
  }
  auto name = read([i](const Ref<FictionDetailInfo>& d) { return d ? d->chapterNameForIndex(i) : nullptr; });
  return name ? name : ""_ns;
}
Ref<NSString> ReadingFictionModel::fictionChapterNameById(const Ref<NSString>& c) const {
  return fictionChapterNameByIndex(fictionChapterIndexByChapterID(c));
}
bool ReadingFictionModel::fictionChapterIsFree(int64_t i) const {
  return read([i](const Ref<FictionDetailInfo>& d) { return d && d->chapterIsFree(i); });
}
bool ReadingFictionModel::fictionChapterOnLocal(int64_t i) const {
  if (Lock l(mutex_); local_.count(i)) return local_.at(i);
  return read([i](const Ref<FictionDetailInfo>& d) { return d && d->chapterFileOnLocal(i); });
}
bool ReadingFictionModel::fictionChapterIsDirty(int64_t i) const {
  if (Lock l(mutex_); dirty_.count(i)) return dirty_.at(i);
  return read([i](const Ref<FictionDetailInfo>& d) {
    return d && (d->chapterIsDirty(i) || d->chapterIsDummy(i) || d->chapterIsHidden(i));
  });
}
bool ReadingFictionModel::fictionChapterIsPaid(int64_t i) const {
  auto chapter = fictionChapterIDByIndex(i);
  auto books = library();
  return chapter && books && books->isPurchasedChapter_withBookId(chapter, bookID_);
}
bool ReadingFictionModel::fictionChapterNeedBuy(int64_t i) const {
  if (Lock l(mutex_); needBuy_.count(i)) return needBuy_.at(i);
  return fictionChapterPriceByIndex(i) > 0;
}

// ------------------------------------------------------------------ prices

int64_t ReadingFictionModel::fictionChapterPriceByIndex(int64_t i) const {
  if (isFreeRead() || fictionChapterOnLocal(i) || fictionChapterIsPaid(i) || fictionChapterIsDirty(i)) return 0;
  return read([i](const Ref<FictionDetailInfo>& d) { return d ? d->priceFromChapter(i) : int64_t{0}; });
}
int64_t ReadingFictionModel::fictionChapterPriceByChapterId(const Ref<NSString>& c) const {
  return fictionChapterPriceByIndex(fictionChapterIndexByChapterID(c));
}
int64_t ReadingFictionModel::fictionTotalPrice() const {
  int64_t total = 0;
  for (int64_t i = 0, n = fictionChapterCount(); i < n; ++i) total += fictionChapterPriceByIndex(i);
  return total;
}

void ReadingFictionModel::resetNeedBuyChapters() {
  auto list = NSMutableArray::array();
  if (!isFreeRead())
    for (int64_t i = 0, n = fictionChapterCount(); i < n; ++i)
      if (fictionChapterPriceByIndex(i) > 0)
        if (auto c = fictionChapterIDByIndex(i)) list->addObject(c);
  needBuyChapters_ = list;
}

Ref<NSArray> ReadingFictionModel::fictionNeedBuyChapters() {
  if (!needBuyChapters_) needBuyChapters_ = NSMutableArray::array();
  if (purchasedChapterChanged_.exchange(false)) resetNeedBuyChapters();
  return NSArray::arrayWithArray(needBuyChapters_);
}

Ref<NSArray> ReadingFictionModel::fictionNeedBuyChaptersFromChapterID_count(const Ref<NSString>& c, int64_t count) {
  auto all = fictionNeedBuyChapters();
  for (NSUInteger i = 0; i < all->count(); ++i) {
    if (!sameID(c, all->objectAtIndex(i))) continue;
    auto out = NSMutableArray::array();
    for (NSUInteger k = i; k < all->count() && static_cast<int64_t>(k - i) < count; ++k) out->addObject(all->objectAtIndex(k));
    return out;
  }
  return nullptr;
}

Ref<NSArray> ReadingFictionModel::fictionNeedDownloadChapterIDsFromChapterIndex_count(int64_t chapter, int64_t count) const {
  const int64_t start = chapter < 1 ? 0 : chapter;
  const int64_t end = std::min(start + count, fictionChapterCount());
  auto out = NSMutableArray::array();
  for (int64_t i = start; i < end; ++i) {
    if (fictionChapterIsDirty(i) || fictionChapterOnLocal(i) || fictionChapterNeedBuy(i)) continue;
    auto c = fictionChapterIDByIndex(i);
    if (c && c->length() > 0) out->addObject(c);
  }
  return out;
}

int64_t ReadingFictionModel::skipChapters(const Ref<NSArray>& ids) const {
  if (!ids || ids->count() < 2) return 0;
  const int64_t first = fictionChapterIndexByChapterID(textOf(ids->objectAtIndex(0)));
  const int64_t last = fictionChapterIndexByChapterID(textOf(ids->lastObject()));
  int64_t readable = 0;
  for (int64_t i = first; i <= last; ++i)
    if (!fictionChapterIsDirty(i)) ++readable;
  return readable - static_cast<int64_t>(ids->count());
}

std::map<int64_t, int64_t> ReadingFictionModel::fictionDiscountStrategy() const {
  return read([](const Ref<FictionDetailInfo>& d) { return d ? d->discountStrategy() : std::map<int64_t, int64_t>{}; });
}

int64_t ReadingFictionModel::fictionDiscountStrategyByChapterCount(int64_t count) const {
  int64_t best = 0;
  for (const auto& [minimum, percent] : fictionDiscountStrategy())
    if (minimum <= count) best = std::max(best, percent);
  return best;
}

Ref<NSArray> ReadingFictionModel::discountPriceWithTotalPrice_totalCount(int64_t total, int64_t count) const {
  const int64_t p = fictionDiscountStrategyByChapterCount(count);
  int64_t discounted = total;
  if (p >= 1) discounted = static_cast<int64_t>(std::ceil(static_cast<float>(static_cast<double>(total) * (100 - p) / 100.0)));
  return NSArray::of({NSNumber::numberWithLongLong(total), NSNumber::numberWithLongLong(discounted)});
}

Ref<NSArray> ReadingFictionModel::fictionChapterPriceByIndexs(const Ref<NSArray>& chapters) const {
  int64_t total = 0;
  if (chapters)
    for (const id& o : *chapters) total += fictionChapterPriceByIndex(intOf(o));
  return discountPriceWithTotalPrice_totalCount(total, chapters ? static_cast<int64_t>(chapters->count()) : 0);
}

Ref<NSArray> ReadingFictionModel::fictionChapterPriceByChapterIds(const Ref<NSArray>& ids) const {
  int64_t total = 0;
  if (ids)
    for (const id& o : *ids) total += fictionChapterPriceByChapterId(textOf(o));
  return discountPriceWithTotalPrice_totalCount(total, ids ? static_cast<int64_t>(ids->count()) : 0);
}

int64_t ReadingFictionModel::fictionSpecialPrice() const {
  return read([](const Ref<FictionDetailInfo>& d) -> int64_t {
    if (!d || !d->hasSpecialPrice()) return 0;
    return static_cast<int64_t>(std::round(static_cast<float>(d->specialPrice() * 100.0)));
  });
}

// -------------------------------------------------------------- the engine

Ref<NSDictionary> ReadingFictionModel::fictionTocInfo() const {
  if (Lock l(mutex_); tocInfo_) return tocInfo_;
  return read([](const Ref<FictionDetailInfo>& d) { return d ? d->tocInfosForKernel() : nullptr; });
}

void ReadingFictionModel::resetTocInfoWithChapterIndexes(const Ref<NSArray>& chapters) {
  {
    Lock l(mutex_);
    lastReset_ = chapters;
  }
  Ref<ReadingFictionModel> me = self();
  dispatch_async(fictionModelQueue_, [me, chapters] {
    if (me->detail_) me->detail_->redirectChapterToc(chapters);
  });
}

// ---------------------------------------------------------- notifications

void ReadingFictionModel::onFictionDetailInfoUpdated(const Ref<NSNotification>& n) {
  auto info = n ? n->userInfo() : nullptr;
  if (fromWeb_ || !info || !sameID(bookID_, info->objectForKey("fictionId"_ns))) return;
  Ref<ReadingFictionModel> me = self();
  dispatch_async(fictionModelQueue_, [me] {
    if (!me->detail_) return;
    me->detail_->updateWithObject(FictionDetailInfo::alloc()->initWithBookID_withRawData(me->bookID_, true));
    me->purchasedChapterChanged_ = true;
    me->postModelNotification_userInfo(ReadingFictionModelNotificationUpdated.string(),
                                       NSDictionary::of({{"fictionId"_ns, me->bookID_}, {"startreading"_ns, box(false)}}));
  });
}

void ReadingFictionModel::onFictionPurchasedChanged(const Ref<NSNotification>& n) {
  auto info = n ? n->userInfo() : nullptr;
  auto list = info ? info->objectForKeyAs<NSArray>("fictions"_ns) : nullptr;
  if (!list) return;
  Ref<ReadingFictionModel> me = self();
  dispatch_async(fictionModelQueue_, [me, list] {
    for (const id& o : *list) {
      if (!sameID(me->bookID_, o)) continue;
      me->purchasedChapterChanged_ = true;
      me->postModelNotification_userInfo(ReadingFictionModelNotificationUpdated.string(),
                                         NSDictionary::of({{"fictionId"_ns, me->bookID_}, {"startreading"_ns, box(false)}}));
      return;
    }
  });
}

void ReadingFictionModel::onFictionPurchasedFinished(const Ref<NSNotification>& n) {
  auto info = n ? n->userInfo() : nullptr;
  if (!info || !sameID(bookID_, info->objectForKey("fictionId"_ns))) return;
  purchasedChapterChanged_ = true;
  auto copy = NSMutableDictionary::dictionaryWithDictionary(info);
  copy->setObject_forKey(box(false), "startreading"_ns);
  postModelNotification_userInfo(ReadingFictionModelNotificationUpdated.string(), copy);
}

void ReadingFictionModel::onBalanceUpdated(const Ref<NSNotification>& n) {
  auto info = n ? n->userInfo() : nullptr;
  auto balance = info ? info->objectForKey("balance"_ns) : nullptr;
  if (auto entries = as<NSArray>(balance)) {
    int64_t sum = 0;
    for (const id& o : *entries)
      if (auto e = as<NSDictionary>(o)) sum += intOf(e->objectForKey("value"_ns));
    userBalance_ = sum;
  } else if (auto number = as<NSNumber>(balance)) {
    // The recharge manager and the chapter page post the balance itself;
    // -1 asks for a new query and leaves the known balance.
    if (number->longLongValue() >= 0) userBalance_ = number->longLongValue();
  }
}

// ------------------------------------------------------------- stand-ins

void ReadingFictionModel::setChapterOnLocal(int64_t c, bool on) {
  Lock l(mutex_);
  local_[c] = on;
}
void ReadingFictionModel::setChapterDirty(int64_t c, bool on) {
  Lock l(mutex_);
  dirty_[c] = on;
}
void ReadingFictionModel::setChapterNeedBuy(int64_t c, bool on) {
  Lock l(mutex_);
  needBuy_[c] = on;
}
void ReadingFictionModel::setFictionTocInfo(const Ref<NSDictionary>& info) {
  Lock l(mutex_);
  tocInfo_ = info;
}
void ReadingFictionModel::setFictionTitle(const Ref<NSString>& t) {
  Lock l(mutex_);
  title_ = t;
}
void ReadingFictionModel::setFictionAuthors(const Ref<NSString>& a) {
  Lock l(mutex_);
  authors_ = a;
}
void ReadingFictionModel::setChapterName(int64_t c, const Ref<NSString>& name) {
  Lock l(mutex_);
  names_[c] = name;
}
Ref<NSArray> ReadingFictionModel::lastResetChapters() const {
  Lock l(mutex_);
  return lastReset_;
}

Ref<NSDictionary> ReadingFictionModel::fictionDiscountStrategyInfo() const {
  const auto strategy = fictionDiscountStrategy();
  if (strategy.empty()) return nullptr;
  auto out = NSMutableDictionary::dictionary();
  for (const auto& [minimum, percent] : strategy)
    out->setObject_forKey(NSNumber::numberWithLongLong(percent), NSString::fromUTF8(std::to_string(minimum)));
  return out;
}

void ReadingFictionModel::asyncUserBalance(std::function<void(int64_t)> block) {
  auto hub = AccountManager::sharedManager();
  auto recharge = hub ? hub->rechargeManager() : nullptr;
  if (!recharge) {
    userBalance_ = -1;
    if (block) dispatch_async(dispatch_get_main_queue(), [block] { block(-1); });
    return;
  }
  Weak<ReadingFictionModel> weak = std::static_pointer_cast<ReadingFictionModel>(self());
  recharge->asyncBalanceWithCompletion([weak, block](const Ref<RechargeModel>& answer) {
    const int64_t balance = answer && answer->result == 0 ? static_cast<int64_t>(answer->allBalance()) : -1;
    if (auto me = weak.lock()) me->userBalance_ = balance;
    if (block) block(balance);
  });
}
