#include <algorithm>
#include <mutex>

#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Media/Header/Analytics.h"
#include "Platform/Media/Header/CoreSpotlight.h"
#include "Platform/Media/Header/MessageUI.h"

// ---------------------------------------------------------------- mail

namespace {
struct MailState {
  bool canSend = true;
  std::vector<Ref<MFMailComposeViewController>> composers;
};
MailState& mail() {
  static MailState s;
  return s;
}
}  // namespace

bool MFMailComposeViewController::canSendMail() { return mail().canSend; }

Ref<MFMailComposeViewController> MFMailComposeViewController::init() {
  if (!canSendMail()) return nullptr;
  mail().composers.push_back(self());
  return self();
}

void MFMailComposeViewController::setMessageBody_isHTML(const Ref<NSString>& body, bool html) {
  body_ = body;
  html_ = html;
}

void MFMailComposeViewController::addAttachmentData_mimeType_fileName(const Ref<NSData>& data,
                                                                      const Ref<NSString>& mime,
                                                                      const Ref<NSString>& name) {
  if (!data) return;
  attachments_.push_back({data, mime, name});
}

void MFMailComposeViewController::finishWithResult(MFMailComposeResult result, const Ref<NSError>& error) {
  if (finished_) return;
  finished_ = true;
  auto me = self();
  sendOptional(delegate_, &MFMailComposeViewControllerDelegate::mailComposeController_didFinishWithResult_error,
               me, result, error);
}

namespace MailRecorder {
void setCanSendMail(bool can) { mail().canSend = can; }
std::vector<Ref<MFMailComposeViewController>> composers() { return mail().composers; }
Ref<MFMailComposeViewController> last() {
  return mail().composers.empty() ? nullptr : mail().composers.back();
}
bool finishLast(MFMailComposeResult result) {
  auto& list = mail().composers;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if ((*it)->isFinished()) continue;
    auto c = *it;
    c->finishWithResult(result,
                        result == MFMailComposeResultFailed
                            ? NSError::errorWithDomain_code_description("MFMailComposeErrorDomain"_ns, 1,
                                                                        "the mail could not be sent"_ns)
                            : nullptr);
    return true;
  }
  return false;
}
void reset() {
  mail().canSend = true;
  mail().composers.clear();
}
}  // namespace MailRecorder

// ---------------------------------------------------------------- analytics

namespace {
struct AnalyticsState {
  std::mutex mutex;
  bool started = false;
  Ref<NSString> key, channel, version;
  NSInteger policy = 0;
  std::vector<AnalyticsEvent> events;
};
AnalyticsState& analytics() {
  static AnalyticsState s;
  return s;
}
void Record(AnalyticsEvent e) {
  if (!e.name) return;
  std::lock_guard<std::mutex> lock(analytics().mutex);
  analytics().events.push_back(std::move(e));
}
}  // namespace

void Analytics::startWithAppkey_reportPolicy_channelId(const Ref<NSString>& key, NSInteger policy,
                                                        const Ref<NSString>& channel) {
  std::lock_guard<std::mutex> lock(analytics().mutex);
  analytics().started = true;
  analytics().key = key;
  analytics().policy = policy;
  analytics().channel = channel;
}
void Analytics::setAppVersion(const Ref<NSString>& version) {
  std::lock_guard<std::mutex> lock(analytics().mutex);
  analytics().version = version;
}
void Analytics::event(const Ref<NSString>& name) { Record({name, nullptr, nullptr}); }
void Analytics::event_label(const Ref<NSString>& name, const Ref<NSString>& label) {
  Record({name, label, nullptr});
}
void Analytics::event_attributes(const Ref<NSString>& name, const Ref<NSDictionary>& attributes) {
  Record({name, nullptr, attributes ? as<NSDictionary>(attributes->copy()) : nullptr});
}
std::vector<AnalyticsEvent> Analytics::events() {
  std::lock_guard<std::mutex> lock(analytics().mutex);
  return analytics().events;
}
std::vector<AnalyticsEvent> Analytics::eventsNamed(const Ref<NSString>& name) {
  std::vector<AnalyticsEvent> out;
  for (auto& e : events())
    if (name && e.name->isEqualToString(name)) out.push_back(e);
  return out;
}
bool Analytics::started() { return analytics().started; }
Ref<NSString> Analytics::appKey() { return analytics().key; }
Ref<NSString> Analytics::channel() { return analytics().channel; }
NSInteger Analytics::reportPolicy() { return analytics().policy; }
Ref<NSString> Analytics::appVersion() { return analytics().version; }
void Analytics::reset() {
  std::lock_guard<std::mutex> lock(analytics().mutex);
  auto& s = analytics();
  s.started = false;
  s.key = s.channel = s.version = nullptr;
  s.policy = 0;
  s.events.clear();
}

// ---------------------------------------------------------------- spotlight

Ref<CSSearchableItemAttributeSet> CSSearchableItemAttributeSet::initWithItemContentType(
    const Ref<NSString>& type) {
  contentType_ = type;
  return self();
}

Ref<CSSearchableItem> CSSearchableItem::initWithUniqueIdentifier_domainIdentifier_attributeSet(
    const Ref<NSString>& identifier, const Ref<NSString>& domain,
    const Ref<CSSearchableItemAttributeSet>& attributes) {
  identifier_ = identifier ? identifier : NSUUID::UUID()->UUIDString();
  domain_ = domain;
  attributes_ = attributes;
  return self();
}

bool CSSearchableIndex::isIndexingAvailable() { return true; }

Ref<CSSearchableIndex> CSSearchableIndex::defaultSearchableIndex() {
  static Ref<CSSearchableIndex> index = CSSearchableIndex::new_();
  return index;
}

namespace {
void Complete(CSSearchableIndex::Completion done) {
  if (done) RunLoop::main().post([done] { done(nullptr); });
}
}  // namespace

void CSSearchableIndex::indexSearchableItems_completionHandler(const Ref<NSArray>& items, Completion done) {
  if (items)
    for (const id& o : *items)
      if (auto item = as<CSSearchableItem>(o)) items_[item->uniqueIdentifier()->UTF8String()] = item;
  Complete(std::move(done));
}

void CSSearchableIndex::deleteSearchableItemsWithIdentifiers_completionHandler(const Ref<NSArray>& identifiers,
                                                                              Completion done) {
  if (identifiers)
    for (const id& o : *identifiers)
      if (auto s = as<NSString>(o)) items_.erase(s->UTF8String());
  Complete(std::move(done));
}

void CSSearchableIndex::deleteSearchableItemsWithDomainIdentifiers_completionHandler(const Ref<NSArray>& domains,
                                                                                    Completion done) {
  if (domains)
    for (const id& o : *domains)
      if (auto d = as<NSString>(o))
        std::erase_if(items_, [&](const auto& kv) {
          auto dom = kv.second->domainIdentifier();
          return dom && dom->isEqualToString(d);
        });
  Complete(std::move(done));
}

void CSSearchableIndex::deleteAllSearchableItemsWithCompletionHandler(Completion done) {
  items_.clear();
  Complete(std::move(done));
}

std::vector<Ref<CSSearchableItem>> CSSearchableIndex::items() const {
  std::vector<Ref<CSSearchableItem>> out;
  for (auto& [k, v] : items_) out.push_back(v);
  return out;
}

Ref<CSSearchableItem> CSSearchableIndex::itemWithIdentifier(const Ref<NSString>& identifier) const {
  if (!identifier) return nullptr;
  auto it = items_.find(identifier->UTF8String());
  return it == items_.end() ? nullptr : it->second;
}
