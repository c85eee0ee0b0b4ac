#include "Engine/Pdf/Header/SLDisplayList.h"

#include <algorithm>

#include "Engine/Pdf/Header/ISLGraphics.h"
#include "Engine/Pdf/Header/SLState.h"

// --- SLGraphicsList ---

SLGraphicsList::SLGraphicsList(int32_t pageIndex) : pageIndex_(pageIndex) {}

void SLGraphicsList::GetEntry(int32_t index, SLGraphicsEntry* out) const {
  if (out == nullptr) return;
  if (index < 0 || index >= GetCount()) {
    out->object = nullptr;
    out->state = nullptr;
    return;
  }
  *out = entries_[static_cast<size_t>(index)];
}

int32_t SLGraphicsList::Append(void*, const SLGraphicsEntry* entry) {
  if (entry == nullptr || entry->object == nullptr) return 0;
  SLGraphicsEntry copy = *entry;
  copy.kind = SL_ENTRY_NESTED;
  Add(copy);
  return 1;
}

void SLGraphicsList::Add(const SLGraphicsEntry& entry) {
  ISLGraphics::Retain(entry.object);
  entries_.push_back(entry);
}

void SLGraphicsList::Clear() {
  // Moved out first: releasing an object may free lists of its own.
  std::vector<SLGraphicsEntry> entries;
  entries.swap(entries_);
  for (auto& entry : entries) {
    ISLGraphics::Release(entry.object);
    delete entry.state;
  }
  cursor = 0;
}

// --- SLDisplayList ---

namespace {

bool HasImageShape(const SLGraphicsEntry& e) { return e.object != nullptr && e.state != nullptr; }

}  // namespace

SLDisplayList::SLDisplayList(int32_t pageIndex) : pageIndex_(pageIndex) {
  layers_.push_back(new SLGraphicsList(pageIndex));
  layerCursor_ = layers_.size();
}

SLDisplayList::~SLDisplayList() {
  pending_.clear();
  for (SLGraphicsList* layer : layers_) {
    layer->Clear();
    delete layer;
  }
}

SLGraphicsList* SLDisplayList::GetLayer(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(layers_.size())) return nullptr;
  return layers_[static_cast<size_t>(index)];
}

void SLDisplayList::AddToLast(const SLGraphicsEntry& entry) {
  SLGraphicsEntry copy = entry;
  copy.kind = SL_ENTRY_PAGE;
  layers_[static_cast<size_t>(layerCount_ - 1)]->Add(copy);
}

int32_t SLDisplayList::AddEntries(const std::vector<SLGraphicsEntry>& entries) {
  for (const auto& entry : entries) {
    if (entry.object != nullptr) AddToLast(entry);
  }
  return 1;
}

int32_t SLDisplayList::AddGraphicsList(SLGraphicsList* list) {
  if (list == nullptr) return 0;
  for (const auto& entry : list->Entries()) {
    if (entry.object != nullptr) AddToLast(entry);
  }
  return 1;
}

bool SLDisplayList::IsOutside(const SLGraphicsEntry& entry) const {
  const int32_t type = entry.object->GetType();
  if (type != SL_IMAGE && !(type == SL_FORM && !entry.object->IsSoftMaskForm())) return false;
  if (entry.state == nullptr) return false;
  QV_BOX bounds;
  entry.object->GetBounds(&bounds, entry.state);
  QV_BOX box;
  entry.object->MapBox(&bounds, &box, &entry.state->ctm);
  const QV_BOX& v = visibleBox;
  return box.x0 > v.x1 || v.y1 > box.y0 || box.y1 > v.y0 || v.x0 > box.x1;
}

