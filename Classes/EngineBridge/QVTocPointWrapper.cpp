#include "Classes/EngineBridge/Header/QVTocPointWrapper.h"

#include <mutex>

#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/EngineBridge/QVEBookGuard.h"
#include "Engine/Epub/Package/Header/IQVETocPoint.h"

namespace {

Ref<NSString> string(const wchar_t* chars) { return DocUtil::convertWideCharArrayToNSString(chars); }

}  // namespace

template <class F>
auto QVETocPointWrapper::withEntry(F&& body) const {
  if (!guard_) return body(entry_);
  std::lock_guard<std::recursive_mutex> lock(guard_->mutex);
  return body(guard_->book ? entry_ : nullptr);
}

Ref<QVETocPointWrapper> QVETocPointWrapper::initWithHandle(IQVETocPoint* entry) {
  entry_ = entry;
  return self();
}

Ref<NSString> QVETocPointWrapper::getTitle() {
  return withEntry([](IQVETocPoint* e) -> Ref<NSString> {
    if (!e) return nullptr;
    auto title = string(e->GetTitle());
    if (title && title->length() > 0) return title;
    return NSBundle::mainBundle()->localizedStringForKey_value_table(
        "STRING_READING_CATALOG_NO_TITLE"_ns, ""_ns, nullptr);
  });
}

Ref<NSString> QVETocPointWrapper::getDest() {
  return withEntry([](IQVETocPoint* e) -> Ref<NSString> {
    if (!e) return nullptr;
    auto href = string(e->GetDestHref());
    if (!href) return nullptr;
    // The engine's href carries "#anchor"; the anchor has its own answer.
    const NSRange hash = href->rangeOfString("#"_ns);
    return hash.location == NSNotFound ? href : href->substringToIndex(hash.location);
  });
}

QVFlowPosition QVETocPointWrapper::getDestPosition() {
  return withEntry([](IQVETocPoint* e) {
    QV_FLOWPOSITION p;
    if (!e || e->GetDestPosition(&p) != 0) return QVFlowPositionNone();
    return DocUtil::appFlowPosition(p);
  });
}

Ref<NSString> QVETocPointWrapper::getDestAnchor() {
  return withEntry([](IQVETocPoint* e) { return e ? string(e->GetDestAnchor()) : nullptr; });
}

int64_t QVETocPointWrapper::getDepth() {
  return withEntry([](IQVETocPoint* e) -> int64_t { return e ? e->GetDepth() : -1; });
}

bool QVETocPointWrapper::isContentValid() {
  return withEntry([](IQVETocPoint* e) { return e ? e->IsContentValid() : true; });
}

int64_t QVETocPointWrapper::getChildCount() {
  return withEntry([](IQVETocPoint* e) -> int64_t { return e ? e->GetChildCount() : 0; });
}

IQVETocPoint* QVETocPointWrapper::childEntry(int64_t index) const {
  return withEntry([index](IQVETocPoint* e) -> IQVETocPoint* {
    if (!e || index < 0 || index > UINT32_MAX) return nullptr;
    return e->GetChild(static_cast<uint32_t>(index));
  });
}

Ref<QVTocPointWrapper> QVETocPointWrapper::getChildByIndex(int64_t index) {
  auto child = QVETocPointWrapper::alloc()->initWithHandle(childEntry(index));
  child->setBookGuard(guard_);
  return child;
}

Ref<NSString> QVETocPointWrapper::description() const {
  auto me = std::const_pointer_cast<QVETocPointWrapper>(self());
  const QVFlowPosition p = me->getDestPosition();
  return NSString::stringWithFormat("%@ -> {%d,%d,%d}", me->getDest(),
                                    static_cast<int32_t>(p.chapterIndex),
                                    static_cast<int32_t>(p.paraIndex),
                                    static_cast<int32_t>(p.atomIndex));
}

// ------------------------------------------------------------ serial fiction

Ref<QVEFictionTocPointWrapper> QVEFictionTocPointWrapper::initWithHandle(IQVETocPoint* entry) {
  QVETocPointWrapper::initWithHandle(entry);
  return self();
}

QVFlowPosition QVEFictionTocPointWrapper::getDestPosition() {
  return QVFlowPositionMake(childIndex_, 0, 0);
}

Ref<QVTocPointWrapper> QVEFictionTocPointWrapper::getChildByIndex(int64_t index) {
  const bool hasEntry = withEntry([](IQVETocPoint* e) { return e != nullptr; });
  if (!hasEntry) return nullptr;
  auto child = QVEFictionTocPointWrapper::alloc()->initWithHandle(childEntry(index));
  child->setBookGuard(guard());
  child->setChildIndex(index);
  return child;
}
