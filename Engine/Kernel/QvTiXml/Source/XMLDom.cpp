#include "Engine/Kernel/QvTiXml/Header/XMLDom.h"

#include <climits>
#include <cstdlib>
#include <new>

#include "Engine/Kernel/QvTiXml/Header/QvTiXml.h"

using QvTiXml::QvTiXmlDocument;
using QvTiXml::QvTiXmlElement;
using QvTiXml::QvTiXmlNode;

XMLDomNode::~XMLDomNode() {
  if (!m_borrowed) delete m_node;
}

void XMLDomNode::Borrow(QvTiXmlNode* node) {
  m_node = node;
  m_borrowed = true;
}

int32_t XMLDomNode::GetNodeType() const {
  if (!m_node) return XMLDOM_NODE_NONE;
  switch (m_node->Type()) {
    case QvTiXml::QVTIXML_TYPE_DOCUMENT:
      return XMLDOM_NODE_DOCUMENT;
    case QvTiXml::QVTIXML_TYPE_ELEMENT:
      return XMLDOM_NODE_ELEMENT;
    case QvTiXml::QVTIXML_TYPE_COMMENT:
      return XMLDOM_NODE_COMMENT;
    case QvTiXml::QVTIXML_TYPE_TEXT:
      return XMLDOM_NODE_TEXT;
    case QvTiXml::QVTIXML_TYPE_DECLARATION:
      return XMLDOM_NODE_DECLARATION;
    default:
      return XMLDOM_NODE_NONE;
  }
}

const char* XMLDomNode::GetName() const { return m_node ? m_node->Value() : nullptr; }

int32_t XMLDomNode::Deliver(QvTiXmlNode* found, XMLDomNode* destination) {
  if (!found) return XMLDOM_NOT_FOUND;
  destination->Borrow(found);
  return XMLDOM_FOUND;
}

int32_t XMLDomNode::GetFirstChild(XMLDomNode* destination) const {
  if (!m_node) return XMLDOM_NO_NODE;
  if (!destination) return XMLDOM_NO_DESTINATION;
  return Deliver(m_node->FirstChild(), destination);
}

int32_t XMLDomNode::GetFirstChildElement(XMLDomNode* destination) const {
  if (!m_node) return XMLDOM_NO_NODE;
  if (!destination) return XMLDOM_NO_DESTINATION;
  QvTiXmlNode* child = m_node->FirstChild();
  while (child && !child->ToElement()) child = child->NextSibling();
  return Deliver(child, destination);
}

int32_t XMLDomNode::GetChildElement(const char* name, XMLDomNode* destination) const {
  if (!m_node) return XMLDOM_NO_NODE;
  if (!name) return XMLDOM_NO_NAME;
  if (!destination) return XMLDOM_NO_DESTINATION;
  return Deliver(m_node->FirstChildElement(name, nullptr), destination);
}

int32_t XMLDomNode::GetNextSibling(XMLDomNode* destination) const {
  if (!m_node) return XMLDOM_NO_NODE;
  if (!destination) return XMLDOM_NO_DESTINATION;
  return Deliver(m_node->NextSibling(), destination);
}

int32_t XMLDomNode::GetNextSiblingByName(const char* name, XMLDomNode* destination) const {
  if (!m_node) return XMLDOM_NO_NODE;
  if (!name) return XMLDOM_NO_NAME;
  if (!destination) return XMLDOM_NO_DESTINATION;
  return Deliver(m_node->NextSibling(name), destination);
}

int32_t XMLDomNode::GetNextSiblingElement(const char* name, XMLDomNode* destination) const {
  if (!m_node) return XMLDOM_NO_NODE;
  if (!name) return XMLDOM_NO_NAME;
  if (!destination) return XMLDOM_NO_DESTINATION;
  return Deliver(m_node->NextSiblingElement(name, nullptr), destination);
}

const char* XMLDomNode::GetAttribute(const char* name, const char* prefix) const {
  if (!m_node || !name) return nullptr;
  const QvTiXmlElement* element = m_node->ToElement();
  return element ? element->Attribute(name, prefix) : nullptr;
}

int32_t XMLDomNode::GetIntAttribute(const char* name, int32_t* destination) const {
  if (!destination) return XMLDOM_NO_DESTINATION;
  const char* value = GetAttribute(name, nullptr);
  if (!value) return XMLDOM_NOT_FOUND;
  // Like atoi (leading digits, 0 when there are none), but a value out of
  // range saturates instead of being undefined.
  long long number = std::strtoll(value, nullptr, 10);
  if (number > INT32_MAX) number = INT32_MAX;
  if (number < INT32_MIN) number = INT32_MIN;
  *destination = static_cast<int32_t>(number);
  return XMLDOM_FOUND;
}

XMLDomDocument::~XMLDomDocument() {
  delete m_root;
  delete m_tree;
}

bool XMLDomDocument::Parse(const char* text, bool condenseWhiteSpace) {
  if (!text) return false;
  auto* tree = new (std::nothrow) QvTiXmlDocument();
  if (!tree) return false;
  tree->SetCondenseWhiteSpace(condenseWhiteSpace);
  bool ok;
  try {
    ok = tree->LoadBuffer(text, QvTiXml::QVTIXML_ENCODING_UTF8);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) {
    delete tree;
    return false;
  }
  delete m_root;
  m_root = nullptr;
  delete m_tree;
  m_tree = tree;
  return true;
}

XMLDomNode* XMLDomDocument::GetRootElement() {
  if (!m_tree) return nullptr;
  if (m_root) return m_root;
  QvTiXmlElement* root = m_tree->RootElement();
  if (!root) return nullptr;
  m_root = new (std::nothrow) XMLDomNode();
  if (m_root) m_root->Borrow(root);
  return m_root;
}