void SLDisplayList::ExpandForm(const SLGraphicsEntry& entry, int32_t depth) {
  SLGraphicsEntry formEntry = entry;
  formEntry.kind = SL_ENTRY_NESTED;
  pending_.push_back(formEntry);
  // A form that draws itself (directly or through others) is not entered
  // again; nor past the nesting limit.
  bool reentered = false;
  for (ISLGraphics* open : openForms_) reentered |= open == entry.object;
  if (!reentered && depth < kMaxSubStreamDepth && pending_.size() < kMaxPendingEntries) {
    entry.object->BuildList(this, entry.state);
    SLGraphicsList* content = entry.object->FindList(entry.state);
    if (content != nullptr) {
      openForms_.push_back(entry.object);
      for (const auto& inner : content->Entries()) {
        if (pending_.size() >= kMaxPendingEntries) break;
        if (inner.object != nullptr && inner.object->GetType() == SL_FORM) {
          ExpandForm(inner, depth + 1);
        } else {
          pending_.push_back(inner);
        }
      }
      openForms_.pop_back();
    }
  }
  pending_.push_back(formEntry);
}

void SLDisplayList::LoadImages(bool all) {
  pending_.clear();
  for (SLGraphicsList* layer : layers_) {
    for (const auto& entry : layer->Entries()) {
      if (pending_.size() >= kMaxPendingEntries) return;
      if (entry.object == nullptr) continue;
      if (!all && IsOutside(entry)) continue;
      switch (entry.object->GetType()) {
        case SL_FORM: ExpandForm(entry, 0); break;
        case SL_IMAGE: {
          SLGraphicsEntry image = entry;
          image.kind = SL_ENTRY_PAGE;
          if (!entry.object->LoadForDrawing()) image.object = nullptr;
          pending_.push_back(image);
          break;
        }
        case SL_TEXT: {
          pending_.push_back(entry);
          if (SLGraphicsList* glyphs = entry.object->FindList(entry.state)) {
            for (const auto& glyph : glyphs->Entries()) {
              if (glyph.object == nullptr) continue;
              // A form a glyph draws is bracketed around its content.
              if (glyph.object->GetType() == SL_FORM) {
                ExpandForm(glyph, 1);
              } else {
                pending_.push_back(glyph);
              }
            }
            pending_.push_back(entry);
          }
          break;
        }
        default: pending_.push_back(entry); break;
      }
    }
  }
}

void SLDisplayList::GetEntry(int32_t index, SLGraphicsEntry* out) const {
  if (out == nullptr) return;
  if (index < 0 || index >= GetCount()) {
    out->object = nullptr;
    out->state = nullptr;
    return;
  }
  *out = pending_[static_cast<size_t>(index)];
}

