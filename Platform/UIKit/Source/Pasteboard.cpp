#include <map>

#include "Platform/UIKit/Header/UIPasteboard.h"
#include "Platform/UIKit/Source/Internal.h"

namespace {
std::map<std::string, Ref<UIPasteboard>>& Boards() {
  static auto* boards = new std::map<std::string, Ref<UIPasteboard>>();
  return *boards;
}
}  // namespace

Ref<UIPasteboard> UIPasteboard::generalPasteboard() { return pasteboardWithName_create(UIPasteboardNameGeneral, true); }

Ref<UIPasteboard> UIPasteboard::pasteboardWithName_create(const Ref<NSString>& name, bool create) {
  if (!name) return nullptr;
  auto& boards = Boards();
  auto it = boards.find(name->utf8());
  if (it != boards.end()) return it->second;
  if (!create) return nullptr;
  auto b = new_();
  b->name_ = name;
  boards[name->utf8()] = b;
  return b;
}

void UIPasteboard::removePasteboardWithName(const Ref<NSString>& name) {
  if (name) Boards().erase(name->utf8());
}

void UIPasteboard::resetAll() { Boards().clear(); }

Ref<NSString> UIPasteboard::string() const {
  return strings_ && strings_->count() ? as<NSString>(strings_->objectAtIndex(0)) : nullptr;
}

void UIPasteboard::setString(const Ref<NSString>& s) {
  setStrings(s ? NSArray::arrayWithObject(s) : nullptr);
}

void UIPasteboard::setStrings(const Ref<NSArray>& s) {
  strings_ = s && s->count() ? s : nullptr;
  url_ = nullptr;
  image_ = nullptr;
  changed();
}

void UIPasteboard::setURL(const Ref<NSURL>& u) {
  url_ = u;
  strings_ = nullptr;
  image_ = nullptr;
  changed();
}

void UIPasteboard::setImage(const Ref<UIImage>& i) {
  image_ = i;
  strings_ = nullptr;
  url_ = nullptr;
  changed();
}

NSInteger UIPasteboard::numberOfItems() const {
  if (strings_) return static_cast<NSInteger>(strings_->count());
  return (url_ || image_) ? 1 : 0;
}

void UIPasteboard::changed() {
  ++changeCount_;
  NSNotificationCenter::defaultCenter()->postNotificationName_object(UIPasteboardChangedNotification, self());
}
