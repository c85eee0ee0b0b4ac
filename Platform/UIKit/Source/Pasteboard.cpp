#include <map>

#include "Platform/UIKit/Header/UIPasteboard.h"
#include "Platform/UIKit/Source/Internal.h"

namespace {
std::map<std::string, Ref<UIPasteboard>>& Boards() {
  static auto* boards = new std::map<std::string, Ref<UIPasteboard>>();
  return *boards;
}
struct SystemClipboard {
  std::function<Ref<NSString>()> read;
  std::function<void(const Ref<NSString>&)> write;
  std::string last;  // the text last written there or taken from there
};
SystemClipboard& Clipboard() {
  static auto* c = new SystemClipboard();
  return *c;
}
}  // namespace

void UIPasteboard::setSystemClipboard(std::function<Ref<NSString>()> read, std::function<void(const Ref<NSString>&)> write) {
  auto& c = Clipboard();
  c.read = std::move(read);
  c.write = std::move(write);
  c.last.clear();
}

void UIPasteboard::takeSystemClipboard() const {
  auto& c = Clipboard();
  if (!c.read || !name_ || !name_->isEqualToString(UIPasteboardNameGeneral)) return;
  auto text = c.read();
  if (!text || text->length() == 0) return;
  const std::string t = text->utf8();
  if (t == c.last) return;
  c.last = t;
  auto* me = const_cast<UIPasteboard*>(this);
  me->strings_ = NSArray::arrayWithObject(text);
  me->url_ = nullptr;
  me->image_ = nullptr;
  ++me->changeCount_;
}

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
  takeSystemClipboard();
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
  auto& c = Clipboard();
  if (c.write && name_ && name_->isEqualToString(UIPasteboardNameGeneral)) {
    auto first = strings_ && strings_->count() ? as<NSString>(strings_->objectAtIndex(0)) : nullptr;
    if (!first && url_) first = url_->absoluteString();
    if (first) {
      c.last = first->utf8();
      c.write(first);
    }
  }
  NSNotificationCenter::defaultCenter()->postNotificationName_object(UIPasteboardChangedNotification, self());
}
