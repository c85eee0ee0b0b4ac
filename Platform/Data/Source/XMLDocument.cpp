#include "Platform/Data/Header/XMLDocument.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <vector>

namespace xml_detail {

// One libxml2 document that owns its nodes. A free-standing node lives in a
// document of its own until it is added to another tree; then its old tree
// keeps the new one alive, so that every wrapper stays valid.
struct Tree {
  xmlDocPtr doc = nullptr;
  bool loose = false;  // made for a free-standing node
  std::vector<std::shared_ptr<Tree>> keep;
  ~Tree() {
    if (doc) xmlFreeDoc(doc);
  }
};

}  // namespace xml_detail

using xml_detail::Tree;

namespace {

const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

Ref<NSString> S(const xmlChar* s) {
  if (!s) return nullptr;
  return NSString::stringWithUTF8String(reinterpret_cast<const char*>(s));
}

Ref<NSString> takeS(xmlChar* s) {
  Ref<NSString> out = S(s);
  if (s) xmlFree(s);
  return out;
}

std::string U(const Ref<NSString>& s) { return s ? s->utf8() : std::string(); }

Ref<NSError> domError(NSInteger code, const std::string& why) {
  return NSError::errorWithDomain_code_description(XMLDocumentErrorDomain, code,
                                                   NSString::fromUTF8(why));
}

std::shared_ptr<Tree> freeTree() {
  auto t = std::make_shared<Tree>();
  t->doc = xmlNewDoc(BAD_CAST "1.0");
  t->loose = true;
  return t;
}

// Splits "p:name" into the element's namespace (when p is declared in
// scope) and the local name.
void setQualifiedName(xmlNodePtr node, const std::string& name) {
  auto colon = name.find(':');
  if (colon == std::string::npos) return;
  std::string p = name.substr(0, colon);
  xmlNsPtr ns = xmlSearchNs(node->doc, node, X(p));
  if (ns) {
    xmlSetNs(node, ns);
    xmlNodeSetName(node, X(name.substr(colon + 1)));
  }
}

struct ParseState {
  bool declaresEntity = false;
  entityDeclSAXFunc entityDecl = nullptr;
};

void refuseEntityDecl(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  static_cast<ParseState*>(ctxt->_private)->declaresEntity = true;
  xmlStopParser(ctxt);
}

void refuseUnparsedEntityDecl(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*,
                              const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  static_cast<ParseState*>(ctxt->_private)->declaresEntity = true;
  xmlStopParser(ctxt);
}

// The deepest element nesting, walked without recursion.
int elementDepth(xmlNodePtr root) {
  int depth = 0, deepest = 0;
  xmlNodePtr n = root;
  while (n) {
    if (n->type == XML_ELEMENT_NODE) deepest = std::max(deepest, ++depth);
    if (n->type == XML_ELEMENT_NODE && n->children) {
      n = n->children;
      continue;
    }
    if (n->type == XML_ELEMENT_NODE) --depth;
    while (n && n != root && !n->next) {
      n = n->parent;
      if (n && n->type == XML_ELEMENT_NODE) --depth;
    }
    if (!n || n == root) break;
    n = n->next;
  }
  return deepest;
}

Ref<NSArray> evalXPath(const std::shared_ptr<Tree>& tree, xmlNodePtr node,
                       const Ref<NSString>& xpath, Ref<NSError>* error) {
  if (!tree || !tree->doc || !xpath) {
    NSSetError(error, domError(2, "no document or no expression"));
    return nullptr;
  }
  xmlXPathContextPtr ctx = xmlXPathNewContext(tree->doc);
  if (!ctx) return nullptr;
  ctx->node = node;
  // The prefixes in scope at the node work in the expression.
  if (xmlNsPtr* list = xmlGetNsList(tree->doc, node)) {
    for (xmlNsPtr* p = list; *p; ++p)
      if ((*p)->prefix) xmlXPathRegisterNs(ctx, (*p)->prefix, (*p)->href);
    xmlFree(list);
  }
  std::string e = xpath->utf8();
  xmlXPathObjectPtr r = xmlXPathEvalExpression(X(e), ctx);
  if (!r) {
    xmlXPathFreeContext(ctx);
    NSSetError(error, domError(3, "the XPath expression does not evaluate: " + e));
    return nullptr;
  }
  auto out = NSMutableArray::array();
  if (r->type == XPATH_NODESET && r->nodesetval) {
    for (int i = 0; i < r->nodesetval->nodeNr; ++i) {
      auto n = XMLNode::wrap(tree, r->nodesetval->nodeTab[i]);
      if (n) out->addObject(n);
    }
  }
  xmlXPathFreeObject(r);
  xmlXPathFreeContext(ctx);
  return out;
}

}  // namespace

