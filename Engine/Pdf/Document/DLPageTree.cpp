#include "Engine/Pdf/Header/DLPageTree.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Engine/Pdf/Header/DLCatalog.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFParser.h"

namespace {

OLDict* AsDict(OLObject* o) {
  return o != nullptr && o->GetType() == OL_DICT ? static_cast<OLDict*>(o) : nullptr;
}

bool Number(OLObject* o, double* out) {
  if (o == nullptr) return false;
  if (o->GetType() == OL_INTEGER) {
    *out = static_cast<OLInteger*>(o)->GetValue();
    return true;
  }
  if (o->GetType() == OL_DOUBLE) {
    *out = static_cast<OLDouble*>(o)->GetValue();
    return std::isfinite(*out);
  }
  return false;
}


// The object number a /Kids entry refers to; 0 for a direct dictionary.
int32_t KidNumber(OLArray* kids, int32_t i, OLObject* resolved) {
  OLObject* raw = kids->GetRaw(i);
  if (raw != nullptr && raw->GetType() == OL_REF) return static_cast<OLRef*>(raw)->GetRefNum();
  return resolved != nullptr && resolved->IsIndirect() ? resolved->GetObjNum() : 0;
}

int64_t CountUnder(OLDict* dict, int32_t limit, int32_t depth, std::set<OLDict*>* seen) {
  if (depth > kMaxPageTreeDepth || !seen->insert(dict).second) return 0;
  OLObject* k = dict->Get(pdfname::Kids);
  if (k == nullptr || k->GetType() != OL_ARRAY) return 0;
  auto* kids = static_cast<OLArray*>(k);
  int64_t total = 0;
  for (int32_t i = 0; i < kids->GetCount() && total <= limit; ++i) {
    OLDict* kid = AsDict(kids->Get(i));
    if (kid == nullptr) continue;
    const int32_t kind = DLPageTree::KindOf(kid);
    if (kind == 1)
      ++total;
    else if (kind == 2)
      total += CountUnder(kid, limit, depth + 1, seen);
  }
  return total;
}

bool EmptyBox(const QV_BOX& b) { return !(b.x1 - b.x0 > 0) || !(b.y0 - b.y1 > 0); }

}  // namespace

void DLPageAttributes::InitFrom(const DLPageAttributes* parent) {
  if (parent != nullptr) {
    mediaBox = parent->mediaBox;
    cropBox = parent->cropBox;
    hasCropBox = parent->hasCropBox;
    rotation = parent->rotation;
    resources = parent->resources;
    blend = parent->blend;
    mediaBoxReplaced = parent->mediaBoxReplaced;
  } else {
    *this = DLPageAttributes();
  }
  userUnit = 1.0;
  loaded = false;
}

void DLPageAttributes::Load(OLDict* dict) {
  if (loaded) return;
  loaded = true;
  if (dict == nullptr) return;
  QV_BOX box;
  if (ReadBox(dict, dict->GetNameTable()->Lookup("MediaBox"), &box)) {
    // A page of no area cannot be shown: US Letter stands in, as elsewhere.
    mediaBoxReplaced = EmptyBox(box);
    mediaBox = mediaBoxReplaced ? QV_BOX(0, 792, 612, 0) : box;
  }
  // An empty crop box crops nothing.
  if (ReadBox(dict, dict->GetNameTable()->Lookup("CropBox"), &box) && !EmptyBox(box)) {
    cropBox = box;
    hasCropBox = true;
  }
  double value = 0;
  if (Number(dict->Get(pdfname::Rotate), &value) && std::fabs(value) < 1e9) {
    int32_t r = static_cast<int32_t>(value) % 360;
    rotation = r < 0 ? r + 360 : r;
  }
  OLDict* own = AsDict(dict->Get(pdfname::Resources));
  if (own != nullptr) {
    resources = own;
    blend = ScanBlendModes(own);
  }
  if (Number(dict->Get(pdfname::UserUnit), &value)) userUnit = value;
}

