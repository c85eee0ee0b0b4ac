// Display-list containers: a flat list of (object, state) entries, and a
// page's display list with its layers, the pending list one painting job
// walks, and the image cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Pdf/Header/SLMatrix.h"

class ISLGraphics;
class SLState;

// Entries one painting job's pending list holds at most: forms that draw
// forms many times over would otherwise expand without bound. Forms opened
// before the limit are still closed.
inline constexpr size_t kMaxPendingEntries = 10000000;

enum SLEntryKind : int32_t {
  SL_ENTRY_PAGE = 1,    // page content; in the pending list, a loaded image
  SL_ENTRY_NESTED = 2,  // made by a nested pass; in the pending list, a form
};

struct SLGraphicsEntry {
  ISLGraphics* object = nullptr;
  SLState* state = nullptr;
  int32_t kind = 0;
};

// One image for the page's image queries.
struct SLImageInfo {
  int32_t hasMask = 0;
  QV_BOX box;
  void* bitmap = nullptr;
  void* palette = nullptr;
  // x scale, rotation, shear, y scale, tx, ty of the entry's CTM.
  double matrix[6] = {};
  QV_BOX drawnBox;
  int64_t reserved0 = 0;
  void* maskBitmap = nullptr;
  void* maskPalette = nullptr;
  uint8_t reserved1[24] = {};
};
using QVP_IMAGE_INFO = SLImageInfo;

class SLGraphicsList {
 public:
  explicit SLGraphicsList(int32_t pageIndex);
  SLGraphicsList(const SLGraphicsList&) = delete;
  SLGraphicsList& operator=(const SLGraphicsList&) = delete;
  // Frees the storage only: Clear first unless the entries moved elsewhere.
  ~SLGraphicsList() = default;

  int32_t GetCount() const { return static_cast<int32_t>(entries_.size()); }
  // A copy without a reference; null object and state outside the range.
  void GetEntry(int32_t index, SLGraphicsEntry* out) const;
  // Kind 2, one reference more; 0 for a null entry or object.
  int32_t Append(void* ignored, const SLGraphicsEntry* entry);
  // Releases every object and deletes every state.
  void Clear();
  // Adds one entry as given: the object gains a reference, the list takes
  // the state.
  void Add(const SLGraphicsEntry& entry);

  int32_t GetPageIndex() const { return pageIndex_; }
  std::vector<SLGraphicsEntry>& Entries() { return entries_; }
  // Index of the image cursor (the count when at the end).
  size_t cursor = 0;

 private:
  std::vector<SLGraphicsEntry> entries_;
  int64_t reserved_ = 0;
  int32_t pageIndex_;
};

class SLDisplayList {
 public:
  explicit SLDisplayList(int32_t pageIndex);
  SLDisplayList(const SLDisplayList&) = delete;
  SLDisplayList& operator=(const SLDisplayList&) = delete;
  ~SLDisplayList();

  // Appends every entry with an object to the last layer with kind 1 (one
  // reference more, the state taken over). 1.
  int32_t AddEntries(const std::vector<SLGraphicsEntry>& entries);
  int32_t AddGraphicsList(SLGraphicsList* list);
  // Builds the pending list: every entry (all set) or those not outside the
  // visible box, forms expanded between two copies of their entry, images
  // decoded.
  void LoadImages(bool all);
  int32_t GetCount() const { return static_cast<int32_t>(pending_.size()); }
  void GetEntry(int32_t index, SLGraphicsEntry* out) const;
  void ClearPending() { pending_.clear(); }
  // The first object of the type whose hit test takes the point.
  ISLGraphics* FindObjectAt(int32_t type, double x, double y);
  // Counts the images (into *count) and, with an array, fills one record
  // each. 1.
  int32_t CollectImageInfos(SLImageInfo* infos, int32_t* count);
  bool FirstImage();
  bool NextImage();
  bool GetCurrentImage(SLImageInfo* out);

  int32_t GetPageIndex() const { return pageIndex_; }
  int32_t GetLayerCount() const { return layerCount_; }
  SLGraphicsList* GetLayer(int32_t index);

  QV_BOX visibleBox;
  QV_BOX pageBox;
  bool hasAnnotationAppearances = false;

 private:
  void AddToLast(const SLGraphicsEntry& entry);
  void ExpandForm(const SLGraphicsEntry& entry, int32_t depth);
  bool IsOutside(const SLGraphicsEntry& entry) const;

  std::vector<SLGraphicsList*> layers_;
  std::vector<SLGraphicsEntry> pending_;
  // The forms being expanded by LoadImages, outermost first.
  std::vector<ISLGraphics*> openForms_;
  int32_t pageIndex_;
  int32_t layerCount_ = 1;
  size_t layerCursor_ = 0;
};

// Fills an image record from an image entry.
bool FillImageInfoFromEntry(const SLGraphicsEntry& entry, SLImageInfo* out);
