#pragma once
// Small element trees of match contexts for the selector tests, fuzzers and
// benchmarks: each element knows its parent and previous sibling, its tag,
// class and id keys and its attribute records, as the HTML side builds them.
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Css/Header/QVECSSSelector.h"

namespace qve_css_test {

class Tree {
 public:
  // attrs: name, value pairs besides class (blank-separated) and id.
  QVEHTMLMatchContext* Add(QVEHTMLMatchContext* parent, const std::string& tag, const std::string& classes = "",
                           const std::string& id = "",
                           const std::vector<std::pair<std::string, std::string>>& attrs = {}) {
    nodes_.emplace_back(new QVEHTMLMatchContext());
    QVEHTMLMatchContext* n = nodes_.back().get();
    n->parentContext = parent;
    if (parent) {
      n->previousSiblingContext = parent->childContexts.empty() ? nullptr : parent->childContexts.back();
      parent->childContexts.push_back(n);
    }
    n->nameKey = QVEUtil::HashName(tag.c_str(), true);
    const uint64_t classKey = QVEUtil::HashName("class", true);
    size_t at = 0;
    while (at < classes.size()) {
      size_t end = classes.find(' ', at);
      if (end == std::string::npos) end = classes.size();
      if (end > at) {
        const char* text = Keep(classes.substr(at, end - at));
        n->attributes.push_back({text, classKey, QVEUtil::HashName(text, true)});
        n->classKeys.push_back(QVEUtil::HashName(text, true));
      }
      at = end + 1;
    }
    if (!id.empty()) {
      const char* text = Keep(id);
      n->attributes.push_back({text, QVEUtil::HashName("id", true), QVEUtil::HashName(text, true)});
      n->idKey = QVEUtil::HashName(text, true);
    }
    for (const auto& [name, value] : attrs) {
      const char* text = Keep(value);
      n->attributes.push_back({text, QVEUtil::HashName(name.c_str(), true), QVEUtil::HashName(text, true)});
    }
    return n;
  }

  size_t Size() const { return nodes_.size(); }
  QVEHTMLMatchContext* At(size_t i) const { return nodes_[i].get(); }

 private:
  const char* Keep(const std::string& text) {
    texts_.push_back(text);
    return texts_.back().c_str();
  }

  std::vector<std::unique_ptr<QVEHTMLMatchContext>> nodes_;
  std::deque<std::string> texts_;  // stable addresses
};

}  // namespace qve_css_test
