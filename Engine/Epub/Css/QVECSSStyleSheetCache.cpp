#include "Engine/Epub/Css/Header/QVECSSStyleSheetCache.h"

#include <new>

QVECSSStyleSheet* QVECSSStyleSheetCache::GetStyleSheet(const wchar_t* path, const char* text) {
  if (!path) return nullptr;
  return Get(UnicodeString(path), text, 0);
}

QVECSSStyleSheet* QVECSSStyleSheetCache::GetImportedStyleSheet(const UnicodeString& path,
                                                               const char* text, int32_t depth) {
  return Get(path, text, depth);
}

QVECSSStyleSheet* QVECSSStyleSheetCache::Get(const UnicodeString& path, const char* text,
                                             int32_t depth) {
  std::lock_guard<std::recursive_mutex> parsing(parseMutex_);
  QVECSSStyleSheet* sheet = nullptr;
  lock_.LockWrite();
  auto it = sheets_.find(path);
  if (it != sheets_.end()) {
    sheet = it->second.sheet.get();
    lock_.Unlock();
    return sheet;
  }
  sheet = new (std::nothrow) QVECSSStyleSheet(path, resolveHref_, openResource_);
  if (sheet) {
    sheets_[path].sheet.reset(sheet);
    sheet->SetCache(this);
    QVECSSImportChain chain = sheet->GetImportChain();
    chain.depth = depth;
    sheet->SetImportChain(chain);
  }
  lock_.Unlock();
  if (!sheet) return nullptr;
  sheet->Parse(text ? text : "");
  lock_.LockWrite();
  sheets_[path].ready = true;
  lock_.Unlock();
  return sheet;
}

QVECSSStyleSheet* QVECSSStyleSheetCache::FindStyleSheet(const wchar_t* path) {
  if (!path) return nullptr;
  const UnicodeString key(path);
  lock_.LockRead();
  auto it = sheets_.find(key);
  QVECSSStyleSheet* sheet =
      it != sheets_.end() && it->second.ready ? it->second.sheet.get() : nullptr;
  lock_.Unlock();
  return sheet;
}

QVECSSStyleSheet* QVECSSStyleSheetCache::FindForImport(const UnicodeString& path) {
  // Under the parse mutex a sheet still in progress is this thread's own.
  std::lock_guard<std::recursive_mutex> parsing(parseMutex_);
  lock_.LockRead();
  auto it = sheets_.find(path);
  QVECSSStyleSheet* sheet = it != sheets_.end() ? it->second.sheet.get() : nullptr;
  lock_.Unlock();
  return sheet;
}

bool QVECSSStyleSheetCache::TakeImportLoad() {
  int32_t left = importLoadsLeft_.load(std::memory_order_relaxed);
  while (left > 0) {
    if (importLoadsLeft_.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
      return true;
  }
  return false;
}
