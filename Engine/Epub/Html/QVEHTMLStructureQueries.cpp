// Read-only lookups on a finished fragment: item records by position or id
// hash, image maps, links and a few paragraph questions.
#include <map>

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Html/Header/QVEHTMLPieceIterators.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"

namespace {

template <typename Map>
const typename Map::mapped_type* FindExact(const Map& map, const typename Map::key_type& key) {
  auto it = map.lower_bound(key);
  if (it == map.end() || key < it->first) return nullptr;
  return &it->second;
}

// Registration hashes the same way: UTF-8, ASCII letters folded.
bool HashId(const UnicodeString& id, uint64_t* hash) {
  if (id.GetLength() == 0) return false;
  UnicodeString copy(id);
  *hash = QVEUtil::HashName(copy.GetUtf8(), true);
  return true;
}

}  // namespace

const QVEHTMLImageItem* QVEHTMLStructureFrag::FindImageItem(const QV_FLOWPOSITION& p) const {
  return FindExact(images_, p);
}

const QVE_CALLOUT_INFO* QVEHTMLStructureFrag::FindCalloutItem(const QV_FLOWPOSITION& p) const {
  return FindExact(callouts_, p);
}

const QVEHTMLInputItem* QVEHTMLStructureFrag::FindInputItem(const QV_FLOWPOSITION& p) const {
  return FindExact(inputs_, p);
}

const QVEHTMLMediaItem* QVEHTMLStructureFrag::FindMediaItem(const QV_FLOWPOSITION& p) const {
  return FindExact(media_, p);
}

const QVEHTML3dModelItem* QVEHTMLStructureFrag::Find3dModelItem(const QV_FLOWPOSITION& p) const {
  return FindExact(models_, p);
}

const QVEHTMLDataList* QVEHTMLStructureFrag::FindDataList(const UnicodeString& id) const {
  uint64_t hash = 0;
  if (!HashId(id, &hash)) return nullptr;
  return FindExact(dataLists_, hash);
}

bool QVEHTMLStructureFrag::FindCommentNode(const UnicodeString& name,
                                           const QVEHTMLStructureNode** node) const {
  uint64_t hash = 0;
  if (!HashId(name, &hash)) return false;
  const QVEHTMLStructureNode* const* found = FindExact(commentNodes_, hash);
  if (!found) return false;
  if (node) *node = *found;
  return true;
}

const QVEHTMLStructureNode* QVEHTMLStructureFrag::FindNodeById(const UnicodeString& id) const {
  uint64_t hash = 0;
  if (!HashId(id, &hash) || hash == 0) return nullptr;
  for (const QVEHTMLStructureNode* n = nodeHead_.next; n; n = n->next)
    if (n->phase == 1 && n->idHash == hash) return n;
  return nullptr;
}

const QVEHTMLImageMap* QVEHTMLStructureFrag::FindImageMap(const UnicodeString& name) const {
  if (name.GetLength() == 0) return nullptr;
  for (const QVEHTMLImageMap& map : imageMaps_) {
    if (map.name == name) return &map;
  }
  return nullptr;
}

const QVEHTMLLinkItem* QVEHTMLStructureFrag::FindLinkAt(const QV_FLOWPOSITION& p) const {
  if (links_.empty()) return nullptr;
  if (p < links_.front().range.start || !(p < links_.back().range.end)) return nullptr;
  QV_FLOWPOSITION previousEnd;
  for (const QVEHTMLLinkItem& link : links_) {
    // Links are sorted and apart: the first gap after p ends the walk.
    if (!(p < previousEnd) && p < link.range.start) return nullptr;
    if (!(p < link.range.start) && p < link.range.end) return &link;
    previousEnd = link.range.end;
  }
  return nullptr;
}

int32_t QVEHTMLStructureFrag::GetLinksInRange(const QV_FLOWPOSITION& s, const QV_FLOWPOSITION& e,
                                              std::vector<const QVEHTMLLinkItem*>* out) const {
  if (links_.empty()) return 1;
  if (e < links_.front().range.start || !(s < links_.back().range.end) || !out) return 5;
  out->clear();
  for (const QVEHTMLLinkItem& link : links_) {
    if (link.linkType == 0 || link.linkType == 2) continue;
    const QV_FLOWPOSITION& ls = link.range.start;
    const bool startsInside = !(ls < s) && ls < e;
    const bool covers = ls < s && s < link.range.end;
    if (startsInside || covers) out->push_back(&link);
  }
  return out->empty() ? 1 : 0;
}

const HTMLContentPiece* QVEHTMLStructureFrag::GetOpeningPiece(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= paragraphs_.size()) return nullptr;
  const QVEHTMLParagraph& para = paragraphs_[static_cast<size_t>(index)];
  if (para.empty() || para.front().kind != QVE_PIECE_BOUNDARY) return nullptr;
  return &para.front();
}

void QVEHTMLStructureFrag::GetLastPiece(int32_t index, HTMLContentPiece* piece) const {
  if (index < 0 || !piece || static_cast<size_t>(index) >= paragraphs_.size()) return;
  const QVEHTMLParagraph& para = paragraphs_[static_cast<size_t>(index)];
  if (para.empty()) return;
  *piece = para.back();
}

bool QVEHTMLStructureFrag::IsParagraphEnd(const QV_FLOWPOSITION& p) const {
  if (p.chapter != chapterIndex_) return false;
  const uint32_t index = static_cast<uint32_t>(p.paragraph);
  if (index >= paragraphs_.size()) return false;
  int64_t n = static_cast<int64_t>(static_cast<uint32_t>(atomCounts_[index]));
  const int64_t atom = static_cast<int64_t>(static_cast<uint32_t>(p.atom));
  if (atom < n - 1) {
    const QVEHTMLParagraph& para = paragraphs_[index];
    for (auto it = para.rbegin(); it != para.rend() && it->kind == QVE_PIECE_BREAK; ++it) --n;
  }
  return atom == n - 1;
}

QV_FLOWPOSITION QVEHTMLStructureDoc::GetChapterIndex() const {
  QV_FLOWPOSITION p;
  p.chapter = chapterIndex_;
  return p;
}
