#include "Engine/Pdf/Header/DLOutline.h"

#include <cstdlib>

#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/DLAction.h"
#include "Engine/Pdf/Header/DLCatalog.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFUtil.h"

namespace {

OLDict* AsDict(OLObject* o) {
  return o != nullptr && o->GetType() == OL_DICT ? static_cast<OLDict*>(o) : nullptr;
}

// Most titles are printable ASCII, which PDFDocEncoding leaves as it is:
// widened directly, without the text-string decoder's table lookups.
bool PrintableAscii(const uint8_t* bytes, int32_t length, std::wstring* out) {
  if (bytes == nullptr || length < 0) return false;
  for (int32_t i = 0; i < length; ++i)
    if (bytes[i] < 0x20 || bytes[i] > 0x7E) return false;
  out->assign(bytes, bytes + length);
  return true;
}

}  // namespace

DLOutlineItem::~DLOutlineItem() { delete action; }

DLOutline::~DLOutline() {
  for (DLOutlineItem* item : items_) delete item;
}

bool DLOutline::Load(PDFParser* parser, OLDict* outlines, DLCatalog* catalog) {
  root_ = outlines;
  parser_ = parser;
  catalog_ = catalog;
  count_ = 1;
  auto* root = new DLOutlineItem;
  root->refCount = 1;
  if (outlines == nullptr || !ParseItem(root, parser, outlines, catalog)) {
    delete root;
    count_ = 0;
    return false;
  }
  root->index = 0;
  root->parent = 0;
  items_.push_back(root);
  FirstVisit(outlines);
  return true;
}

bool DLOutline::FirstVisit(OLDict* dict) {
  // Object numbers of real files stay far below this; larger ones go to the set.
  constexpr int32_t kNumberedLimit = 1 << 23;
  const int32_t n = dict->GetObjNum();
  if (dict->IsIndirect() && n >= 0 && n < kNumberedLimit) {
    if (static_cast<size_t>(n) >= seenNumbers_.size()) seenNumbers_.resize(static_cast<size_t>(n) * 2 + 16, 0);
    if (seenNumbers_[static_cast<size_t>(n)] != 0) return false;
    seenNumbers_[static_cast<size_t>(n)] = 1;
    return true;
  }
  return seen_.insert(dict).second;
}

bool DLOutline::ParseItem(DLOutlineItem* item, PDFParser* parser, OLDict* dict, DLCatalog* catalog) {
  item->dict = dict;
  item->parser = parser;
  item->expanded = 0;
  OLObject* title = dict->Get(pdfname::Title);
  if (title != nullptr && title->GetType() == OL_STRING) {
    auto* s = static_cast<OLString*>(title);
    if (!PrintableAscii(s->GetBytes(), s->GetLength(), &item->title)) {
      UnicodeString u;
      DecodePDFTextString(s->GetBytes(), &u, s->GetLength());
      const wchar_t* w = u.GetBuffer();
      item->title.assign(w != nullptr ? w : L"", static_cast<size_t>(u.GetLength()));
    }
    item->hasTitle = true;
  }
  OLObject* dest = dict->Get(pdfname::Dest);
  if (dest != nullptr && dest->GetType() != OL_NULL && dest->GetType() != OL_BASE) {
    item->action = DLActionGoTo::FromDestination(dest, catalog);
  } else if (OLDict* a = AsDict(dict->Get(pdfname::A))) {
    item->action = DLAction::Create(a, catalog, "");
  }
  item->first = dict->Get(pdfname::First);
  item->next = dict->Get(pdfname::Next);
  OLObject* count = dict->Get(pdfname::Count);
  if (count != nullptr && count->GetType() == OL_INTEGER) {
    item->open = static_cast<OLInteger*>(count)->GetValue() > 0 ? 1 : 0;
    return true;
  }
  item->open = 0;
  return AsDict(item->first) != nullptr;
}

void DLOutline::ExpandItem(DLOutlineItem* item) {
  if (item->level == depth_) ++depth_;
  int32_t parent = item->index;
  OLDict* d = AsDict(item->first);
  while (d != nullptr && count_ < kMaxOutlineItems && FirstVisit(d)) {
    auto* child = new DLOutlineItem;
    ParseItem(child, parser_, d, catalog_);
    child->index = count_;
    child->parent = parent;
    child->level = depth_;
    // The item vector may move; reach the parent by index.
    items_[static_cast<size_t>(parent)]->children.push_back(count_);
    items_.push_back(child);
    ++count_;
    d = AsDict(child->next);
  }
}

