#include "Classes/Purchase/Header/PurchaseWebPages.h"

namespace PurchaseWebPages {
namespace {
Opener& Current() {
  static auto* o = new Opener;
  return *o;
}
}  // namespace

void setOpener(Opener opener) { Current() = std::move(opener); }

void open(const Ref<UIViewController>& from, const Ref<NSString>& url, const Ref<NSString>& title) {
  if (Current() && url) Current()(from, url, title);
}

}  // namespace PurchaseWebPages
