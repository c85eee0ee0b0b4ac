// A small XML DOM for the app's documents (reading data, sync payloads,
// package files), on libxml2.
//
// Parsing never touches the network, never loads a DTD and refuses
// documents that declare entities (so no entity expansion, internal or
// external, can happen); input is capped at kXMLMaxBytes and nesting at
// kXMLMaxDepth. Failures answer nil with an error.
#pragma once

#include <memory>

#include "Platform/Foundation/Header/Foundation.h"

inline constexpr NSConstantString XMLDocumentErrorDomain{"XMLDocumentErrorDomain"};

// Deeper documents are attacks, not data (libxml2's own default too).
constexpr int kXMLMaxDepth = 256;
// The cap of a document held in memory.
constexpr size_t kXMLMaxBytes = size_t{256} << 20;

enum class XMLNodeKind { Invalid, Document, Element, Attribute, Text, Comment, ProcessingInstruction,
                         CDATA, Namespace, Other };

namespace xml_detail {
struct Tree;
}

class XMLElement;

class XMLNode : public NSObject {
  NS_CLASS(XMLNode, NSObject)
 public:
  // A free-standing element, text, comment or attribute.
  static Ref<XMLElement> elementWithName(const Ref<NSString>& name);
  static Ref<XMLElement> elementWithName_stringValue(const Ref<NSString>& name,
                                                     const Ref<NSString>& value);
  static Ref<XMLNode> attributeWithName_stringValue(const Ref<NSString>& name,
                                                    const Ref<NSString>& value);
  static Ref<XMLNode> textWithStringValue(const Ref<NSString>& value);
  static Ref<XMLNode> commentWithStringValue(const Ref<NSString>& value);

  XMLNodeKind kind() const;
  // The qualified name ("dc:title"); nil for text.
  Ref<NSString> name() const;
  Ref<NSString> localName() const;
  Ref<NSString> prefix() const;
  Ref<NSString> URI() const;
  // The text of the node and all its descendants.
  Ref<NSString> stringValue() const;
  // Replaces the content with one text node (escaped when written).
  void setStringValue(const Ref<NSString>& value);

  NSUInteger childCount() const;
  Ref<NSArray> children() const;  // XMLNode or XMLElement objects
  Ref<XMLNode> childAtIndex(NSUInteger index) const;
  Ref<XMLNode> parent() const;

  // The node written as XML.
  Ref<NSString> XMLString() const;

  // For the XML kit itself.
  static Ref<XMLNode> wrap(const std::shared_ptr<xml_detail::Tree>& tree, void* node);
  void* rawNode() const { return node_; }
  const std::shared_ptr<xml_detail::Tree>& tree() const { return tree_; }
  void setTree(const std::shared_ptr<xml_detail::Tree>& t) { tree_ = t; }
  Ref<NSString> description() const override { return XMLString(); }
  bool isEqual(const id& other) const override;
  NSUInteger hash() const override { return std::hash<void*>()(node_); }

 protected:
  std::shared_ptr<xml_detail::Tree> tree_;
  void* node_ = nullptr;  // xmlNodePtr, owned by tree_
};

class XMLElement : public XMLNode {
  NS_CLASS(XMLElement, XMLNode)
 public:
  // Child elements whose qualified name (or local name) is name.
  Ref<NSArray> elementsForName(const Ref<NSString>& name) const;
  Ref<NSArray> elementsForLocalName_URI(const Ref<NSString>& localName,
                                       const Ref<NSString>& URI) const;
  Ref<NSArray> attributes() const;
  Ref<XMLNode> attributeForName(const Ref<NSString>& name) const;
  // Adds the attribute, replacing one of the same name.
  void addAttribute(const Ref<XMLNode>& attribute);
  // Appends the node. A free-standing node moves into this tree (the same
  // object stays usable there); a node already in a tree is copied.
  void addChild(const Ref<XMLNode>& child);
  void removeChild(const Ref<XMLNode>& child);
  // Declares a namespace on this element.
  void addNamespace_URI(const Ref<NSString>& prefix, const Ref<NSString>& uri);
  // Nodes matched by an XPath 1.0 expression relative to this element.
  Ref<NSArray> nodesForXPath_error(const Ref<NSString>& xpath, Ref<NSError>* error) const;
};

class XMLDocument : public NSObject {
  NS_CLASS(XMLDocument, NSObject)
 public:
  Ref<XMLDocument> initWithData_error(const Ref<NSData>& data, Ref<NSError>* error);
  Ref<XMLDocument> initWithXMLString_error(const Ref<NSString>& text, Ref<NSError>* error);
  Ref<XMLDocument> initWithRootElement(const Ref<XMLElement>& root);

  Ref<XMLElement> rootElement() const;
  // The document with its declaration ('<?xml version="1.0"?>' unless an
  // encoding was set), UTF-8.
  Ref<NSData> XMLData() const;
  Ref<NSString> XMLString() const;
  void setCharacterEncoding(const Ref<NSString>& encoding);
  Ref<NSArray> nodesForXPath_error(const Ref<NSString>& xpath, Ref<NSError>* error) const;

 private:
  std::shared_ptr<xml_detail::Tree> tree_;
};
