#include "Engine/Epub/Layout/Header/QVEPreBlockWidthCache.h"

void QVEPreBlockWidthCache::SetWidth(const QV_FLOWPOSITION& position, double width) {
  if (!(width >= 0)) return;  // negative or NaN: measure again next time
  lock_.LockWrite();
  widths_[position] = width;
  lock_.Unlock();
}

double QVEPreBlockWidthCache::GetWidth(const QV_FLOWPOSITION& position) {
  lock_.LockRead();
  auto it = widths_.find(position);
  const double w = it == widths_.end() ? -1.0 : it->second;
  lock_.Unlock();
  return w;
}

void QVEPreBlockWidthCache::RemoveChapter(int32_t chapter) {
  lock_.LockWrite();
  for (auto it = widths_.begin(); it != widths_.end();) {
    if (it->first.chapter == chapter)
      it = widths_.erase(it);
    else
      ++it;
  }
  lock_.Unlock();
}
