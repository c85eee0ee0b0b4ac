#include "Platform/Web/Source/Dom.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace web {
namespace {

bool IsVoid(std::string_view n) {
  static const char* const kVoid[] = {"area", "base", "br", "col", "embed", "hr", "img", "input",
                                      "link", "meta", "param", "source", "track", "wbr"};
  for (const char* v : kVoid)
    if (n == v) return true;
  return false;
}

bool IsRawText(std::string_view n) { return n == "script" || n == "style"; }

void Escape(std::string_view s, bool attr, std::string* out) {
  // Runs without a special character go in whole: a page's text is
  // serialised for every layout. A plain test per byte, where find_first_of
  // made a library call for each.
  const auto special = [attr](char c) { return c == '&' || (attr ? c == '"' : c == '<' || c == '>'); };
  size_t from = 0;
  while (from < s.size()) {
    size_t at = from;
    while (at < s.size() && !special(s[at])) ++at;
    if (at == s.size()) {
      out->append(s.data() + from, s.size() - from);
      return;
    }
    out->append(s.data() + from, at - from);
    switch (s[at]) {
      case '&': *out += "&amp;"; break;
      case '<': *out += "&lt;"; break;
      case '>': *out += "&gt;"; break;
      case '"': *out += "&quot;"; break;
    }
    from = at + 1;
  }
}

std::string Lower(std::string_view s) {
  std::string o(s);
  for (char& c : o) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return o;
}

}  // namespace

// ---------------------------------------------------------------- nodes

Node::Node(Document* doc, Kind kind) : doc_(doc), kind_(kind), serial_(doc->nextSerial_++) {
  ++doc_->live_;
}

Node::~Node() {
  for (auto& c : children_) c->parent_ = nullptr;
  --doc_->live_;
}

void Node::setData(std::string d) {
  data_ = std::move(d);
  doc_->changed();
}

size_t Node::depth() const {
  size_t d = 0;
  for (const Node* p = parent_; p; p = p->parent_) ++d;
  return d;
}

bool Node::connected() const {
  const Node* n = this;
  while (n->parent_) n = n->parent_;
  return n == doc_->root_.get();
}

bool Node::isAncestorOf(const Node* n) const {
  for (const Node* p = n; p; p = p->parent_)
    if (p == this) return true;
  return false;
}

size_t Node::indexInParent() const {
  if (!parent_) return 0;
  const auto& c = parent_->children_;
  for (size_t i = 0; i < c.size(); ++i)
    if (c[i].get() == this) return i;
  return 0;
}

Node* Node::nextSibling() const {
  if (!parent_) return nullptr;
  const size_t i = indexInParent() + 1;
  return i < parent_->children_.size() ? parent_->children_[i].get() : nullptr;
}

Node* Node::previousSibling() const {
  if (!parent_) return nullptr;
  const size_t i = indexInParent();
  return i > 0 ? parent_->children_[i - 1].get() : nullptr;
}

namespace {
size_t SubtreeHeight(const Node* n) {
  size_t h = 0;
  for (auto& c : n->children()) h = std::max(h, SubtreeHeight(c.get()) + 1);
  return h;
}
}  // namespace

bool Node::canTake(const std::shared_ptr<Node>& child) const {
  if (!child || child.get() == this || child->kind_ == kDocument || child->doc_ != doc_) return false;
  if (kind_ != kElement && kind_ != kDocument) return false;
  if (child->isAncestorOf(this)) return false;
  return depth() + 1 + SubtreeHeight(child.get()) <= kMaxDepth;
}

void Node::attach(const std::shared_ptr<Node>& child, size_t at) {
  auto keep = child;
  if (child->parent_) child->parent_->detach(child.get());
  child->parent_ = this;
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(std::min(at, children_.size())), child);
  doc_->changed();
  if (child->kind_ == kElement && child->connected() && doc_->onFrameSource) {
    std::vector<Node*> found;
    if (child->name_ == "iframe") found.push_back(child.get());
    doc_->elementsByTag(child.get(), "iframe", &found);
    // The ask may run a script that changes the tree: the frames are held.
    std::vector<std::shared_ptr<Node>> frames;
    for (Node* f : found) frames.push_back(f->ref());
    for (auto& f : frames)
      if (f->connected() && doc_->onFrameSource) doc_->onFrameSource(f.get());
  }
}

void Node::detach(Node* child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [child](const std::shared_ptr<Node>& c) { return c.get() == child; });
  if (it == children_.end()) return;
  auto keep = *it;
  const bool was = connected();
  children_.erase(it);
  child->parent_ = nullptr;
  doc_->changed();
  if (was && doc_->onDisconnect) doc_->onDisconnect(child);
}

