#include "Engine/Epub/Layout/Header/QVETableWidthCache.h"

#include <utility>

const QVETablePlan* QVETableWidthCache::Find(const QVEHTMLStructureNode* table,
                                             const QVETablePlanKey& key) const {
  auto it = plans_.find(table);
  if (it == plans_.end() || !(it->second.key == key)) return nullptr;
  ++hits_;
  return &it->second;
}

void QVETableWidthCache::Store(const QVEHTMLStructureNode* table, QVETablePlan plan) {
  if (!table) return;
  plans_[table] = std::move(plan);
}
