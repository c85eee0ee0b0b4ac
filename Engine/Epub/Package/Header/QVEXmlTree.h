#pragma once
// A small read-only element tree built with the libxml2 push parser, for
// book files read on the way to the first page (the NCX), where the
// engine's DOM costs more than the whole read may take. Names are local
// names (a prefix is dropped); text made only of white space is not kept.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class QVEXmlNode {
 public:
  bool IsText() const { return text_; }
  // An element's local name; empty for text.
  const std::string& GetName() const { return name_; }
  // A text node's text; empty for elements.
  const std::string& GetText() const { return value_; }
  // The value of the attribute of that local name (any prefix), or null.
  const char* GetAttribute(const char* localName) const;
  const QVEXmlNode* GetFirstChild() const { return children_.empty() ? nullptr : children_[0]; }
  // The first child element of that name, or null.
  const QVEXmlNode* GetChildElement(const char* name) const;
  // Owned by the tree.
  const std::vector<QVEXmlNode*>& GetChildren() const { return children_; }

 private:
  friend class QVEXmlTree;
  bool text_ = false;
  std::string name_;
  std::string value_;
  // Names and values, each NUL-terminated, one after the other.
  std::string attributes_;
  std::vector<QVEXmlNode*> children_;
};

class QVEXmlTree {
 public:
  // Element nesting and node count beyond which a text is refused.
  static constexpr int32_t kMaxDepth = 256;
  static constexpr size_t kMaxNodes = 1 << 20;

  QVEXmlTree() = default;
  QVEXmlTree(const QVEXmlTree&) = delete;
  QVEXmlTree& operator=(const QVEXmlTree&) = delete;

  // 0 with the tree; 1 when the text is not well-formed (the parser stops
  // with elements open or without a root) or passes a cap. What follows a
  // complete root element is not read.
  int32_t Parse(const char* text, size_t length);
  // Null before a successful Parse.
  const QVEXmlNode* GetRoot() const { return root_; }

 private:
  static void OnStart(void* user, const unsigned char* name, const unsigned char** attributes);
  static void OnEnd(void* user, const unsigned char* name);
  static void OnText(void* user, const unsigned char* text, int length);

  QVEXmlNode* NewNode();

  std::deque<QVEXmlNode> nodes_;  // every node, so a tree frees in few blocks
  QVEXmlNode* root_ = nullptr;
  std::vector<QVEXmlNode*> open_;
  std::string blank_;  // white space since the last tag
  bool failed_ = false;
  bool closed_ = false;  // the root element ended
};
