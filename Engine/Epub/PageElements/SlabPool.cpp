#include "Engine/Epub/PageElements/SlabPool.h"

#include <algorithm>
#include <new>

namespace {

// Every block keeps its slab's address in front of it, and blocks stay
// aligned as the heap aligns them.
constexpr size_t kAlign = alignof(std::max_align_t);
constexpr size_t kHead = kAlign;

size_t RoundUp(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

}  // namespace

struct QVESlabPool::Slab {
  Slab* prev = nullptr;
  Slab* next = nullptr;
  void* free = nullptr;     // blocks given back, linked through their first bytes
  uint32_t carved = 0;      // blocks handed out at least once
  uint32_t freeCount = 0;   // given back plus never carved
  bool listed = false;
};

size_t QVESlabPool::SlabHead() { return RoundUp(sizeof(Slab)); }

QVESlabPool::QVESlabPool(size_t blockSize, size_t blocksPerSlab)
    : slotSize_(kHead + RoundUp(std::max(blockSize, sizeof(void*)))),
      blocksPerSlab_(static_cast<uint32_t>(std::clamp<size_t>(blocksPerSlab, 1, 1u << 20))) {}

QVESlabPool::~QVESlabPool() {
  while (open_) {
    Slab* s = open_;
    Unlist(s);
    s->~Slab();
    ::operator delete(s);
  }
}

QVESlabPool::Slab* QVESlabPool::NewSlab() {
  // Blocks are carved as they are taken, so a new slab's memory is first
  // touched by the element made in it.
  void* memory = ::operator new(SlabHead() + slotSize_ * blocksPerSlab_);
  Slab* slab = new (memory) Slab();
  slab->freeCount = blocksPerSlab_;
  ++slabs_;
  return slab;
}

void* QVESlabPool::TakeOne(Slab* s) {
  void* block;
  if (s->free) {
    block = s->free;
    s->free = *static_cast<void**>(block);
  } else {
    unsigned char* slot = reinterpret_cast<unsigned char*>(s) + SlabHead() + s->carved * slotSize_;
    *reinterpret_cast<Slab**>(slot) = s;
    block = slot + kHead;
    ++s->carved;
  }
  --s->freeCount;
  return block;
}

void QVESlabPool::Unlist(Slab* slab) {
  if (!slab->listed) return;
  if (slab->prev) slab->prev->next = slab->next;
  else open_ = slab->next;
  if (slab->next) slab->next->prev = slab->prev;
  slab->prev = slab->next = nullptr;
  slab->listed = false;
}

size_t QVESlabPool::Take(void** out, size_t want) {
  if (want == 0) return 0;
  std::lock_guard<std::mutex> hold(lock_);
  size_t got = 0;
  while (got < want) {
    if (!open_) {
      Slab* made;
      try {
        made = NewSlab();
      } catch (const std::bad_alloc&) {
        if (got > 0) return got;
        throw;
      }
      made->listed = true;
      made->next = nullptr;
      open_ = made;
    }
    Slab* s = open_;
    while (got < want && s->freeCount > 0) out[got++] = TakeOne(s);
    if (s->freeCount == 0) Unlist(s);
  }
  return got;
}

void QVESlabPool::Give(void* const* blocks, size_t count) {
  std::lock_guard<std::mutex> hold(lock_);
  for (size_t i = 0; i < count; ++i) {
    void* block = blocks[i];
    if (!block) continue;
    Slab* s = *reinterpret_cast<Slab**>(static_cast<unsigned char*>(block) - kHead);
    *static_cast<void**>(block) = s->free;
    s->free = block;
    ++s->freeCount;
    if (s->freeCount == blocksPerSlab_) {
      Unlist(s);
      s->~Slab();
      ::operator delete(s);
      --slabs_;
      continue;
    }
    if (!s->listed) {
      s->listed = true;
      s->prev = nullptr;
      s->next = open_;
      if (open_) open_->prev = s;
      open_ = s;
    }
  }
}

size_t QVESlabPool::SlabCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return slabs_;
}
