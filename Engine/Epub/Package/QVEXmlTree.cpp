#include "Engine/Epub/Package/Header/QVEXmlTree.h"

#include <cstring>

#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"
#include "Engine/Kernel/Text/Header/KernelEncoding.h"

namespace {

const char* LocalName(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

const char* QVEXmlNode::GetAttribute(const char* localName) const {
  if (!localName) return nullptr;
  const char* p = attributes_.data();
  const char* end = p + attributes_.size();
  while (p < end) {
    const char* name = p;
    const char* value = name + std::strlen(name) + 1;
    if (std::strcmp(LocalName(name), localName) == 0) return value;
    p = value + std::strlen(value) + 1;
  }
  return nullptr;
}

const QVEXmlNode* QVEXmlNode::GetChildElement(const char* name) const {
  if (!name) return nullptr;
  for (const QVEXmlNode* child : children_)
    if (!child->text_ && child->name_ == name) return child;
  return nullptr;
}

QVEXmlNode* QVEXmlTree::NewNode() {
  if (nodes_.size() >= kMaxNodes) {
    failed_ = true;
    return nullptr;
  }
  return &nodes_.emplace_back();
}

int32_t QVEXmlTree::Parse(const char* text, size_t length) {
  root_ = nullptr;
  open_.clear();
  nodes_.clear();
  failed_ = false;
  closed_ = false;
  blank_.clear();
  if (!text) return 1;
  XMLSaxParser parser;
  if (parser.Begin(KE_UTF8) != SAX_OK) return 1;
  parser.SetUserData(this);
  parser.SetStartElementHandler(&QVEXmlTree::OnStart);
  parser.SetEndElementHandler(&QVEXmlTree::OnEnd);
  parser.SetCharactersHandler(&QVEXmlTree::OnText);
  constexpr size_t kMaxPiece = 1u << 30;
  do {
    const size_t piece = length < kMaxPiece ? length : kMaxPiece;
    length -= piece;
    parser.Feed(text, static_cast<int32_t>(piece), length == 0);
    text += piece;
  } while (length > 0 && !failed_);
  // The parser stops at the first fault, which leaves elements open.
  if (failed_ || !closed_ || !open_.empty()) {
    root_ = nullptr;
    open_.clear();
    nodes_.clear();
    return 1;
  }
  return 0;
}

void QVEXmlTree::OnStart(void* user, const unsigned char* name, const unsigned char** attributes) {
  auto* tree = static_cast<QVEXmlTree*>(user);
  if (tree->failed_) return;
  tree->blank_.clear();
  if (tree->closed_ || static_cast<int32_t>(tree->open_.size()) >= kMaxDepth) {
    tree->failed_ = true;
    return;
  }
  QVEXmlNode* node = tree->NewNode();
  if (!node) return;
  node->name_ = LocalName(reinterpret_cast<const char*>(name));
  if (attributes) {
    for (const unsigned char** a = attributes; a[0]; a += 2) {
      const char* name = reinterpret_cast<const char*>(a[0]);
      const char* value = a[1] ? reinterpret_cast<const char*>(a[1]) : "";
      node->attributes_.append(name, std::strlen(name) + 1);
      node->attributes_.append(value, std::strlen(value) + 1);
    }
  }
  if (tree->open_.empty())
    tree->root_ = node;
  else
    tree->open_.back()->children_.push_back(node);
  tree->open_.push_back(node);
}

void QVEXmlTree::OnEnd(void* user, const unsigned char* /*name*/) {
  auto* tree = static_cast<QVEXmlTree*>(user);
  if (tree->failed_ || tree->open_.empty()) return;
  tree->blank_.clear();
  tree->open_.pop_back();
  if (tree->open_.empty()) tree->closed_ = true;
}

void QVEXmlTree::OnText(void* user, const unsigned char* text, int length) {
  auto* tree = static_cast<QVEXmlTree*>(user);
  if (tree->failed_ || tree->open_.empty() || length <= 0) return;
  const char* t = reinterpret_cast<const char*>(text);
  auto& children = tree->open_.back()->children_;
  if (!children.empty() && children.back()->text_) {
    children.back()->value_.append(t, static_cast<size_t>(length));
    return;
  }
  // White space waits until text follows it before the next tag.
  bool blank = true;
  for (int i = 0; i < length && blank; ++i) blank = IsXmlSpace(t[i]);
  if (blank) {
    tree->blank_.append(t, static_cast<size_t>(length));
    return;
  }
  QVEXmlNode* node = tree->NewNode();
  if (!node) return;
  node->text_ = true;
  node->value_ = tree->blank_;
  node->value_.append(t, static_cast<size_t>(length));
  tree->blank_.clear();
  children.push_back(node);
}