bool Node::appendChild(const std::shared_ptr<Node>& child) {
  if (!canTake(child)) return false;
  attach(child, children_.size());
  return true;
}

bool Node::insertBefore(const std::shared_ptr<Node>& child, Node* before) {
  if (!before) return appendChild(child);
  if (before->parent_ != this || !canTake(child)) return false;
  if (before == child.get()) return true;
  auto keep = child;
  if (child->parent_) child->parent_->detach(child.get());
  attach(child, before->indexInParent());
  return true;
}

bool Node::removeChild(Node* child) {
  if (!child || child->parent_ != this) return false;
  detach(child);
  return true;
}

void Node::removeAllChildren() {
  while (!children_.empty()) detach(children_.back().get());
}

const std::string* Node::attribute(std::string_view name) const {
  for (auto& [k, v] : attrs_)
    if (k == name) return &v;
  return nullptr;
}

void Node::setAttribute(std::string name, std::string value) {
  name = Lower(name);
  doc_->changed();
  for (auto& [k, v] : attrs_) {
    if (k == name) {
      v = std::move(value);
      if (name_ == "iframe" && k == "src" && connected() && doc_->onFrameSource) doc_->onFrameSource(this);
      return;
    }
  }
  attrs_.emplace_back(name, std::move(value));
  if (name_ == "iframe" && name == "src" && connected() && doc_->onFrameSource) doc_->onFrameSource(this);
}

bool Node::removeAttribute(std::string_view name) {
  const std::string n = Lower(name);
  auto it = std::find_if(attrs_.begin(), attrs_.end(), [&](const auto& a) { return a.first == n; });
  if (it == attrs_.end()) return false;
  attrs_.erase(it);
  doc_->changed();
  return true;
}

bool Node::hasClass(std::string_view cls) const {
  const std::string* c = attribute("class");
  if (!c || cls.empty()) return false;
  std::string_view s = *c;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    size_t j = i;
    while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
    if (s.substr(i, j - i) == cls) return true;
    i = j;
  }
  return false;
}

namespace {
void CollectText(const Node* n, std::string* out) {
  if (n->kind() == Node::kText) {
    *out += n->data();
    return;
  }
  for (auto& c : n->children())
    if (c->kind() != Node::kComment) CollectText(c.get(), out);
}
}  // namespace

std::string Node::textContent() const {
  if (kind_ == kText || kind_ == kComment) return data_;
  std::string s;
  CollectText(this, &s);
  return s;
}

void Serialize(const Node& n, bool self, std::string* out) {
  if (self) {
    switch (n.kind()) {
      case Node::kText: {
        const Node* p = n.parent();
        if (p && IsRawText(p->name())) *out += n.data();
        else Escape(n.data(), false, out);
        return;
      }
      case Node::kComment:
        *out += "<!--" + n.data() + "-->";
        return;
      case Node::kElement:
        *out += '<';
        *out += n.name();
        for (auto& [k, v] : n.attributes()) {
          *out += ' ';
          *out += k;
          *out += "=\"";
          Escape(v, true, out);
          *out += '"';
        }
        *out += '>';
        if (IsVoid(n.name())) return;
        break;
      case Node::kDocument:
        break;
    }
  }
  for (auto& c : n.children()) Serialize(*c, true, out);
  if (self && n.kind() == Node::kElement) *out += "</" + n.name() + ">";
}

std::string Node::innerHTML() const {
  std::string s;
  Serialize(*this, false, &s);
  return s;
}

std::string Node::outerHTML() const {
  std::string s;
  Serialize(*this, true, &s);
  return s;
}

// ---------------------------------------------------------------- document

Document::Document() { root_ = std::make_shared<Node>(this, Node::kDocument); }

Document::~Document() {
  onDisconnect = nullptr;
  onFrameSource = nullptr;
  root_.reset();
}

Node* Document::documentElement() const {
  for (auto& c : root_->children())
    if (c->kind() == Node::kElement) return c.get();
  return nullptr;
}

namespace {
Node* ChildNamed(Node* n, std::string_view name) {
  if (!n) return nullptr;
  for (auto& c : n->children())
    if (c->kind() == Node::kElement && c->name() == name) return c.get();
  return nullptr;
}
}  // namespace

Node* Document::head() const { return ChildNamed(documentElement(), "head"); }
Node* Document::body() const { return ChildNamed(documentElement(), "body"); }

std::string Document::title() const {
  std::vector<Node*> t;
  elementsByTag(head(), "title", &t);
  return t.empty() ? std::string() : t[0]->textContent();
}

