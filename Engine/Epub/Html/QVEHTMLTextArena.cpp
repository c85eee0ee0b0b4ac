#include <cstring>
#include <new>

#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"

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
      buffers_.reserve(buffers_.size() + 1);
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