// ------------------------------------------------------------ XMLNode

Ref<XMLNode> XMLNode::wrap(const std::shared_ptr<Tree>& tree, void* raw) {
  auto* node = static_cast<xmlNodePtr>(raw);
  if (!node) return nullptr;
  Ref<XMLNode> out;
  if (node->type == XML_ELEMENT_NODE)
    out = XMLElement::new_();
  else
    out = XMLNode::new_();
  out->tree_ = tree;
  out->node_ = node;
  return out;
}

Ref<XMLElement> XMLNode::elementWithName(const Ref<NSString>& name) {
  auto tree = freeTree();
  std::string n = U(name);
  xmlNodePtr node = xmlNewDocNode(tree->doc, nullptr, X(n), nullptr);
  xmlDocSetRootElement(tree->doc, node);
  return as<XMLElement>(wrap(tree, node));
}

Ref<XMLElement> XMLNode::elementWithName_stringValue(const Ref<NSString>& name,
                                                     const Ref<NSString>& value) {
  auto e = elementWithName(name);
  e->setStringValue(value);
  return e;
}

Ref<XMLNode> XMLNode::attributeWithName_stringValue(const Ref<NSString>& name,
                                                    const Ref<NSString>& value) {
  // An attribute lives on a holder element until it is added somewhere.
  auto holder = elementWithName("attribute-holder"_ns);
  std::string n = U(name), v = U(value);
  xmlAttrPtr a = xmlNewProp(static_cast<xmlNodePtr>(holder->node_), X(n), X(v));
  return wrap(holder->tree_, a);
}

Ref<XMLNode> XMLNode::textWithStringValue(const Ref<NSString>& value) {
  auto tree = freeTree();
  std::string v = U(value);
  xmlNodePtr node = xmlNewDocText(tree->doc, X(v));
  xmlAddChild(reinterpret_cast<xmlNodePtr>(tree->doc), node);
  return wrap(tree, node);
}

Ref<XMLNode> XMLNode::commentWithStringValue(const Ref<NSString>& value) {
  auto tree = freeTree();
  std::string v = U(value);
  xmlNodePtr node = xmlNewDocComment(tree->doc, X(v));
  xmlAddChild(reinterpret_cast<xmlNodePtr>(tree->doc), node);
  return wrap(tree, node);
}

XMLNodeKind XMLNode::kind() const {
  auto* n = static_cast<xmlNodePtr>(node_);
  if (!n) return XMLNodeKind::Invalid;
  switch (n->type) {
    case XML_ELEMENT_NODE: return XMLNodeKind::Element;
    case XML_ATTRIBUTE_NODE: return XMLNodeKind::Attribute;
    case XML_TEXT_NODE: return XMLNodeKind::Text;
    case XML_CDATA_SECTION_NODE: return XMLNodeKind::CDATA;
    case XML_COMMENT_NODE: return XMLNodeKind::Comment;
    case XML_PI_NODE: return XMLNodeKind::ProcessingInstruction;
    case XML_DOCUMENT_NODE: return XMLNodeKind::Document;
    case XML_NAMESPACE_DECL: return XMLNodeKind::Namespace;
    default: return XMLNodeKind::Other;
  }
}

