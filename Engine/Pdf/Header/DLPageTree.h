// The page tree: /Pages nodes numbering their /Page leaves in document
// order, and the page attributes (boxes, rotation, resources) they pass down.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/Kernel/Text/Header/QvBox.h"

class DLCatalog;
class OLDict;
class OLObject;
class PDFParser;

// /Pages nested deeper than this are skipped: real trees are a few levels
// deep, and recursion over a hostile one must stay bounded.
inline constexpr int32_t kMaxPageTreeDepth = 64;

class DLPageTreeNode {
 public:
  virtual int32_t IsPageTree() = 0;
  virtual ~DLPageTreeNode() = default;
};

// Boxes are (x0, y0 top, x1, y1 bottom).
struct DLPageAttributes {
  bool loaded = false;
  QV_BOX mediaBox{0, 792, 612, 0};
  QV_BOX cropBox{};
  bool hasCropBox = false;
  int32_t rotation = 0;
  // The resources in use draw with a blend mode other than Normal; it goes
  // with the resources, inherited or own.
  bool blend = false;
  OLObject* resources = nullptr;
  double userUnit = 1.0;
  // The /MediaBox in force was empty or of no area: US Letter stands in.
  bool mediaBoxReplaced = false;

  void InitFrom(const DLPageAttributes* parent);
  void Load(OLDict* dict);
  static bool ReadBox(OLDict* dict, const char* key, QV_BOX* out);
  static bool ScanBlendModes(OLObject* resources);
};

class DLPageTree : public DLPageTreeNode {
 public:
  DLPageTree() = default;
  DLPageTree(const DLPageTree&) = delete;
  DLPageTree& operator=(const DLPageTree&) = delete;
  ~DLPageTree() override;
  int32_t IsPageTree() override { return 1; }

  // depth: how many /Pages nodes lie above this one.
  int32_t Init(DLCatalog* catalog, PDFParser* parser, OLDict* dict, DLPageTree* parent,
               const DLPageAttributes* parentAttributes, int32_t first, int32_t depth = 0);
  int32_t IndexPages(int32_t target);
  int32_t CreatePages(int32_t target);
  DLPageTree* FindNode(int32_t index);
  int32_t LoadPage(int32_t index);

  int32_t GetFirst() const { return first_; }
  int32_t GetLast() const { return last_; }
  OLDict* GetDict() { return dict_; }
  DLPageTree* GetParent() { return parent_; }
  const DLPageAttributes* GetAttributes() const { return attributes_; }
  const std::vector<DLPageTree*>& GetSubtrees() const { return subtrees_; }
  const std::vector<int32_t>& GetDirectPages() const { return directPages_; }
  // The object number recorded for a page index, 0 when none.
  int32_t GetObjectNumber(int32_t index) const;

  // The pages under a /Pages dictionary as the walk numbers them, counted
  // leaf by leaf (a /Count can be wrong or missing), at most limit; nodes
  // seen before or too deep are skipped.
  static int32_t CountPages(OLDict* dict, int32_t limit, int32_t depth);
  // 1 for a page, 2 for a /Pages node, 0 for anything else; a kid without
  // /Type is a node when it has /Kids, else a page.
  static int32_t KindOf(OLDict* kid);

 private:
  int32_t Walk(int32_t target, bool create);

  OLDict* dict_ = nullptr;
  DLPageTree* parent_ = nullptr;
  std::vector<DLPageTree*> subtrees_;
  std::vector<int32_t> directPages_;
  std::vector<DLPageTree*> kids_;
  DLPageAttributes* attributes_ = nullptr;
  PDFParser* parser_ = nullptr;
  DLCatalog* catalog_ = nullptr;
  int32_t first_ = -1;
  int32_t last_ = -1;
  int32_t depth_ = 0;
  std::vector<int32_t> objectNumbers_;
};
