#include "Engine/Epub/Html/Header/QVEHTMLStructureCheck.h"

#include <string>

#include "Engine/Epub/Html/Header/QVEHTMLPieceIterators.h"

namespace {

bool Fail(std::string* problem, const std::string& what) {
  if (problem) *problem = what;
  return false;
}

std::string At(size_t paragraph, size_t piece) {
  return "paragraph " + std::to_string(paragraph) + " piece " + std::to_string(piece);
}

std::string At(const QV_FLOWPOSITION& p) {
  return "(" + std::to_string(p.chapter) + ", " + std::to_string(p.paragraph) + ", " +
         std::to_string(p.atom) + ")";
}

}  // namespace

bool ValidateStructure(const QVEHTMLStructureFrag& frag, std::string* problem) {
  const QVEHTMLParagraphList& paragraphs = frag.GetParagraphs();
  const std::vector<uint64_t>& counts = frag.GetAtomCounts();
  if (paragraphs.size() != counts.size())
    return Fail(problem, "paragraph and count vectors differ in size");

  bool haveSource = false;
  uint64_t lastSource = 0;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    const QVEHTMLParagraph& para = paragraphs[i];
    if (para.empty()) return Fail(problem, "paragraph " + std::to_string(i) + " is empty");
    uint64_t sum = 0;
    int64_t lastOffset = 0;
    for (size_t k = 0; k < para.size(); ++k) {
      const HTMLContentPiece& piece = para[k];
      if (piece.kind < QVE_PIECE_BOUNDARY || piece.kind > QVE_PIECE_INPUT)
        return Fail(problem, At(i, k) + " has kind " + std::to_string(piece.kind));
      if (piece.kind == QVE_PIECE_BOUNDARY && k != 0)
        return Fail(problem, At(i, k) + " is a boundary that does not stand first");
      if (!piece.style) return Fail(problem, At(i, k) + " has no style");
      if (piece.atomOffset < lastOffset)
        return Fail(problem, At(i, k) + " starts before the piece in front of it");
      lastOffset = piece.atomOffset;
      sum += static_cast<uint64_t>(GetPieceAtomCount(piece));
      if (piece.kind >= QVE_PIECE_TEXT && piece.sourceLength > 0) {
        if (haveSource && piece.sourceOffset < lastSource)
          return Fail(problem, At(i, k) + " has a source range before the one in front of it");
        haveSource = true;
        lastSource = piece.sourceOffset;
      }
    }
    if (sum != counts[i])
      return Fail(problem, "paragraph " + std::to_string(i) + " counts " +
                               std::to_string(counts[i]) + " atoms, its pieces hold " +
                               std::to_string(sum));
  }

  const QVEHTMLStructureNode* head = frag.GetNodeHead();
  const QVEHTMLStructureNode* before = nullptr;
  for (const QVEHTMLStructureNode* node = frag.GetFirstNode(); node; node = node->next) {
    const std::string where = "node at " + At(node->position);
    if (node->prev != (before ? before : head)) return Fail(problem, where + ": broken list");
    if (before && node->position < before->position)
      return Fail(problem, where + " stands before the node in front of it");
    if (node->phase == 1) {
      if (node->partner && (node->partner->partner != node || node->partner->phase != 2))
        return Fail(problem, where + ": start and end node disagree");
      if (node->partner && node->partner->parent != node->parent)
        return Fail(problem, where + ": end node has another parent");
      if (!node->parent || (node->parent != head && node->parent->phase != 1))
        return Fail(problem, where + ": parent is not a start node");
    } else if (node->phase == 2) {
      if (node->partner && (node->partner->partner != node || node->partner->phase != 1))
        return Fail(problem, where + ": end and start node disagree");
    } else {
      return Fail(problem, where + " has phase " + std::to_string(node->phase));
    }
    before = node;
  }
  return true;
}
