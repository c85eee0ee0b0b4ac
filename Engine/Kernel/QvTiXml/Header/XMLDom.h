// The rest of the engine reads XML trees only through these: a document that
// parses UTF-8 text and hands out its root element, and a light handle that
// moves through the tree. Names and values are pointers into the tree, valid
// while the document lives and is not parsed again.
#pragma once

#include <cstdint>

namespace QvTiXml {
class QvTiXmlDocument;
class QvTiXmlNode;
}  // namespace QvTiXml

// Results of the navigation functions, tested in the order source, name,
// destination.
enum XMLDomResult : int32_t {
  XMLDOM_FOUND = 0,
  XMLDOM_NOT_FOUND = 1,  // the destination is unchanged
  XMLDOM_NO_NODE = 4,    // the source handle points at nothing
  XMLDOM_NO_NAME = 5,
  XMLDOM_NO_DESTINATION = 6,
};

// Codes of XMLDomNode::GetNodeType.
enum XMLDomNodeType : int32_t {
  XMLDOM_NODE_NONE = 0,  // also unknown markup
  XMLDOM_NODE_DOCUMENT = 1,
  XMLDOM_NODE_DECLARATION = 2,
  XMLDOM_NODE_ELEMENT = 3,
  XMLDOM_NODE_TEXT = 4,
  XMLDOM_NODE_COMMENT = 5,
};

class XMLDomNode {
 public:
  XMLDomNode() = default;
  XMLDomNode(const XMLDomNode&) = delete;
  XMLDomNode& operator=(const XMLDomNode&) = delete;
  virtual ~XMLDomNode();

  int32_t GetNodeType() const;
  // The node's value: an element's local name, a text's text; null without
  // a node.
  const char* GetName() const;

  int32_t GetFirstChild(XMLDomNode* destination) const;
  int32_t GetFirstChildElement(XMLDomNode* destination) const;
  int32_t GetChildElement(const char* name, XMLDomNode* destination) const;
  int32_t GetNextSibling(XMLDomNode* destination) const;
  int32_t GetNextSiblingByName(const char* name, XMLDomNode* destination) const;
  int32_t GetNextSiblingElement(const char* name, XMLDomNode* destination) const;

  // Null prefix: any prefix; "": an unprefixed attribute. The prefix is the
  // one written in the document, never a namespace URI.
  const char* GetAttribute(const char* name, const char* prefix = nullptr) const;
  // 0 and the value as a decimal number (a non-numeric value gives 0), 1 when
  // there is no such attribute, 6 without destination.
  int32_t GetIntAttribute(const char* name, int32_t* destination) const;
  const char* GetAttributeNS(const wchar_t* name, const wchar_t* prefix) const;

 private:
  friend class XMLDomDocument;
  // Points the handle at a node of a tree (borrowed).
  void Borrow(QvTiXml::QvTiXmlNode* node);
  static int32_t Deliver(QvTiXml::QvTiXmlNode* found, XMLDomNode* destination);

  QvTiXml::QvTiXmlNode* m_node = nullptr;
  bool m_borrowed = true;
};

class XMLDomDocument {
 public:
  XMLDomDocument() = default;
  XMLDomDocument(const XMLDomDocument&) = delete;
  XMLDomDocument& operator=(const XMLDomDocument&) = delete;
  virtual ~XMLDomDocument();

  // Parses a NUL-terminated UTF-8 text. On failure the previous tree and
  // root handle stay as they were.
  bool Parse(const char* text, bool condenseWhiteSpace);
  // Owned by the document; null without a tree or root element.
  XMLDomNode* GetRootElement();

 private:
  QvTiXml::QvTiXmlDocument* m_tree = nullptr;
  XMLDomNode* m_root = nullptr;
};
