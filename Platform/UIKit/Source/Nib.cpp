#include "Platform/UIKit/Header/UINib.h"

#include <map>
#include <mutex>
#include <string>

namespace UINibLoading {
namespace {

std::mutex gMutex;
std::map<std::string, Builder>& Builders() {
  static auto* builders = new std::map<std::string, Builder>();
  return *builders;
}

void Awake(const Ref<UIView>& view) {
  if (!view) return;
  for (const auto& sub : view->subviewList()) Awake(sub);
  view->awakeFromNib();
}

}  // namespace

void registerBuilder(const Ref<NSString>& name, Builder builder) {
  if (!name) return;
  std::lock_guard<std::mutex> lock(gMutex);
  Builders()[name->UTF8String()] = std::move(builder);
}

Ref<NSArray> loadNibNamed_owner_options(const Ref<NSBundle>&, const Ref<NSString>& name, const id& owner,
                                        const Ref<NSDictionary>& options) {
  if (!name) return nullptr;
  Builder builder;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = Builders().find(name->UTF8String());
    if (it == Builders().end()) return nullptr;
    builder = it->second;
  }
  auto coder = NSCoder::new_();
  coder->setFileName(name);
  auto objects = builder ? builder(coder, owner, options) : nullptr;
  if (!objects) return nullptr;
  for (NSUInteger i = 0; i < objects->count(); ++i) Awake(as<UIView>(objects->objectAtIndex(i)));
  return objects;
}

Ref<UIView> decodeView(const Ref<UIView>& view, const Ref<NSCoder>& coder) {
  if (!view) return nullptr;
  auto replaced = view->awakeAfterUsingCoder(coder);
  return replaced ? replaced : view;
}

}  // namespace UINibLoading
