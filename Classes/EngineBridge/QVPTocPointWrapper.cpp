#include <algorithm>
#include <vector>

#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/EngineBridge/Header/QVPPageWrapper.h"
#include "Engine/Pdf/Header/DLOutline.h"

Ref<QVPTocPointWrapper> QVPTocPointWrapper::initWithHandle(IQVPOutline* outline) {
  QVPOUTLINEITEMINFO first{};
  if (!outline || !outline->GetRelated(0, &first, 0)) return nullptr;
  const QVPOUTLINEITEMINFO root{0, nullptr, true, true};
  loadOutlineNode_rootOutline_depth(&root, outline, 0);
  return self();
}

Ref<QVPTocPointWrapper> QVPTocPointWrapper::initWithNode_rootOutline_depth(
    const QVPOUTLINEITEMINFO* node, IQVPOutline* outline, int64_t depth) {
  loadOutlineNode_rootOutline_depth(node, outline, depth);
  return self();
}

void QVPTocPointWrapper::loadOwn(const QVPOUTLINEITEMINFO& node, IQVPOutline* outline,
                                 int64_t depth) {
  setDepth(depth);
  setTitle(node.title ? DocUtil::convertWideCharArrayToNSString(node.title) : nullptr);
  const int32_t page = outline ? outline->GetDestPageIndex(node.index) : 0;
  setFlowPos(QVFlowPositionMake(page < 0 ? -1 : page, 0, 0));
}

void QVPTocPointWrapper::loadOutlineNode_rootOutline_depth(const QVPOUTLINEITEMINFO* node,
                                                           IQVPOutline* outline, int64_t depth) {
  if (!node) return;
  loadOwn(*node, outline, depth);
  if (!node->hasChildren || !outline) return;
  // Built with an explicit stack: an outline's depth is the file's to
  // choose. Items below kMaxDepth join that level.
  struct Pending {
    QVPTocPointWrapper* holder;  // the tree holds it
    uint16_t index;              // whose children to read
    int64_t depth;               // theirs
  };
  setChildren(NSMutableArray::array());
  std::vector<Pending> stack{{this, node->index, std::min<int64_t>(depth + 1, kMaxDepth)}};
  while (!stack.empty()) {
    const Pending at = stack.back();
    stack.pop_back();
    QVPOUTLINEITEMINFO child{};
    if (!outline->GetRelated(at.index, &child, 0)) continue;
    for (;;) {
      auto entry = QVPTocPointWrapper::alloc();
      entry->loadOwn(child, outline, at.depth);
      at.holder->children()->addObject(entry);
      if (child.hasChildren) {
        if (at.depth < kMaxDepth) {
          entry->setChildren(NSMutableArray::array());
          stack.push_back({entry.get(), child.index, at.depth + 1});
        } else {
          stack.push_back({at.holder, child.index, at.depth});
        }
      }
      QVPOUTLINEITEMINFO sibling{};
      if (!outline->GetRelated(child.index, &sibling, 1)) break;
      child = sibling;
    }
  }
}

Ref<NSString> QVPTocPointWrapper::getTitle() {
  if (title() && title()->length() > 0) return title();
  return NSBundle::mainBundle()->localizedStringForKey_value_table(
      "STRING_READING_CATALOG_NO_TITLE"_ns, ""_ns, nullptr);
}

int64_t QVPTocPointWrapper::getChildCount() {
  return children() ? static_cast<int64_t>(children()->count()) : 0;
}

Ref<QVTocPointWrapper> QVPTocPointWrapper::getChildByIndex(int64_t index) {
  if (index < 0 || index >= getChildCount()) return nullptr;
  return children()->objectAtIndexAs<QVTocPointWrapper>(static_cast<NSUInteger>(index));
}
