#pragma once
// Blocks of one size carved from slabs: a page makes one element per
// character, and a general heap spends more on each of those than on the
// element itself. Blocks are taken and given back in batches; a slab goes
// back to the heap as soon as all its blocks are back. Any thread may take
// or give.
#include <cstddef>
#include <cstdint>
#include <mutex>

class QVESlabPool {
 public:
  QVESlabPool(size_t blockSize, size_t blocksPerSlab);
  // Only once every block is back; a pool shared by threads lives for good.
  ~QVESlabPool();
  QVESlabPool(const QVESlabPool&) = delete;
  QVESlabPool& operator=(const QVESlabPool&) = delete;

  // Up to `want` free blocks (at least one) into `out`; the count taken.
  // Throws std::bad_alloc when no block is free and no slab can be made.
  size_t Take(void** out, size_t want);
  // Blocks taken from this pool, in any order.
  void Give(void* const* blocks, size_t count);

  size_t SlabCount() const;

 private:
  struct Slab;
  static size_t SlabHead();
  Slab* NewSlab();
  void* TakeOne(Slab* slab);
  void Unlist(Slab* slab);

  const size_t slotSize_;
  const uint32_t blocksPerSlab_;
  mutable std::mutex lock_;
  Slab* open_ = nullptr;  // slabs with a free block
  size_t slabs_ = 0;
};
