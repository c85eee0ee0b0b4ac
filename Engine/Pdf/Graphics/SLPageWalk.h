// Pages of an opened document found the plain way (/Root /Pages /Kids with
// inherited /Resources, /Rotate and /CropBox or /MediaBox), and a content
// page over one of them, for the tests and the fuzz harness.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFParser.h"
#include "Engine/Pdf/Header/SLContentStream.h"

namespace slwalk {

struct WalkedPage {
  OLObject* contents = nullptr;
  OLObject* resources = nullptr;
  int32_t rotate = 0;
  QV_BOX box = QV_BOX(0, 0, 612, 792);
};

inline bool ReadBox(OLObject* o, QV_BOX* box) {
  if (o == nullptr || o->GetType() != OL_ARRAY) return false;
  auto* a = static_cast<OLArray*>(o);
  if (a->GetCount() < 4) return false;
  double v[4];
  for (int32_t i = 0; i < 4; ++i) {
    OLObject* e = a->Get(i);
    if (e == nullptr) return false;
    if (e->GetType() == OL_INTEGER) {
      v[i] = static_cast<OLInteger*>(e)->GetValue();
    } else if (e->GetType() == OL_DOUBLE) {
      v[i] = static_cast<OLDouble*>(e)->GetValue();
    } else {
      return false;
    }
  }
  *box = QV_BOX(v[0], v[1], v[2], v[3]);
  return true;
}

// Every page in document order (at most `limit`).
inline std::vector<WalkedPage> WalkPages(PDFParser& parser, size_t limit = 100000) {
  std::vector<WalkedPage> pages;
  OLObject* trailer = parser.GetTrailer();
  if (trailer == nullptr || trailer->GetType() != OL_DICT) return pages;
  OLObject* root = static_cast<OLDict*>(trailer)->Get(pdfname::Root);
  if (root == nullptr || root->GetType() != OL_DICT) return pages;
  OLObject* top = static_cast<OLDict*>(root)->Get(pdfname::Pages);
  std::vector<std::pair<OLObject*, WalkedPage>> stack{{top, WalkedPage{}}};
  std::set<OLObject*> seen;
  while (!stack.empty() && pages.size() < limit) {
    auto [node, inherited] = stack.back();
    stack.pop_back();
    if (node == nullptr || node->GetType() != OL_DICT || !seen.insert(node).second) continue;
    auto* dict = static_cast<OLDict*>(node);
    WalkedPage here = inherited;
    if (OLObject* r = dict->Get(pdfname::Resources)) here.resources = r;
    if (OLObject* r = dict->Get(pdfname::Rotate); r != nullptr && r->GetType() == OL_INTEGER)
      here.rotate = static_cast<OLInteger*>(r)->GetValue();
    ReadBox(dict->Get(parser.GetNameTable()->Intern("MediaBox")), &here.box);
    OLObject* kids = dict->Get(pdfname::Kids);
    if (kids != nullptr && kids->GetType() == OL_ARRAY) {
      auto* array = static_cast<OLArray*>(kids);
      for (int32_t i = array->GetCount() - 1; i >= 0; --i) stack.push_back({array->Get(i), here});
      continue;
    }
    ReadBox(dict->Get(parser.GetNameTable()->Intern("CropBox")), &here.box);
    here.contents = dict->GetRaw(pdfname::Contents);
    pages.push_back(here);
  }
  return pages;
}

// A page whose objects the document keeps.
class Page : public ISLContentPage {
 public:
  Page(PDFParser* parser, const WalkedPage& page, int32_t index)
      : parser_(parser), page_(page), index_(index) {}
  int32_t GetPageIndex() override { return index_; }
  PDFParser* GetParser() override { return parser_; }
  OLObject* GetContents() override { return page_.contents; }
  OLObject* GetResources() override { return page_.resources; }
  int32_t GetRotation() override { return page_.rotate; }
  QV_BOX GetCropBox() override { return page_.box; }
  SLDisplayList* GetDisplayList() override {
    if (list_ == nullptr) list_.reset(new SLDisplayList(index_));
    return list_.get();
  }

 private:
  PDFParser* parser_;
  WalkedPage page_;
  int32_t index_;
  std::unique_ptr<SLDisplayList> list_;
};

}  // namespace slwalk