Ref<NSString> XMLNode::name() const {
  auto* n = static_cast<xmlNodePtr>(node_);
  if (!n || n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) return nullptr;
  if (n->type == XML_NAMESPACE_DECL) return S(reinterpret_cast<xmlNsPtr>(n)->prefix);
  if (n->ns && n->ns->prefix) {
    std::string q = reinterpret_cast<const char*>(n->ns->prefix);
    q += ':';
    q += reinterpret_cast<const char*>(n->name);
    return NSString::fromUTF8(q);
  }
  return S(n->name);
}

Ref<NSString> XMLNode::localName() const {
  auto* n = static_cast<xmlNodePtr>(node_);
  if (!n || n->type == XML_TEXT_NODE || n->type == XML_NAMESPACE_DECL) return nullptr;
  return S(n->name);
}

Ref<NSString> XMLNode::prefix() const {
  auto* n = static_cast<xmlNodePtr>(node_);
  if (!n || n->type == XML_NAMESPACE_DECL || !n->ns) return nullptr;
  return S(n->ns->prefix);
}

Ref<NSString> XMLNode::URI() const {
  auto* n = static_cast<xmlNodePtr>(node_);
  if (!n) return nullptr;
  if (n->type == XML_NAMESPACE_DECL) return S(reinterpret_cast<xmlNsPtr>(n)->href);
  return n->ns ? S(n->ns->href) : nullptr;
}

Ref<NSString> XMLNode::stringValue() const {
  auto* n = static_cast<xmlNodePtr>(node_);
  if (!n) return nullptr;
  if (n->type == XML_NAMESPACE_DECL) return S(reinterpret_cast<xmlNsPtr>(n)->href);
  Ref<NSString> s = takeS(xmlNodeGetContent(n));
  return s ? s : NSString::string();
}

void XMLNode::setStringValue(const Ref<NSString>& value) {
  auto* n = static_cast<xmlNodePtr>(node_);
  if (!n) return;
  std::string v = U(value);
  if (n->type == XML_ELEMENT_NODE) {
    // Raw text: libxml2's SetContent would read "&" as an entity reference.
    xmlNodeSetContent(n, nullptr);
    xmlNodeAddContentLen(n, X(v), static_cast<int>(v.size()));
  } else if (n->type == XML_ATTRIBUTE_NODE) {
    xmlSetNsProp(n->parent, n->ns, n->name, X(v));
  } else if (n->type != XML_NAMESPACE_DECL) {
    xmlNodeSetContentLen(n, X(v), static_cast<int>(v.size()));
  }
}

NSUInteger XMLNode::childCount() const {
  auto* n = static_cast<xmlNodePtr>(node_);
  if (!n || n->type == XML_NAMESPACE_DECL) return 0;
  NSUInteger c = 0;
  for (xmlNodePtr k = n->children; k; k = k->next) ++c;
  return c;
}

Ref<NSArray> XMLNode::children() const {
  auto out = NSMutableArray::array();
  auto* n = static_cast<xmlNodePtr>(node_);
  if (!n || n->type == XML_NAMESPACE_DECL || n->type == XML_ATTRIBUTE_NODE) return out;
  for (xmlNodePtr k = n->children; k; k = k->next) out->addObject(wrap(tree_, k));
  return out;
}

Ref<XMLNode> XMLNode::childAtIndex(NSUInteger index) const {
  auto* n = static_cast<xmlNodePtr>(node_);
  if (!n || n->type == XML_NAMESPACE_DECL) return nullptr;
  for (xmlNodePtr k = n->children; k; k = k->next)
    if (index-- == 0) return wrap(tree_, k);
  return nullptr;
}