std::shared_ptr<Node> Document::createElement(std::string_view name) {
  if (full()) return nullptr;
  auto n = std::make_shared<Node>(this, Node::kElement);
  n->name_ = Lower(name);
  return n;
}

std::shared_ptr<Node> Document::createText(std::string_view text) {
  if (full()) return nullptr;
  auto n = std::make_shared<Node>(this, Node::kText);
  n->data_ = std::string(text);
  return n;
}

std::shared_ptr<Node> Document::createComment(std::string_view text) {
  if (full()) return nullptr;
  auto n = std::make_shared<Node>(this, Node::kComment);
  n->data_ = std::string(text);
  return n;
}

namespace {

// libxml2's tree into ours; false once the node cap is met.
bool Convert(Document* doc, xmlNode* x, Node* into, size_t depth) {
  for (; x; x = x->next) {
    std::shared_ptr<Node> n;
    switch (x->type) {
      case XML_ELEMENT_NODE: {
        n = doc->createElement(reinterpret_cast<const char*>(x->name));
        if (!n) return false;
        for (xmlAttr* a = x->properties; a; a = a->next) {
          xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNode*>(a));
          n->setAttribute(reinterpret_cast<const char*>(a->name), v ? reinterpret_cast<const char*>(v) : "");
          if (v) xmlFree(v);
        }
        break;
      }
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        n = doc->createText(x->content ? reinterpret_cast<const char*>(x->content) : "");
        break;
      case XML_COMMENT_NODE:
        n = doc->createComment(x->content ? reinterpret_cast<const char*>(x->content) : "");
        break;
      default:
        continue;
    }
    if (!n) return false;
    // Past the depth cap the content joins the deepest element allowed.
    Node* target = into;
    into->appendChild(n);
    if (x->type == XML_ELEMENT_NODE) {
      Node* next = depth + 1 < kMaxDepth ? n.get() : target;
      if (!Convert(doc, x->children, next, depth + 1 < kMaxDepth ? depth + 1 : depth)) return false;
    }
  }
  return true;
}

htmlDocPtr ReadHtml(std::string_view html) {
  return htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                            HTML_PARSE_NOIMPLIED * 0);
}

}  // namespace

bool Document::parse(std::string_view html) {
  if (html.size() > kMaxHtmlBytes) return false;
  root_->removeAllChildren();
  htmlDocPtr x = html.empty() ? nullptr : ReadHtml(html);
  if (x) {
    Convert(this, x->children, root_.get(), 0);
    xmlFreeDoc(x);
  }
  // Every page has its html, head and body.
  Node* html_ = documentElement();
  if (!html_) {
    auto e = createElement("html");
    if (e) root_->appendChild(e);
    html_ = e.get();
  }
  if (html_ && !head()) {
    auto h = createElement("head");
    if (h) html_->insertBefore(h, html_->children().empty() ? nullptr : html_->children()[0].get());
  }
  if (html_ && !body()) {
    auto b = createElement("body");
    if (b) html_->appendChild(b);
  }
  changed();
  return true;
}

bool Document::parseFragment(std::string_view html, std::vector<std::shared_ptr<Node>>* out) {
  out->clear();
  if (html.size() > kMaxHtmlBytes) return false;
  if (html.empty()) return true;
  std::string wrapped = "<!DOCTYPE html><html><head></head><body>";
  wrapped += html;
  wrapped += "</body></html>";
  htmlDocPtr x = ReadHtml(wrapped);
  if (!x) return true;
  xmlNode* body = nullptr;
  for (xmlNode* h = xmlDocGetRootElement(x) ? xmlDocGetRootElement(x)->children : nullptr; h; h = h->next)
    if (h->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(h->name), "body") == 0) body = h;
  auto holder = createElement("div");
  bool ok = holder != nullptr;
  if (ok && body) ok = Convert(this, body->children, holder.get(), 0);
  xmlFreeDoc(x);
  if (!ok) return false;
  for (auto& c : holder->children()) out->push_back(c);
  holder->children_.clear();
  for (auto& c : *out) c->parent_ = nullptr;
  return true;
}

namespace {
// Elements under n in document order until f answers false; false then.
bool Walk(Node* n, const std::function<bool(Node*)>& f) {
  if (!n) return true;
  for (auto& c : n->children()) {
    if (c->kind() != Node::kElement) continue;
    if (!f(c.get()) || !Walk(c.get(), f)) return false;
  }
  return true;
}
}  // namespace

