// The document catalog: the root of an open document's model, owner of its
// pages (made on demand under the page mutex) and reader of its names and
// metadata.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Pdf/Header/DLPageTree.h"

class DLDoc;
class DLOutline;
class DLPage;
class OLDict;
class OLObject;
class PDFParser;
class SLResourceCache;
struct QVP_DOCINFO;

// Name-tree levels a lookup follows at most.
inline constexpr int32_t kMaxNameTreeDepth = 64;
// XMP packets longer than this are not read: real ones are a few kilobytes.
inline constexpr int64_t kMaxXmpBytes = 4 << 20;

class PDFNameTree {
 public:
  PDFNameTree(OLDict* root, PDFParser* parser) : root_(root), parser_(parser) {}
  // The value (references resolved), or null.
  OLObject* Lookup(const char* name);
  OLDict* GetRoot() { return root_; }

 private:
  OLDict* root_;
  PDFParser* parser_;
};

// Form-field kinds of the catalog's field list.
enum DLFieldType : int32_t {
  DL_FIELD_BUTTON = 1,
  DL_FIELD_TEXT = 2,
  DL_FIELD_CHOICE = 3,
  DL_FIELD_SIGNATURE = 4,
  DL_FIELD_OTHER = 5,
};

class DLCatalog {
 public:
  explicit DLCatalog(DLDoc* document);
  DLCatalog(const DLCatalog&) = delete;
  DLCatalog& operator=(const DLCatalog&) = delete;
  ~DLCatalog();

  bool Load(PDFParser* parser, SLResourceCache* cache);
  void Clear();
  DLPage* GetPage(int32_t index);
  // GetPage with one reference taken for the caller under the page mutex,
  // so the page outlives a ReleaseAllPages of another thread; the caller
  // gives it back with IQVPPage::Release.
  DLPage* AcquirePage(int32_t index);
  int32_t CreatePage(PDFParser* parser, OLDict* dict, DLPageTree* node, int32_t index,
                     SLResourceCache* cache);
  DLPage* LoadLinearizedPage(int32_t index);
  DLPage* GetLoadedPage(int32_t index);
  DLPage* GetRecentPage(int32_t index);
  // Clears the slot when it still holds that page (any page when null),
  // under the page mutex.
  void RemovePage(int32_t index, DLPage* page = nullptr);
  // The same for a caller that holds the page mutex.
  void RemovePageHeld(int32_t index, DLPage* page);
  void ReleaseAllPages();
  int32_t FindPageIndex(int32_t number, int32_t generation);
  const QV_BOX* GetCropBox(int32_t index);
  const QV_BOX* GetMediaBox(int32_t index);
  OLObject* FindNamedDestination(const char* name);
  bool ReadXmpInfo(QVP_DOCINFO** out);

  int32_t GetPageCount() const { return count_; }
  bool IsLoaded() const { return loaded_; }
  OLDict* GetRoot() { return root_; }
  PDFParser* GetParser() { return parser_; }
  DLPageTree* GetPageTree() { return &tree_; }
  DLDoc* GetDocument() { return document_; }
  const std::vector<int32_t>* GetFieldTypes() const { return fieldTypes_; }
  PDFNameTree* GetNameTree() { return nameTree_; }
  // The /Outlines tree, or null when the document has none.
  DLOutline* GetOutline() { return outline_; }
  int32_t GetRecentEntry(int32_t i) const { return recent_[i]; }
  std::mutex& PageMutex() { return pageMutex_; }

  // For the page tree's walk (under the page mutex).
  void MapPage(int32_t number, int32_t index) { pageIndex_.emplace(number, index); }
  bool PageExists(int32_t index) const;
  // False when the /Pages node was met before: each node is walked once.
  bool EnterNode(OLDict* node) { return seenNodes_.insert(node).second; }

 private:
  DLPage* GetPageLocked(int32_t index);
  void ReleaseAllLocked();
  void RemoveRecent(int32_t index);

  std::map<int32_t, int32_t> pageIndex_;
  PDFParser* parser_ = nullptr;
  bool loaded_ = false;
  OLDict* root_ = nullptr;
  PDFNameTree* nameTree_ = nullptr;
  DLOutline* outline_ = nullptr;
  OLDict* dests_ = nullptr;
  std::vector<int32_t>* fieldTypes_ = nullptr;
  DLPage** pages_ = nullptr;
  int32_t count_ = 0;
  DLPageTree tree_;
  DLPageTree linearNode_;
  SLResourceCache* cache_ = nullptr;
  int32_t recent_[5] = {-1, -1, -1, -1, -1};
  QVP_DOCINFO* xmpInfo_ = nullptr;
  DLDoc* document_;
  std::vector<QV_BOX*> cropCache_;
  std::vector<QV_BOX*> mediaCache_;
  std::set<OLDict*> seenNodes_;
  std::mutex pageMutex_;
};