Ref<XMLNode> XMLNode::parent() const {
  auto* n = static_cast<xmlNodePtr>(node_);
  if (!n || n->type == XML_NAMESPACE_DECL || !n->parent || n->parent->type == XML_DOCUMENT_NODE)
    return nullptr;
  return wrap(tree_, n->parent);
}

Ref<NSString> XMLNode::XMLString() const {
  auto* n = static_cast<xmlNodePtr>(node_);
  if (!n || !tree_) return NSString::string();
  if (n->type == XML_NAMESPACE_DECL) {
    auto* ns = reinterpret_cast<xmlNsPtr>(n);
    std::string s = ns->prefix ? std::string("xmlns:") + reinterpret_cast<const char*>(ns->prefix)
                               : std::string("xmlns");
    s += "=\"";
    s += reinterpret_cast<const char*>(ns->href);
    s += '"';
    return NSString::fromUTF8(s);
  }
  xmlBufferPtr buf = xmlBufferCreate();
  xmlNodeDump(buf, tree_->doc, n, 0, 0);
  Ref<NSString> s = S(xmlBufferContent(buf));
  xmlBufferFree(buf);
  return s ? s : NSString::string();
}

bool XMLNode::isEqual(const id& other) const {
  auto o = as<XMLNode>(other);
  return o && o->node_ == node_;
}

// ------------------------------------------------------------ XMLElement

Ref<NSArray> XMLElement::elementsForName(const Ref<NSString>& name) const {
  auto out = NSMutableArray::array();
  auto* n = static_cast<xmlNodePtr>(node_);
  if (!n || !name) return out;
  std::string want = name->utf8();
  for (xmlNodePtr k = n->children; k; k = k->next) {
    if (k->type != XML_ELEMENT_NODE) continue;
    std::string local = reinterpret_cast<const char*>(k->name);
    std::string q = local;
    if (k->ns && k->ns->prefix) q = std::string(reinterpret_cast<const char*>(k->ns->prefix)) + ":" + local;
    if (q == want || (want.find(':') == std::string::npos && local == want && !k->ns) ||
        q == want)
      out->addObject(wrap(tree_, k));
  }
  return out;
}

Ref<NSArray> XMLElement::elementsForLocalName_URI(const Ref<NSString>& localName,
                                                 const Ref<NSString>& uri) const {
  auto out = NSMutableArray::array();
  auto* n = static_cast<xmlNodePtr>(node_);
  if (!n || !localName) return out;
  std::string want = localName->utf8(), href = U(uri);
  for (xmlNodePtr k = n->children; k; k = k->next) {
    if (k->type != XML_ELEMENT_NODE || want != reinterpret_cast<const char*>(k->name)) continue;
    std::string kh = k->ns && k->ns->href ? reinterpret_cast<const char*>(k->ns->href) : "";
    if (kh == href) out->addObject(wrap(tree_, k));
  }
  return out;
}

Ref<NSArray> XMLElement::attributes() const {
  auto out = NSMutableArray::array();
  auto* n = static_cast<xmlNodePtr>(node_);
  if (!n) return out;
  for (xmlAttrPtr a = n->properties; a; a = a->next)
    out->addObject(wrap(tree_, reinterpret_cast<xmlNodePtr>(a)));
  return out;
}

Ref<XMLNode> XMLElement::attributeForName(const Ref<NSString>& name) const {
  auto* n = static_cast<xmlNodePtr>(node_);
  if (!n || !name) return nullptr;
  std::string want = name->utf8();
  for (xmlAttrPtr a = n->properties; a; a = a->next) {
    std::string local = reinterpret_cast<const char*>(a->name);
    std::string q = local;
    if (a->ns && a->ns->prefix) q = std::string(reinterpret_cast<const char*>(a->ns->prefix)) + ":" + local;
    if (q == want || local == want) return wrap(tree_, reinterpret_cast<xmlNodePtr>(a));
  }
  return nullptr;
}