bool DLPageAttributes::ReadBox(OLDict* dict, const char* key, QV_BOX* out) {
  OLObject* o = dict != nullptr ? dict->Get(key) : nullptr;
  if (o == nullptr || o->GetType() != OL_ARRAY) return false;
  auto* a = static_cast<OLArray*>(o);
  if (a->GetCount() != 4) return false;
  double v[4];
  for (int32_t i = 0; i < 4; ++i)
    if (!Number(a->Get(i), &v[i])) return false;
  *out = QV_BOX(std::min(v[0], v[2]), std::max(v[1], v[3]), std::max(v[0], v[2]),
                std::min(v[1], v[3]));
  return true;
}

bool DLPageAttributes::ScanBlendModes(OLObject* resources) {
  OLDict* res = AsDict(resources);
  OLDict* states = res != nullptr ? AsDict(res->Get(pdfname::ExtGState)) : nullptr;
  if (states == nullptr) return false;
  for (int32_t i = 0; i < states->GetCount(); ++i) {
    OLObject* v = states->GetValueAt(i);
    if (v != nullptr && v->GetType() == OL_REF) v = static_cast<OLRef*>(v)->Resolve(states->GetOwner());
    OLDict* gs = AsDict(v);
    if (gs == nullptr) continue;
    OLObject* bm = gs->Get(pdfname::BM);
    if (bm != nullptr && bm->GetType() == OL_ARRAY) bm = static_cast<OLArray*>(bm)->Get(0);
    if (bm == nullptr || bm->GetType() != OL_NAME) continue;
    if (!static_cast<OLName*>(bm)->Is(pdfname::Normal)) return true;
  }
  return false;
}

DLPageTree::~DLPageTree() {
  delete attributes_;
  for (DLPageTree* t : subtrees_) delete t;
}

int32_t DLPageTree::CountPages(OLDict* dict, int32_t limit, int32_t depth) {
  if (dict == nullptr) return 0;
  std::set<OLDict*> seen;
  int64_t n = CountUnder(dict, limit, depth, &seen);
  return static_cast<int32_t>(std::min<int64_t>(n, limit));
}

int32_t DLPageTree::KindOf(OLDict* kid) {
  if (kid == nullptr) return 0;
  OLObject* t = kid->Get(pdfname::Type);
  if (t != nullptr && t->GetType() == OL_NAME) {
    if (static_cast<OLName*>(t)->Is(pdfname::Page)) return 1;
    if (static_cast<OLName*>(t)->Is(pdfname::Pages)) return 2;
    return 0;
  }
  OLObject* kids = kid->Get(pdfname::Kids);
  return kids != nullptr && kids->GetType() == OL_ARRAY ? 2 : 1;
}

int32_t DLPageTree::GetObjectNumber(int32_t index) const {
  int64_t at = int64_t{index} - first_;
  if (at < 0 || at >= static_cast<int64_t>(objectNumbers_.size())) return 0;
  return objectNumbers_[static_cast<size_t>(at)];
}

int32_t DLPageTree::Init(DLCatalog* catalog, PDFParser* parser, OLDict* dict, DLPageTree* parent,
                         const DLPageAttributes* parentAttributes, int32_t first, int32_t depth) {
  first_ = first;
  depth_ = depth;
  delete attributes_;
  attributes_ = new DLPageAttributes;
  attributes_->InitFrom(parentAttributes);
  if (dict == nullptr) attributes_->loaded = true;
  else attributes_->Load(dict);
  parser_ = parser;
  dict_ = dict;
  parent_ = parent;
  catalog_ = catalog;
  if (dict == nullptr) return 1;
  // /Count may be wrong or missing: the leaves are counted.
  int32_t limit = parser != nullptr ? parser->GetEntryCount() : 0;
  int32_t count = CountPages(dict, limit, depth);
  last_ = first + count - 1;
  objectNumbers_.assign(static_cast<size_t>(count), 0);
  IndexPages(INT32_MAX);
  return 1;
}

int32_t DLPageTree::IndexPages(int32_t target) { return Walk(target, false); }
int32_t DLPageTree::CreatePages(int32_t target) { return Walk(target, true); }

