// A PDF document's outline (bookmarks), flattened into one array of items;
// an item's children are read from the file when first asked for.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

class DLAction;
class DLCatalog;
class OLDict;
class OLObject;
class PDFParser;

// An outline holds at most this many items: a hostile file cannot make the
// walk grow without end.
inline constexpr int32_t kMaxOutlineItems = 1000000;

struct QVPOUTLINEITEMINFO {
  uint16_t index;
  const wchar_t* title;  // owned by the outline, or null
  bool hasChildren;
  bool open;
};

class IQVPOutline {
 public:
  virtual int32_t GetCount() = 0;
  virtual int32_t GetItem(int32_t index, QVPOUTLINEITEMINFO* out) = 0;
  virtual int32_t HasAction(int32_t index) = 0;
  virtual int32_t GetDestination(int32_t index, int32_t unused, int32_t* type, void* info) = 0;
  virtual int32_t GetDestPageIndex(int32_t index) = 0;
  virtual int32_t FindItemForPage(int32_t page) = 0;
  // Relation 0: first child; 1: next sibling.
  virtual int32_t GetRelated(int32_t index, QVPOUTLINEITEMINFO* out, int32_t relation) = 0;
  virtual int32_t Release() = 0;
  virtual ~IQVPOutline() = default;
};

struct DLOutlineItem {
  ~DLOutlineItem();
  int32_t refCount = 0;
  OLDict* dict = nullptr;
  PDFParser* parser = nullptr;
  OLObject* first = nullptr;
  OLObject* next = nullptr;
  int32_t index = 0;
  int32_t parent = 0;
  int32_t level = 0;
  std::vector<int32_t> children;
  std::wstring title;
  bool hasTitle = false;
  uint8_t expanded = 0;
  uint8_t open = 0;
  DLAction* action = nullptr;
};

class DLOutline : public IQVPOutline {
 public:
  DLOutline() = default;
  DLOutline(const DLOutline&) = delete;
  DLOutline& operator=(const DLOutline&) = delete;
  ~DLOutline() override;

  bool Load(PDFParser* parser, OLDict* outlines, DLCatalog* catalog);
  int32_t Retain() { return ++refCount_; }
  bool ParseItem(DLOutlineItem* item, PDFParser* parser, OLDict* dict, DLCatalog* catalog);
  void ExpandItem(DLOutlineItem* item);

  int32_t GetCount() override;
  int32_t GetItem(int32_t index, QVPOUTLINEITEMINFO* out) override;
  int32_t HasAction(int32_t index) override;
  int32_t GetDestination(int32_t index, int32_t unused, int32_t* type, void* info) override;
  int32_t GetDestPageIndex(int32_t index) override;
  int32_t FindItemForPage(int32_t page) override;
  int32_t GetRelated(int32_t index, QVPOUTLINEITEMINFO* out, int32_t relation) override;
  int32_t Release() override;

  int32_t GetItemCount() const { return count_; }
  DLOutlineItem* GetItemAt(int32_t index);

 private:
  void Fill(DLOutlineItem* item, QVPOUTLINEITEMINFO* out);

  OLDict* root_ = nullptr;
  PDFParser* parser_ = nullptr;
  DLCatalog* catalog_ = nullptr;
  int32_t refCount_ = 0;
  int32_t depth_ = 0;
  std::vector<DLOutlineItem*> items_;
  int32_t count_ = 0;
  // True the first time the dictionary is met: loops in the file make no
  // item twice.
  bool FirstVisit(OLDict* dict);

  // Dictionaries already made items: file objects by number, others by
  // address.
  std::vector<uint8_t> seenNumbers_;
  std::unordered_set<OLDict*> seen_;
};