void XMLElement::addAttribute(const Ref<XMLNode>& attribute) {
  auto* n = static_cast<xmlNodePtr>(node_);
  auto* a = attribute ? static_cast<xmlNodePtr>(attribute->rawNode()) : nullptr;
  if (!n || !a || a->type != XML_ATTRIBUTE_NODE) return;
  std::string name = U(attribute->name());
  std::string value = U(attribute->stringValue());
  xmlSetProp(n, X(name), X(value));
}

void XMLElement::addChild(const Ref<XMLNode>& child) {
  auto* n = static_cast<xmlNodePtr>(node_);
  auto* c = child ? static_cast<xmlNodePtr>(child->rawNode()) : nullptr;
  if (!n || !c || c == n) return;
  if (c->type == XML_ATTRIBUTE_NODE) {
    addAttribute(child);
    return;
  }
  bool freeStanding = child->tree() && child->tree()->loose &&
                      (!c->parent || c->parent->type == XML_DOCUMENT_NODE);
  if (freeStanding && child->tree() != tree_) {
    // Move it: the wrapper now points into this tree.
    auto old = child->tree();
    xmlUnlinkNode(c);
    if (!xmlAddChild(n, c)) return;
    if (old) old->keep.push_back(tree_);
    child->setTree(tree_);
    if (c->type == XML_ELEMENT_NODE) setQualifiedName(c, reinterpret_cast<const char*>(c->name));
    return;
  }
  xmlNodePtr copy = xmlDocCopyNode(c, tree_->doc, 1);
  if (copy && !xmlAddChild(n, copy)) xmlFreeNode(copy);
}

void XMLElement::removeChild(const Ref<XMLNode>& child) {
  auto* n = static_cast<xmlNodePtr>(node_);
  auto* c = child ? static_cast<xmlNodePtr>(child->rawNode()) : nullptr;
  if (!n || !c || c->parent != n) return;
  xmlUnlinkNode(c);
  // The unlinked node goes to a tree of its own, which ours keeps alive for
  // wrappers of its descendants.
  auto t = freeTree();
  xmlAddChild(reinterpret_cast<xmlNodePtr>(t->doc), c);
  tree_->keep.push_back(t);
  child->setTree(t);
}

void XMLElement::addNamespace_URI(const Ref<NSString>& prefix, const Ref<NSString>& uri) {
  auto* n = static_cast<xmlNodePtr>(node_);
  if (!n || !uri) return;
  std::string p = U(prefix), u = U(uri);
  xmlNsPtr ns = xmlNewNs(n, X(u), p.empty() ? nullptr : X(p));
  if (ns && p.empty() && !n->ns) xmlSetNs(n, ns);
}

Ref<NSArray> XMLElement::nodesForXPath_error(const Ref<NSString>& xpath,
                                             Ref<NSError>* error) const {
  return evalXPath(tree_, static_cast<xmlNodePtr>(node_), xpath, error);
}

// ------------------------------------------------------------ XMLDocument