Node* Document::elementById(std::string_view id) const {
  Node* found = nullptr;
  Walk(root_.get(), [&](Node* n) {
    const std::string* v = n->attribute("id");
    if (v && *v == id) found = n;
    return !found;
  });
  return found;
}

void Document::elementsByTag(Node* root, std::string_view tag, std::vector<Node*>* out) const {
  const std::string t = Lower(tag);
  Walk(root, [&](Node* n) {
    if (t == "*" || n->name() == t) out->push_back(n);
    return true;
  });
}

void Document::elementsByClass(Node* root, std::string_view cls, std::vector<Node*>* out) const {
  Walk(root, [&](Node* n) {
    if (n->hasClass(cls)) out->push_back(n);
    return true;
  });
}

// ---------------------------------------------------------------- selectors

namespace {

struct Compound {
  std::string tag;
  std::string id;
  std::vector<std::string> classes;
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> attrs;  // name, (has value, value)
  char combinator = ' ';  // how it joins the compound before it
};

bool Ident(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool ParseSelector(std::string_view s, std::vector<Compound>* out) {
  size_t i = 0;
  char comb = ' ';
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i >= s.size()) break;
    if (s[i] == '>' || s[i] == '+' || s[i] == '~') {
      comb = s[i] == '>' ? '>' : '?';
      ++i;
      continue;
    }
    Compound c;
    c.combinator = out->empty() ? ' ' : comb;
    if (c.combinator == '?') return false;  // sibling combinators are not read
    comb = ' ';
    bool any = false;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != '>' && s[i] != '+' &&
           s[i] != '~') {
      if (s[i] == '*') {
        ++i;
        any = true;
      } else if (s[i] == '#' || s[i] == '.') {
        const char k = s[i++];
        size_t j = i;
        while (j < s.size() && Ident(s[j])) ++j;
        if (j == i) return false;
        if (k == '#') c.id = std::string(s.substr(i, j - i));
        else c.classes.emplace_back(s.substr(i, j - i));
        i = j;
        any = true;
      } else if (s[i] == '[') {
        const size_t end = s.find(']', i);
        if (end == std::string_view::npos) return false;
        std::string_view body = s.substr(i + 1, end - i - 1);
        const size_t eq = body.find('=');
        std::string name = Lower(body.substr(0, eq));
        std::pair<bool, std::string> value{false, ""};
        if (eq != std::string_view::npos) {
          std::string_view v = body.substr(eq + 1);
          if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
          value = {true, std::string(v)};
        }
        c.attrs.emplace_back(name, value);
        i = end + 1;
        any = true;
      } else if (Ident(s[i])) {
        size_t j = i;
        while (j < s.size() && Ident(s[j])) ++j;
        c.tag = Lower(s.substr(i, j - i));
        i = j;
        any = true;
      } else {
        return false;  // pseudo-classes and the rest are not read
      }
    }
    if (!any) return false;
    out->push_back(std::move(c));
  }
  return !out->empty();
}

bool MatchOne(const Compound& c, const Node* n) {
  if (n->kind() != Node::kElement) return false;
  if (!c.tag.empty() && n->name() != c.tag) return false;
  if (!c.id.empty()) {
    const std::string* v = n->attribute("id");
    if (!v || *v != c.id) return false;
  }
  for (auto& cls : c.classes)
    if (!n->hasClass(cls)) return false;
  for (auto& [name, value] : c.attrs) {
    const std::string* v = n->attribute(name);
    if (!v || (value.first && *v != value.second)) return false;
  }
  return true;
}

bool Match(const std::vector<Compound>& sel, size_t at, const Node* n) {
  if (!MatchOne(sel[at], n)) return false;
  if (at == 0) return true;
  if (sel[at].combinator == '>') return n->parent() && Match(sel, at - 1, n->parent());
  for (const Node* p = n->parent(); p; p = p->parent())
    if (Match(sel, at - 1, p)) return true;
  return false;
}

}  // namespace

void Document::querySelectorAll(Node* root, std::string_view selector, std::vector<Node*>* out,
                                bool first) const {
  std::vector<std::vector<Compound>> list;
  size_t i = 0;
  while (i <= selector.size()) {
    size_t j = selector.find(',', i);
    if (j == std::string_view::npos) j = selector.size();
    std::vector<Compound> one;
    if (ParseSelector(selector.substr(i, j - i), &one)) list.push_back(std::move(one));
    i = j + 1;
  }
  if (list.empty()) return;
  Walk(root, [&](Node* n) {
    for (auto& sel : list) {
      if (Match(sel, sel.size() - 1, n)) {
        out->push_back(n);
        return !first;
      }
    }
    return true;
  });
}

}  // namespace web
