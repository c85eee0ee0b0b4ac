#include "Classes/Reader/View/Header/ReadingPageElements.h"

#include <map>

void ReadingElementView::registerMethods(NSMethodTable& table) {
  table.add(SEL("startAnimating"), &ReadingElementView::startAnimating);
  table.add(SEL("stopAnimating"), &ReadingElementView::stopAnimating);
  table.add(SEL("pauseAnimating"), &ReadingElementView::pauseAnimating);
  table.add(SEL("resumeAnimating"), &ReadingElementView::resumeAnimating);
  table.add(SEL("pause"), &ReadingElementView::pause);
  table.add(SEL("setTitleView:"), &ReadingElementView::setTitleView);
}

Ref<ReadingElementView> ReadingElementView::initWithPlacement(const ReadingElementPlacement& placement) {
  if (!UIView::initWithFrame(placement.frame)) return nullptr;
  placement_ = placement;
  setBackgroundColor(UIColor::clearColor());
  return std::static_pointer_cast<ReadingElementView>(self());
}

namespace {
std::map<int32_t, ReadingElementViewers::Maker>& makers() {
  static std::map<int32_t, ReadingElementViewers::Maker> m;
  return m;
}
ReadingElementViewers::Maker& titleMaker() {
  static ReadingElementViewers::Maker m;
  return m;
}
Ref<UIView> fallback(const ReadingElementPlacement& p) { return ReadingElementView::alloc()->initWithPlacement(p); }
}  // namespace

namespace ReadingElementViewers {
void setMaker(int32_t type, Maker maker) { makers()[type] = std::move(maker); }
void setGalleryTitleMaker(Maker maker) { titleMaker() = std::move(maker); }
Ref<UIView> make(const ReadingElementPlacement& p) {
  auto it = makers().find(p.type);
  Ref<UIView> v = it != makers().end() && it->second ? it->second(p) : nullptr;
  return v ? v : fallback(p);
}
Ref<UIView> makeGalleryTitle(const ReadingElementPlacement& p) {
  Ref<UIView> v = titleMaker() ? titleMaker()(p) : nullptr;
  if (v) return v;
  ReadingElementPlacement t = p;
  t.type = 0;
  t.elementIndex = -1;
  t.frame = p.titleFrame;
  return fallback(t);
}
void reset() {
  makers().clear();
  titleMaker() = nullptr;
}
}  // namespace ReadingElementViewers