Ref<XMLDocument> XMLDocument::initWithData_error(const Ref<NSData>& data, Ref<NSError>* error) {
  if (!data || data->length() == 0) {
    NSSetError(error, domError(1, "no XML data"));
    return nullptr;
  }
  if (data->length() > kXMLMaxBytes) {
    NSSetError(error, domError(1, "the XML document is larger than the cap"));
    return nullptr;
  }
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) return nullptr;
  ParseState state;
  ctxt->_private = &state;
  ctxt->sax->entityDecl = refuseEntityDecl;
  ctxt->sax->unparsedEntityDecl = refuseUnparsedEntityDecl;
  // No network, no DTD loading, no entity substitution, no XInclude, and
  // libxml2's default limits (no XML_PARSE_HUGE: depth 256, text nodes 10 MB).
  int options = XML_PARSE_NONET | XML_PARSE_NODICT | XML_PARSE_NOWARNING | XML_PARSE_NOERROR;
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, static_cast<const char*>(data->bytes()),
                                    static_cast<int>(data->length()), nullptr, nullptr, options);
  std::string why;
  if (state.declaresEntity) {
    why = "the document declares entities, which are not accepted";
  } else if (!doc || !ctxt->wellFormed) {
    const xmlError* e = xmlCtxtGetLastError(ctxt);
    why = e && e->message ? e->message : "the data is not well-formed XML";
    while (!why.empty() && why.back() == '\n') why.pop_back();
  } else if (!xmlDocGetRootElement(doc)) {
    why = "the document has no root element";
  } else if (elementDepth(xmlDocGetRootElement(doc)) > kXMLMaxDepth) {
    why = "the document nests elements deeper than the cap";
  }
  xmlFreeParserCtxt(ctxt);
  if (!why.empty()) {
    if (doc) xmlFreeDoc(doc);
    NSSetError(error, domError(state.declaresEntity ? 4 : 1, why));
    return nullptr;
  }
  tree_ = std::make_shared<Tree>();
  tree_->doc = doc;
  return self();
}

Ref<XMLDocument> XMLDocument::initWithXMLString_error(const Ref<NSString>& text,
                                                      Ref<NSError>* error) {
  std::string t = U(text);
  return initWithData_error(NSData::dataWithBytes_length(t.data(), t.size()), error);
}

Ref<XMLDocument> XMLDocument::initWithRootElement(const Ref<XMLElement>& root) {
  tree_ = freeTree();
  tree_->loose = false;
  if (root) {
    auto* r = static_cast<xmlNodePtr>(root->rawNode());
    // Adopt the element the way addChild does.
    xmlNodePtr copy = nullptr;
    bool freeStanding = root->tree() && root->tree()->loose &&
                        (!r->parent || r->parent->type == XML_DOCUMENT_NODE);
    if (freeStanding) {
      auto old = root->tree();
      xmlUnlinkNode(r);
      xmlDocSetRootElement(tree_->doc, r);
      if (old) old->keep.push_back(tree_);
      root->setTree(tree_);
    } else {
      copy = xmlDocCopyNode(r, tree_->doc, 1);
      if (copy) xmlDocSetRootElement(tree_->doc, copy);
    }
  }
  return self();
}

Ref<XMLElement> XMLDocument::rootElement() const {
  if (!tree_ || !tree_->doc) return nullptr;
  return as<XMLElement>(XMLNode::wrap(tree_, xmlDocGetRootElement(tree_->doc)));
}

Ref<NSData> XMLDocument::XMLData() const {
  if (!tree_ || !tree_->doc) return NSData::data();
  xmlChar* mem = nullptr;
  int size = 0;
  xmlDocDumpMemory(tree_->doc, &mem, &size);
  auto out = NSData::dataWithBytes_length(mem, size > 0 ? static_cast<NSUInteger>(size) : 0);
  if (mem) xmlFree(mem);
  return out;
}

Ref<NSString> XMLDocument::XMLString() const {
  auto d = XMLData();
  return NSString::alloc()->initWithData_encoding(d, NSUTF8StringEncoding);
}

void XMLDocument::setCharacterEncoding(const Ref<NSString>& encoding) {
  if (!tree_ || !tree_->doc) return;
  if (tree_->doc->encoding) xmlFree(const_cast<xmlChar*>(tree_->doc->encoding));
  tree_->doc->encoding = encoding ? xmlStrdup(X(encoding->utf8())) : nullptr;
}

Ref<NSArray> XMLDocument::nodesForXPath_error(const Ref<NSString>& xpath,
                                              Ref<NSError>* error) const {
  if (!tree_ || !tree_->doc) return nullptr;
  return evalXPath(tree_, reinterpret_cast<xmlNodePtr>(tree_->doc), xpath, error);
}