int32_t DLPageTree::Walk(int32_t target, bool create) {
  if (dict_ == nullptr) return 0;
  OLObject* k = dict_->Get(pdfname::Kids);
  if (k == nullptr || k->GetType() != OL_ARRAY) return 0;
  auto* kids = static_cast<OLArray*>(k);
  int32_t n = kids->GetCount();
  if (n == 0) return 1;
  kids_.reserve(static_cast<size_t>(n));
  int32_t answer = 1;
  int64_t b = first_;
  for (int32_t i = 0; i < n; ++i) {
    bool fresh = static_cast<size_t>(i) >= kids_.size();
    if (fresh) {
      kids_.push_back(nullptr);
    } else if (kids_[static_cast<size_t>(i)] != nullptr) {
      DLPageTree* sub = kids_[static_cast<size_t>(i)];
      if (sub->last_ >= target) return answer;
      b = int64_t{sub->last_} + 1;
      continue;
    }
    OLObject* resolved = kids->Get(i);
    OLDict* kid = AsDict(resolved);
    if (kid == nullptr) continue;
    const int32_t kind = KindOf(kid);
    if (kind == 1) {
      if (b > INT32_MAX) break;
      auto index = static_cast<int32_t>(b);
      if (!create) {
        int32_t number = KidNumber(kids, i, resolved);
        catalog_->MapPage(number, index);
        if (b <= last_) objectNumbers_[static_cast<size_t>(b - first_)] = number;
      } else if (!catalog_->PageExists(index)) {
        catalog_->CreatePage(parser_, kid, this, index, nullptr);
        if (!catalog_->PageExists(index)) answer = 0;
      }
      if (fresh) directPages_.push_back(index);
      if (b >= target) return answer;
      ++b;
    } else if (kind == 2) {
      DLPageTree*& slot = kids_[static_cast<size_t>(i)];
      // A node met before (a /Kids cycle, or a node shared) or too deep is
      // skipped like one that cannot be read.
      if (slot == nullptr && depth_ < kMaxPageTreeDepth && b <= INT32_MAX && catalog_->EnterNode(kid)) {
        auto* sub = new DLPageTree;
        if (sub->Init(catalog_, parser_, kid, this, attributes_, static_cast<int32_t>(b), depth_ + 1)) {
          slot = sub;
          if (fresh) subtrees_.push_back(sub);
        } else {
          delete sub;
          answer = 0;
        }
      }
      if (slot != nullptr) {
        b = int64_t{slot->last_} + 1;
        if (slot->last_ >= target) return answer;
      }
    } else {
      answer = 0;
    }
  }
  return answer;
}

DLPageTree* DLPageTree::FindNode(int32_t index) {
  if (index < first_ || index > last_) return nullptr;
  DLPageTree* node = this;
  for (;;) {
    DLPageTree* deeper = nullptr;
    for (DLPageTree* sub : node->subtrees_) {
      if (index >= sub->first_ && index <= sub->last_) {
        deeper = sub;
        break;
      }
    }
    if (deeper == nullptr) return node;
    node = deeper;
  }
}

int32_t DLPageTree::LoadPage(int32_t index) {
  DLPageTree* node = this;
  for (int32_t hops = 0; hops <= kMaxPageTreeDepth + 1; ++hops) {
    if (index > node->last_ || index < node->first_) return 0;
    DLPageTree* found = node->FindNode(index);
    if (found != nullptr && node->parser_ != nullptr) {
      int32_t number = found->GetObjectNumber(index);
      OLDict* dict = number > 0 ? AsDict(node->parser_->GetObject(number, 0)) : nullptr;
      if (dict != nullptr && KindOf(dict) == 1) {
        node->catalog_->CreatePage(node->parser_, dict, found, index, nullptr);
        return 1;
      }
    }
    if (!node->CreatePages(index)) return 0;
    int64_t running = node->first_;
    DLPageTree* next = nullptr;
    for (DLPageTree* slot : node->kids_) {
      if (slot != nullptr) {
        running = slot->last_;
        if (running >= index) {
          next = slot;
          break;
        }
      } else if (running == index) {
        return 1;
      }
      ++running;
    }
    if (next == nullptr) return 0;
    node = next;
  }
  return 0;
}
