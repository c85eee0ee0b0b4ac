#include <algorithm>
#include <cstring>
#include <new>

#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"

namespace {

// Room for n more elements without giving up the vector's geometric growth
// (reserving size + 1 every time would copy the whole vector on each add).
template <typename V>
void ReserveMore(V& v, size_t n) {
  if (v.capacity() - v.size() >= n) return;
  v.reserve(std::max(v.size() + n, v.size() * 2));
}

}  // namespace

QVEHTMLTextArena::~QVEHTMLTextArena() {
  while (blocks_) {
    Block* next = blocks_->next;
    delete blocks_;
    blocks_ = next;
  }
  for (wchar_t* buffer : buffers_) delete[] buffer;
}

wchar_t* QVEHTMLTextArena::Store(const wchar_t* text, size_t length) {
  if (!text) return nullptr;
  wchar_t* out = nullptr;
  if (length >= kOwnBufferLength) {
    if (length >= SIZE_MAX / sizeof(wchar_t) - 1) return nullptr;
    try {
      ReserveMore(buffers_, 1);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    out = new (std::nothrow) wchar_t[length + 1];
    if (!out) return nullptr;
    buffers_.push_back(out);
  } else {
    if (!blocks_ || kBlockChars - blocks_->used < length + 1) {
      Block* block = new (std::nothrow) Block;
      if (!block) return nullptr;
      block->next = blocks_;
      block->used = 0;
      blocks_ = block;
    }
    out = blocks_->chars + blocks_->used;
    blocks_->used += length + 1;
  }
  if (length) std::memcpy(out, text, length * sizeof(wchar_t));
  out[length] = 0;
  return out;
}

size_t QVEHTMLTextArena::BlockCount() const {
  size_t n = 0;
  for (const Block* b = blocks_; b; b = b->next) ++n;
  return n;
}
