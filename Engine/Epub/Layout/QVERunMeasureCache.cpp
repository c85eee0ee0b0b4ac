#include "Engine/Epub/Layout/Header/QVERunMeasureCache.h"

namespace {

bool SameBox(const QV_BOX& a, const QV_BOX& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

// Every field of the decoration but the box, the mode and the parked lists,
// which the measure replaces with its own.
bool SameDecoration(const LigarePieceDecoParam& a, const LigarePieceDecoParam& b) {
  return a.fontSizeScale == b.fontSizeScale && a.bodyFontFamily == b.bodyFontFamily &&
         a.tabStop == b.tabStop && a.lineGap == b.lineGap &&
         a.paragraphSpacing == b.paragraphSpacing && a.firstLineIndent == b.firstLineIndent &&
         a.productBook == b.productBook && a.fixedLayout == b.fixedLayout &&
         a.fixedFontSize == b.fixedFontSize && a.fontSize == b.fontSize &&
         a.fontEngine == b.fontEngine && a.bodyFontName == b.bodyFontName &&
         a.bodyFontFamilies == b.bodyFontFamilies && a.fontDefaults == b.fontDefaults;
}

bool SameKey(const QVERunMeasureKey& a, const QVERunMeasureKey& b) {
  return a.document == b.document && a.processor == b.processor && a.options == b.options &&
         a.node == b.node && a.start == b.start && a.end == b.end &&
         SameDecoration(a.deco, b.deco) && a.scale == b.scale && SameBox(a.pageBox, b.pageBox) &&
         SameBox(a.contentBox, b.contentBox) && a.wantMax == b.wantMax && a.wantMin == b.wantMin;
}

}  // namespace

QVERunMeasureCache::Slot QVERunMeasureCache::SlotOf(const QVERunMeasureKey& key) {
  return {key.node,          key.start.chapter, key.start.paragraph, key.start.atom,
          key.end.chapter,   key.end.paragraph, key.end.atom};
}

const QVERunMeasure* QVERunMeasureCache::Find(const QVERunMeasureKey& key) const {
  const auto [from, to] = runs_.equal_range(SlotOf(key));
  for (auto it = from; it != to; ++it) {
    if (SameKey(it->second.first, key)) {
      ++hits_;
      return &it->second.second;
    }
  }
  return nullptr;
}

void QVERunMeasureCache::Store(const QVERunMeasureKey& key, const QVERunMeasure& measure) {
  const Slot slot = SlotOf(key);
  const auto [from, to] = runs_.equal_range(slot);
  for (auto it = from; it != to; ++it) {
    if (SameKey(it->second.first, key)) {
      it->second.second = measure;
      return;
    }
  }
  runs_.emplace_hint(to, slot, std::make_pair(key, measure));
}