DLOutlineItem* DLOutline::GetItemAt(int32_t index) {
  if (index < 0 || index >= count_ || static_cast<size_t>(index) >= items_.size()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

void DLOutline::Fill(DLOutlineItem* item, QVPOUTLINEITEMINFO* out) {
  out->index = static_cast<uint16_t>(item->index);
  out->title = item->hasTitle ? item->title.c_str() : nullptr;
  out->hasChildren = AsDict(item->first) != nullptr;
  out->open = item->open != 0;
}

int32_t DLOutline::GetCount() {
  OLObject* c = root_ != nullptr ? root_->Get(pdfname::Count) : nullptr;
  if (c != nullptr && c->GetType() == OL_INTEGER) {
    int64_t v = static_cast<OLInteger*>(c)->GetValue();
    return static_cast<int32_t>(v < 0 ? (-v > INT32_MAX ? INT32_MAX : -v) : v);
  }
  return count_;
}

int32_t DLOutline::GetItem(int32_t index, QVPOUTLINEITEMINFO* out) {
  DLOutlineItem* item = GetItemAt(index);
  if (item == nullptr || out == nullptr) return 0;
  Fill(item, out);
  return 1;
}

int32_t DLOutline::HasAction(int32_t index) {
  DLOutlineItem* item = GetItemAt(index);
  return item != nullptr && item->action != nullptr ? 1 : 0;
}

int32_t DLOutline::GetDestination(int32_t index, int32_t /*unused*/, int32_t* type, void* info) {
  DLOutlineItem* item = GetItemAt(index);
  if (item == nullptr || item->action == nullptr) return 0;
  if (info == nullptr) {
    if (type != nullptr) *type = item->action->GetType();
    return 1;
  }
  return item->action->GetInfo(info);
}

int32_t DLOutline::GetDestPageIndex(int32_t index) {
  DLOutlineItem* item = GetItemAt(index);
  if (item == nullptr || item->action == nullptr) return 0;
  return DLDestinationPage(item->action->GetDestination(), catalog_);
}

int32_t DLOutline::FindItemForPage(int32_t page) {
  if (count_ < 2) return -1;
  int32_t best = -1;
  int64_t bestDistance = 1000;
  int32_t previous = -1;
  for (int32_t j = 1; j < count_; ++j) {
    DLOutlineItem* item = items_[static_cast<size_t>(j)];
    if (item->action == nullptr) continue;
    DLDestination* d = item->action->GetDestination();
    if (d == nullptr) continue;
    int32_t p = DLDestinationPage(d, catalog_);
    if (p == page) return j;
    if (p < page && static_cast<int64_t>(page) - p <= bestDistance) {
      best = j;
      bestDistance = static_cast<int64_t>(page) - p;
    }
    if (!item->children.empty() && item->level == depth_ && previous != -1 && previous <= page && p > page)
      return j - 1;
    previous = p;
  }
  return best;
}

int32_t DLOutline::GetRelated(int32_t index, QVPOUTLINEITEMINFO* out, int32_t relation) {
  DLOutlineItem* item = GetItemAt(index);
  if (item == nullptr || out == nullptr) return 0;
  if (relation == 0) {
    if (AsDict(item->first) == nullptr) return 0;
    if (item->expanded == 0) {
      item->expanded = 1;
      ExpandItem(item);
    }
    // Children are contiguous and in file order: the first is the one asked for.
    if (item->children.empty()) return 0;
    Fill(items_[static_cast<size_t>(item->children.front())], out);
    return 1;
  }
  if (relation == 1) {
    if (index + 1 >= count_) return 0;
    DLOutlineItem* after = items_[static_cast<size_t>(index) + 1];
    if (index == 0 || after->parent != item->parent) return 0;
    Fill(after, out);
    return 1;
  }
  return 0;
}

int32_t DLOutline::Release() {
  int32_t left = --refCount_;
  if (left <= 0) {
    delete this;
    return 0;
  }
  return left;
}
