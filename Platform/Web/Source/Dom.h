// The page's document: a small DOM of elements, text and comments that
// scripts change and the layout reads. HTML is read by libxml2's HTML
// parser (no network, no entities beyond HTML's) into this tree, within the
// page's caps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

// Caps of one page.
inline constexpr size_t kMaxHtmlBytes = 8u << 20;  // a document or an innerHTML
inline constexpr size_t kMaxNodes = 50000;         // nodes alive in a page
inline constexpr size_t kMaxDepth = 256;           // element nesting

class Document;

class Node : public std::enable_shared_from_this<Node> {
 public:
  enum Kind { kDocument = 9, kElement = 1, kText = 3, kComment = 8 };
  Node(Document* doc, Kind kind);
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  Kind kind() const { return kind_; }
  uint64_t serial() const { return serial_; }
  Document* document() const { return doc_; }
  // Lower-case tag name (elements), else empty.
  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  // Text and comment data.
  const std::string& data() const { return data_; }
  void setData(std::string d);

  Node* parent() const { return parent_; }
  const std::vector<std::shared_ptr<Node>>& children() const { return children_; }
  std::shared_ptr<Node> ref() { return shared_from_this(); }
  size_t depth() const;
  bool connected() const;  // in its document's tree
  bool isAncestorOf(const Node* n) const;
  Node* nextSibling() const;
  Node* previousSibling() const;
  size_t indexInParent() const;

  // Tree changes; false (nothing changed) for a change that would make a
  // cycle or pass the depth cap.
  bool appendChild(const std::shared_ptr<Node>& child);
  bool insertBefore(const std::shared_ptr<Node>& child, Node* before);
  bool removeChild(Node* child);
  void removeAllChildren();

  // Attributes, in order; names lower case.
  const std::vector<std::pair<std::string, std::string>>& attributes() const { return attrs_; }
  const std::string* attribute(std::string_view name) const;
  void setAttribute(std::string name, std::string value);
  bool removeAttribute(std::string_view name);
  bool hasClass(std::string_view cls) const;

  // The text of the subtree (textContent).
  std::string textContent() const;
  // Serialisations: the children (innerHTML) and the whole node.
  std::string innerHTML() const;
  std::string outerHTML() const;

  // Kept by the script binding: its wrapper while the node is connected.
  void* wrapper = nullptr;

 private:
  friend class Document;
  bool canTake(const std::shared_ptr<Node>& child) const;
  void attach(const std::shared_ptr<Node>& child, size_t at);
  void detach(Node* child);
  Document* doc_;
  Kind kind_;
  uint64_t serial_;
  std::string name_;
  std::string data_;
  Node* parent_ = nullptr;
  std::vector<std::shared_ptr<Node>> children_;
  std::vector<std::pair<std::string, std::string>> attrs_;
};

// Serialises a node's markup into out (innerHTML when !self).
void Serialize(const Node& node, bool self, std::string* out);

class Document {
 public:
  Document();
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  const std::shared_ptr<Node>& root() const { return root_; }
  Node* documentElement() const;
  Node* head() const;
  Node* body() const;
  std::string title() const;

  // Replaces the tree with a parse of html (nodes past the caps are
  // dropped); false when html is larger than kMaxHtmlBytes.
  bool parse(std::string_view html);
  // Nodes of a fragment parsed as the content of context; false past the
  // caps (nothing is made then).
  bool parseFragment(std::string_view html, std::vector<std::shared_ptr<Node>>* out);

  std::shared_ptr<Node> createElement(std::string_view name);
  std::shared_ptr<Node> createText(std::string_view text);
  std::shared_ptr<Node> createComment(std::string_view text);
  // Null when the node cap is reached.
  bool full() const { return live_ >= kMaxNodes; }
  size_t liveNodes() const { return live_; }

  Node* elementById(std::string_view id) const;
  void elementsByTag(Node* root, std::string_view tag, std::vector<Node*>* out) const;
  void elementsByClass(Node* root, std::string_view cls, std::vector<Node*>* out) const;
  // Simple selectors: tag, #id, .class, [attr], [attr=value], compounds,
  // descendant and child combinators, lists by comma.
  void querySelectorAll(Node* root, std::string_view selector, std::vector<Node*>* out,
                        bool first) const;

  // Bumped on every change the layout sees.
  uint64_t version() const { return version_; }
  void changed() { ++version_; }
  // Called when a node leaves the tree or an iframe's source is set.
  std::function<void(Node*)> onDisconnect;
  std::function<void(Node*)> onFrameSource;

 private:
  friend class Node;
  std::shared_ptr<Node> root_;
  size_t live_ = 0;
  uint64_t nextSerial_ = 1;
  uint64_t version_ = 0;
};

}  // namespace web