namespace {

ISLGraphics* FindIn(SLGraphicsList* list, int32_t type, double x, double y, int32_t depth) {
  if (list == nullptr || depth > kMaxSubStreamDepth) return nullptr;
  for (const auto& entry : list->Entries()) {
    if (entry.object == nullptr || entry.state == nullptr) continue;
    if (entry.object->GetType() == type && entry.object->HitTest(x, y, &entry.state->ctm)) {
      return entry.object;
    }
    if (entry.object->GetType() == SL_FORM) {
      if (ISLGraphics* found = FindIn(entry.object->FindList(nullptr), type, x, y, depth + 1)) {
        return found;
      }
    }
  }
  return nullptr;
}

void CollectIn(SLGraphicsList* list, SLImageInfo* infos, int32_t* count, int32_t depth) {
  if (list == nullptr || depth > kMaxSubStreamDepth) return;
  for (const auto& entry : list->Entries()) {
    if (entry.object == nullptr) continue;
    const int32_t type = entry.object->GetType();
    if (type == SL_IMAGE && entry.state != nullptr) {
      ++*count;
      if (infos != nullptr) FillImageInfoFromEntry(entry, &infos[*count - 1]);
    } else if (type == SL_FORM) {
      CollectIn(entry.object->FindList(nullptr), infos, count, depth + 1);
    }
  }
}

// From the list's cursor to its next image (stopping on it, or on the form
// that holds it); false with the cursor at the end.
bool ScanList(SLGraphicsList* list, int32_t depth) {
  auto& entries = list->Entries();
  for (; list->cursor < entries.size(); ++list->cursor) {
    const SLGraphicsEntry& entry = entries[list->cursor];
    if (!HasImageShape(entry)) continue;
    const int32_t type = entry.object->GetType();
    if (type == SL_IMAGE) return true;
    if (type == SL_FORM && depth < kMaxSubStreamDepth) {
      SLGraphicsList* inner = entry.object->FindList(nullptr);
      if (inner != nullptr && inner != list) {
        inner->cursor = 0;
        if (ScanList(inner, depth + 1)) return true;
      }
    }
  }
  return false;
}

bool StepList(SLGraphicsList* list, int32_t depth) {
  auto& entries = list->Entries();
  if (list->cursor >= entries.size()) return false;
  const SLGraphicsEntry& entry = entries[list->cursor];
  if (HasImageShape(entry) && entry.object->GetType() == SL_FORM && depth < kMaxSubStreamDepth) {
    SLGraphicsList* inner = entry.object->FindList(nullptr);
    if (inner != nullptr && inner != list && StepList(inner, depth + 1)) return true;
  }
  ++list->cursor;
  return ScanList(list, depth);
}

bool CurrentIn(SLGraphicsList* list, SLImageInfo* out, int32_t depth) {
  auto& entries = list->Entries();
  if (list->cursor >= entries.size() || depth > kMaxSubStreamDepth) return false;
  const SLGraphicsEntry& entry = entries[list->cursor];
  if (!HasImageShape(entry)) return false;
  const int32_t type = entry.object->GetType();
  if (type == SL_IMAGE) return FillImageInfoFromEntry(entry, out);
  if (type == SL_FORM) {
    SLGraphicsList* inner = entry.object->FindList(nullptr);
    return inner != nullptr && inner != list && CurrentIn(inner, out, depth + 1);
  }
  return false;
}

}  // namespace

ISLGraphics* SLDisplayList::FindObjectAt(int32_t type, double x, double y) {
  for (SLGraphicsList* layer : layers_) {
    if (ISLGraphics* found = FindIn(layer, type, x, y, 0)) return found;
  }
  return nullptr;
}

int32_t SLDisplayList::CollectImageInfos(SLImageInfo* infos, int32_t* count) {
  int32_t n = 0;
  for (SLGraphicsList* layer : layers_) CollectIn(layer, infos, &n, 0);
  if (count != nullptr) *count = n;
  return 1;
}

bool SLDisplayList::FirstImage() {
  for (layerCursor_ = 0; layerCursor_ < layers_.size(); ++layerCursor_) {
    SLGraphicsList* layer = layers_[layerCursor_];
    layer->cursor = 0;
    if (ScanList(layer, 0)) return true;
  }
  return false;
}

bool SLDisplayList::NextImage() {
  if (layerCursor_ >= layers_.size()) return false;
  if (StepList(layers_[layerCursor_], 0)) return true;
  for (++layerCursor_; layerCursor_ < layers_.size(); ++layerCursor_) {
    SLGraphicsList* layer = layers_[layerCursor_];
    layer->cursor = 0;
    if (ScanList(layer, 0)) return true;
  }
  return false;
}

bool SLDisplayList::GetCurrentImage(SLImageInfo* out) {
  if (out == nullptr || layerCursor_ >= layers_.size()) return false;
  return CurrentIn(layers_[layerCursor_], out, 0);
}

bool FillImageInfoFromEntry(const SLGraphicsEntry& entry, SLImageInfo* out) {
  if (entry.object == nullptr || entry.state == nullptr || out == nullptr) return false;
  out->hasMask = entry.object->GetStatus() != 0 ? 1 : 0;
  entry.object->FillImageInfo(out, &entry.state->ctm);
  if (out->hasMask == 0) {
    out->maskBitmap = nullptr;
    out->maskPalette = nullptr;
  }
  double* m = out->matrix;
  SLMatrix::Decompose(&entry.state->ctm, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]);
  out->drawnBox = entry.state->drawnBox;
  return true;
}
