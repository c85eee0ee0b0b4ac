// Tree structure, lookups, attribute and namespace sets.
#include <cstring>

#include "Engine/Kernel/QvTiXml/Header/QvTiXml.h"

namespace QvTiXml {
namespace {

// The first element named `name` (and `prefix`, when given) among `node` and
// the siblings after it.
QvTiXmlElement* FindElement(QvTiXmlNode* node, const char* name, const char* prefix) {
  if (!name) return nullptr;
  for (; node; node = node->NextSibling()) {
    if (!(node->ValueStr() == name)) continue;
    QvTiXmlElement* element = node->ToElement();
    if (element && (!prefix || element->PrefixStr() == prefix)) return element;
  }
  return nullptr;
}

}  // namespace

// --- Node ---

QvTiXmlNode::QvTiXmlNode(int32_t type, QvTiXmlDocument* document)
    : m_type(type), m_document(document) {}

QvTiXmlNode::~QvTiXmlNode() { Clear(); }

void QvTiXmlNode::Clear() {
  QvTiXmlNode* node = m_firstChild;
  while (node) {
    QvTiXmlNode* next = node->m_next;
    delete node;
    node = next;
  }
  m_firstChild = nullptr;
  m_lastChild = nullptr;
}

QvTiXmlNode* QvTiXmlNode::LinkEndChild(QvTiXmlNode* node) {
  if (!node || node->Type() == QVTIXML_TYPE_DOCUMENT) return nullptr;
  node->m_parent = this;
  node->m_document = m_document;
  node->m_prev = m_lastChild;
  node->m_next = nullptr;
  if (m_lastChild)
    m_lastChild->m_next = node;
  else
    m_firstChild = node;
  m_lastChild = node;
  return node;
}

QvTiXmlElement* QvTiXmlNode::FirstChildElement(const char* name, const char* prefix) const {
  return FindElement(m_firstChild, name, prefix);
}

QvTiXmlNode* QvTiXmlNode::NextSibling(const char* name) const {
  if (!name) return nullptr;
  for (QvTiXmlNode* node = m_next; node; node = node->m_next)
    if (node->m_value == name) return node;
  return nullptr;
}

QvTiXmlElement* QvTiXmlNode::NextSiblingElement(const char* name, const char* prefix) const {
  return FindElement(m_next, name, prefix);
}

// --- Node kinds ---

QvTiXmlElement::QvTiXmlElement(const char* name, QvTiXmlDocument* document)
    : QvTiXmlNode(QVTIXML_TYPE_ELEMENT, document) {
  if (name) m_value = name;
}

QvTiXmlElement::~QvTiXmlElement() {
  // Children first, while the sets they never reference still exist.
  Clear();
  delete m_attributes;
  delete m_namespaces;
}

const char* QvTiXmlElement::Attribute(const char* name, const char* prefix) const {
  if (!m_attributes) return nullptr;
  const QvTiXmlAttribute* attribute = m_attributes->Find(name, prefix);
  return attribute ? attribute->Value() : nullptr;
}

const QvTiXmlAttribute* QvTiXmlElement::FirstAttribute() const {
  return m_attributes ? m_attributes->First() : nullptr;
}

const QvTiXmlNamespace* QvTiXmlElement::FirstNamespace() const {
  return m_namespaces ? m_namespaces->First() : nullptr;
}

QvTiXmlAttributeSet* QvTiXmlElement::Attributes() {
  if (!m_attributes) m_attributes = new QvTiXmlAttributeSet(m_document);
  return m_attributes;
}

QvTiXmlNamespaceSet* QvTiXmlElement::Namespaces() {
  if (!m_namespaces) m_namespaces = new QvTiXmlNamespaceSet(m_document);
  return m_namespaces;
}

QvTiXmlText::QvTiXmlText(const char* text, QvTiXmlDocument* document)
    : QvTiXmlNode(QVTIXML_TYPE_TEXT, document) {
  if (text) m_value = text;
}

QvTiXmlComment::QvTiXmlComment(QvTiXmlDocument* document)
    : QvTiXmlNode(QVTIXML_TYPE_COMMENT, document) {}

QvTiXmlDeclaration::QvTiXmlDeclaration(QvTiXmlDocument* document)
    : QvTiXmlNode(QVTIXML_TYPE_DECLARATION, document) {}

QvTiXmlUnknown::QvTiXmlUnknown(QvTiXmlDocument* document)
    : QvTiXmlNode(QVTIXML_TYPE_UNKNOWN, document) {}

QvTiXmlDocument::QvTiXmlDocument() : QvTiXmlNode(QVTIXML_TYPE_DOCUMENT, nullptr) {
  m_document = this;
}

QvTiXmlDocument::QvTiXmlDocument(const char* name) : QvTiXmlDocument() {
  if (name) m_value = name;
}

QvTiXmlElement* QvTiXmlDocument::RootElement() const {
  for (QvTiXmlNode* node = FirstChild(); node; node = node->NextSibling())
    if (QvTiXmlElement* element = node->ToElement()) return element;
  return nullptr;
}

// --- Attribute set ---

QvTiXmlAttribute::QvTiXmlAttribute(const char* name, const char* value) {
  m_name = name;
  m_value = value;
}

QvTiXmlAttributeSet::~QvTiXmlAttributeSet() {
  QvTiXmlAttribute* a = m_first;
  while (a) {
    QvTiXmlAttribute* next = a->m_next;
    delete a;
    a = next;
  }
}

void QvTiXmlAttributeSet::Add(QvTiXmlAttribute* attribute) {
  if (!attribute) return;
  if (attribute->NameStr().empty()) {
    delete attribute;
    return;
  }
  attribute->m_document = m_document;
  attribute->m_prev = m_last;
  attribute->m_next = nullptr;
  if (m_last)
    m_last->m_next = attribute;
  else
    m_first = attribute;
  m_last = attribute;
}

QvTiXmlAttribute* QvTiXmlAttributeSet::Find(const char* name, const char* prefix) const {
  if (!name || !*name) return nullptr;
  for (QvTiXmlAttribute* a = m_first; a; a = a->m_next)
    if (a->m_name == name && (!prefix || a->m_prefix == prefix)) return a;
  return nullptr;
}

QvTiXmlAttribute* QvTiXmlAttributeSet::FindOrCreate(const char* name, const char* prefix) {
  if (QvTiXmlAttribute* found = Find(name, prefix)) return found;
  if (!name || !*name) return nullptr;
  auto* attribute = new QvTiXmlAttribute();
  attribute->SetName(name);
  if (prefix && *prefix) attribute->SetPrefix(prefix);
  attribute->SetValue("");
  Add(attribute);
  return attribute;
}

// --- Namespace set ---

QvTiXmlNamespace::QvTiXmlNamespace() { m_keyword = "xmlns"; }

QvTiXmlNamespaceSet::~QvTiXmlNamespaceSet() {
  QvTiXmlNamespace* d = m_first;
  while (d) {
    QvTiXmlNamespace* next = d->m_next;
    delete d;
    d = next;
  }
}

void QvTiXmlNamespaceSet::Add(QvTiXmlNamespace* declaration) {
  if (!declaration) return;
  if (declaration->m_keyword.empty()) {
    delete declaration;
    return;
  }
  declaration->m_document = m_document;
  declaration->m_prev = m_last;
  declaration->m_next = nullptr;
  if (m_last)
    m_last->m_next = declaration;
  else
    m_first = declaration;
  m_last = declaration;
}

QvTiXmlNamespace* QvTiXmlNamespaceSet::FindPrefixed(const char* prefix) const {
  if (!prefix || !*prefix) return nullptr;
  for (QvTiXmlNamespace* d = m_first; d; d = d->m_next)
    if (!d->m_prefix.empty() && d->m_prefix == prefix) return d;
  return nullptr;
}

QvTiXmlNamespace* QvTiXmlNamespaceSet::FindDefault() const {
  for (QvTiXmlNamespace* d = m_first; d; d = d->m_next)
    if (d->m_keyword == "xmlns" && d->m_prefix.empty()) return d;
  return nullptr;
}

QvTiXmlNamespace* QvTiXmlNamespaceSet::FindOrCreatePrefixed(const char* prefix) {
  if (QvTiXmlNamespace* found = FindPrefixed(prefix)) return found;
  if (!prefix || !*prefix) return nullptr;
  auto* declaration = new QvTiXmlNamespace();
  declaration->SetPrefix(prefix);
  declaration->SetURI("");
  Add(declaration);
  return declaration;
}

QvTiXmlNamespace* QvTiXmlNamespaceSet::FindOrCreateDefault() {
  if (QvTiXmlNamespace* found = FindDefault()) return found;
  auto* declaration = new QvTiXmlNamespace();
  declaration->SetURI("");
  Add(declaration);
  return declaration;
}

}  // namespace QvTiXml
