// The engine's small XML tree: parses a whole NUL-terminated text held in
// memory, keeps the first error met, navigates by name, and knows namespace
// prefixes in a limited way (prefixes are compared as written, never
// resolved to URIs).
#pragma once

#include <cstdint>
#include <cstdio>

#include "Engine/Kernel/QvTiXml/Header/QvTiXmlString.h"

namespace QvTiXml {

// Encoding argument of every parse operation; any other value is a
// single-byte legacy encoding.
enum QvTiXmlEncoding : int32_t {
  QVTIXML_ENCODING_UNKNOWN = 0,
  QVTIXML_ENCODING_UTF8 = 1,
};

enum QvTiXmlErrorId : int32_t {
  QVTIXML_NO_ERROR = 0,
  QVTIXML_ERROR = 1,
  QVTIXML_ERROR_OPENING_FILE = 2,
  QVTIXML_ERROR_PARSING_ELEMENT = 3,
  QVTIXML_ERROR_FAILED_TO_READ_ELEMENT_NAME = 4,
  QVTIXML_ERROR_READING_ELEMENT_VALUE = 5,
  QVTIXML_ERROR_READING_ATTRIBUTES = 6,
  QVTIXML_ERROR_PARSING_EMPTY = 7,
  QVTIXML_ERROR_READING_END_TAG = 8,
  QVTIXML_ERROR_PARSING_UNKNOWN = 9,
  QVTIXML_ERROR_PARSING_COMMENT = 10,
  QVTIXML_ERROR_PARSING_DECLARATION = 11,
  QVTIXML_ERROR_DOCUMENT_EMPTY = 12,
  QVTIXML_ERROR_EMBEDDED_NULL = 13,
  QVTIXML_ERROR_PARSING_CDATA = 14,
  QVTIXML_ERROR_DOCUMENT_TOP_ONLY = 15,
  QVTIXML_ERROR_PARSING_NAMESPACE = 16,
  QVTIXML_ERROR_INVALID_PREFIX = 17,
  // A character reference to 0, a surrogate or a value above U+10FFFF.
  QVTIXML_ERROR_BAD_CHARACTER_REFERENCE = 18,
  // Elements nested deeper than kMaxElementDepth.
  QVTIXML_ERROR_TOO_DEEP = 19,
  // Inherited namespace scopes beyond kMaxScopeBytes in one parse.
  QVTIXML_ERROR_SCOPE_TOO_LARGE = 20,
  QVTIXML_ERROR_STRING_COUNT
};

// Elements deeper than this are refused: the parser recurses once per level,
// and package, navigation and overlay documents stay far below it.
inline constexpr int32_t kMaxElementDepth = 256;

// Every element keeps a copy of its parent's scope, so a long list of
// declarations above many elements would cost their product in memory. A
// parse copies at most this much; real documents copy a few bytes per element.
inline constexpr uint64_t kMaxScopeBytes = 4u << 20;

enum QvTiXmlNodeType : int32_t {
  QVTIXML_TYPE_UNKNOWN = 0,
  QVTIXML_TYPE_DOCUMENT = 1,
  QVTIXML_TYPE_ELEMENT = 2,
  QVTIXML_TYPE_COMMENT = 3,
  QVTIXML_TYPE_TEXT = 4,
  QVTIXML_TYPE_DECLARATION = 5,
};

class QvTiXmlDocument;
class QvTiXmlElement;
class QvTiXmlComment;
class QvTiXmlUnknown;
class QvTiXmlText;
class QvTiXmlDeclaration;
class QvTiXmlAttribute;
class QvTiXmlNamespace;

// Row and column, 0-based from the start of the parsed text; -1/-1 unset.
struct QvTiXmlCursor {
  int32_t row = -1;
  int32_t col = -1;
};

// Tracks the row and column of positions in the text being parsed.
class QvTiXmlParsingData {
 public:
  QvTiXmlParsingData(const char* start, int32_t tabSize, int32_t row, int32_t col);
  virtual ~QvTiXmlParsingData() = default;

  // Moves the cursor forward from the last stamped position to p.
  void Stamp(const char* p, int32_t encoding);
  const QvTiXmlCursor& Cursor() const { return m_cursor; }

 private:
  friend class QvTiXmlElement;
  QvTiXmlCursor m_cursor;
  const char* m_pStamp;
  int32_t m_tabSize;
  int32_t m_depth = 0;        // element nesting reached by the parse
  uint64_t m_scopeBytes = 0;  // scope bytes the parse's elements inherited
};

class QvTiXmlVisitor {
 public:
  virtual ~QvTiXmlVisitor() = default;
  virtual bool VisitEnter(const QvTiXmlDocument& /*doc*/) { return true; }
  virtual bool VisitExit(const QvTiXmlDocument& /*doc*/) { return true; }
  virtual bool VisitEnter(const QvTiXmlElement& /*element*/,
                          const QvTiXmlNamespace* /*firstNamespace*/,
                          const QvTiXmlAttribute* /*firstAttribute*/) {
    return true;
  }
  virtual bool VisitExit(const QvTiXmlElement& /*element*/) { return true; }
  virtual bool Visit(const QvTiXmlDeclaration& /*declaration*/) { return true; }
  virtual bool Visit(const QvTiXmlText& /*text*/) { return true; }
  virtual bool Visit(const QvTiXmlComment& /*comment*/) { return true; }
  virtual bool Visit(const QvTiXmlUnknown& /*unknown*/) { return true; }
};

// Location and flags shared by nodes, attributes and namespace declarations.
class QvTiXmlBase {
 public:
  QvTiXmlBase() = default;
  QvTiXmlBase(const QvTiXmlBase&) = delete;
  QvTiXmlBase& operator=(const QvTiXmlBase&) = delete;
  virtual ~QvTiXmlBase() = default;

  // Writes the object as XML text (for a node: with its subtree).
  virtual void Print(FILE* file, int32_t depth) const = 0;
  // Parses the object at p; the position after it, or null on error.
  virtual const char* Parse(const char* p, QvTiXmlParsingData* data, int32_t encoding) = 0;

  int32_t Row() const { return m_location.row; }
  int32_t Column() const { return m_location.col; }
  const QvTiXmlCursor& Location() const { return m_location; }

  void SetCondenseWhiteSpace(bool condense) { m_condense = condense; }
  bool IsWhiteSpaceCondensed() const { return m_condense; }
  void SetUserData(void* user) { m_userData = user; }
  void* GetUserData() const { return m_userData; }

 protected:
  QvTiXmlCursor m_location;
  bool m_condense = true;
  void* m_userData = nullptr;
};

// Tree structure and the node's value. A node owns its children.
class QvTiXmlNode : public QvTiXmlBase {
 public:
  ~QvTiXmlNode() override;

  virtual const QvTiXmlDocument* ToDocument() const { return nullptr; }
  virtual QvTiXmlDocument* ToDocument() { return nullptr; }
  virtual const QvTiXmlElement* ToElement() const { return nullptr; }
  virtual QvTiXmlElement* ToElement() { return nullptr; }
  virtual const QvTiXmlComment* ToComment() const { return nullptr; }
  virtual QvTiXmlComment* ToComment() { return nullptr; }
  virtual const QvTiXmlUnknown* ToUnknown() const { return nullptr; }
  virtual QvTiXmlUnknown* ToUnknown() { return nullptr; }
  virtual const QvTiXmlText* ToText() const { return nullptr; }
  virtual QvTiXmlText* ToText() { return nullptr; }
  virtual const QvTiXmlDeclaration* ToDeclaration() const { return nullptr; }
  virtual QvTiXmlDeclaration* ToDeclaration() { return nullptr; }
  // A deep copy, linked nowhere; the caller owns it.
  virtual QvTiXmlNode* Clone() const = 0;
  virtual bool Accept(QvTiXmlVisitor* visitor) const = 0;

  int32_t Type() const { return m_type; }
  // Null when the value holds no buffer.
  const char* Value() const { return m_value.c_str(); }
  const QvTiXmlString& ValueStr() const { return m_value; }
  void SetValue(const char* value) { m_value = value; }

  QvTiXmlNode* Parent() const { return m_parent; }
  QvTiXmlNode* FirstChild() const { return m_firstChild; }
  QvTiXmlNode* LastChild() const { return m_lastChild; }
  QvTiXmlNode* PreviousSibling() const { return m_prev; }
  QvTiXmlNode* NextSibling() const { return m_next; }
  QvTiXmlDocument* GetDocument() const { return m_document; }

  // Appends node (now owned) as the last child; a document is refused and
  // null returned (the caller keeps it).
  QvTiXmlNode* LinkEndChild(QvTiXmlNode* node);
  // Deletes all children.
  void Clear();

  // The first child element with that value; a prefix, when given, must
  // match as written ("" asks for an element without prefix).
  QvTiXmlElement* FirstChildElement(const char* name, const char* prefix = nullptr) const;
  // The next sibling of any type with that value.
  QvTiXmlNode* NextSibling(const char* name) const;
  QvTiXmlElement* NextSiblingElement(const char* name, const char* prefix = nullptr) const;

 protected:
  friend class QvTiXmlDocument;
  friend class QvTiXmlElement;
  QvTiXmlNode(int32_t type, QvTiXmlDocument* document);
  // The kind of node at p (not linked; its parent already points here), or
  // null when no markup starts there.
  QvTiXmlNode* Identify(const char* p, int32_t encoding);
  void CopyTo(QvTiXmlNode* target) const;
  // Children of a cloned document must point at the copy.
  void RepointDocument(QvTiXmlDocument* document);
  static void PointToParent(QvTiXmlNode* node, QvTiXmlNode* parent) { node->m_parent = parent; }

  int32_t m_type;
  QvTiXmlString m_value;
  QvTiXmlNode* m_parent = nullptr;
  QvTiXmlNode* m_firstChild = nullptr;
  QvTiXmlNode* m_lastChild = nullptr;
  QvTiXmlNode* m_prev = nullptr;
  QvTiXmlNode* m_next = nullptr;
  QvTiXmlDocument* m_document;
};

class QvTiXmlAttribute : public QvTiXmlBase {
 public:
  QvTiXmlAttribute() = default;
  QvTiXmlAttribute(const char* name, const char* value);

  void Print(FILE* file, int32_t depth) const override;
  const char* Parse(const char* p, QvTiXmlParsingData* data, int32_t encoding) override;

  const char* Name() const { return m_name.c_str(); }
  const char* Value() const { return m_value.c_str(); }
  const char* Prefix() const { return m_prefix.c_str(); }
  const QvTiXmlString& NameStr() const { return m_name; }
  const QvTiXmlString& ValueStr() const { return m_value; }
  const QvTiXmlString& PrefixStr() const { return m_prefix; }
  void SetName(const char* name) { m_name = name; }
  void SetValue(const char* value) { m_value = value; }
  void SetPrefix(const char* prefix) { m_prefix = prefix; }
  void SetDocument(QvTiXmlDocument* document) { m_document = document; }

  const QvTiXmlAttribute* Next() const { return m_next; }
  const QvTiXmlAttribute* Previous() const { return m_prev; }

 private:
  friend class QvTiXmlAttributeSet;
  QvTiXmlDocument* m_document = nullptr;
  QvTiXmlAttribute* m_prev = nullptr;
  QvTiXmlAttribute* m_next = nullptr;
  QvTiXmlString m_prefix;
  QvTiXmlString m_name;
  QvTiXmlString m_value;
};

// An element's attributes in document order; owns them.
class QvTiXmlAttributeSet {
 public:
  explicit QvTiXmlAttributeSet(QvTiXmlDocument* document) : m_document(document) {}
  QvTiXmlAttributeSet(const QvTiXmlAttributeSet&) = delete;
  QvTiXmlAttributeSet& operator=(const QvTiXmlAttributeSet&) = delete;
  virtual ~QvTiXmlAttributeSet();

  // Takes ownership; ignored (and deleted) when its name is empty.
  void Add(QvTiXmlAttribute* attribute);
  const QvTiXmlAttribute* First() const { return m_first; }
  const QvTiXmlAttribute* Last() const { return m_last; }
  // Null prefix: any prefix; "": an attribute without prefix.
  QvTiXmlAttribute* Find(const char* name, const char* prefix) const;
  QvTiXmlAttribute* FindOrCreate(const char* name, const char* prefix);

 private:
  QvTiXmlDocument* m_document;
  QvTiXmlAttribute* m_first = nullptr;
  QvTiXmlAttribute* m_last = nullptr;
};

// One namespace declaration: xmlns="uri" or xmlns:prefix="uri".
class QvTiXmlNamespace : public QvTiXmlBase {
 public:
  QvTiXmlNamespace();

  void Print(FILE* file, int32_t depth) const override;
  const char* Parse(const char* p, QvTiXmlParsingData* data, int32_t encoding) override;

  const char* Keyword() const { return m_keyword.c_str(); }
  const char* Prefix() const { return m_prefix.c_str(); }
  const char* URI() const { return m_uri.c_str(); }
  const QvTiXmlString& PrefixStr() const { return m_prefix; }
  const QvTiXmlString& URIStr() const { return m_uri; }
  void SetPrefix(const char* prefix) { m_prefix = prefix; }
  void SetURI(const char* uri) { m_uri = uri; }
  void SetDocument(QvTiXmlDocument* document) { m_document = document; }
  bool IsDefault() const { return m_prefix.empty(); }

  const QvTiXmlNamespace* Next() const { return m_next; }

 private:
  friend class QvTiXmlNamespaceSet;
  QvTiXmlDocument* m_document = nullptr;
  QvTiXmlNamespace* m_prev = nullptr;
  QvTiXmlNamespace* m_next = nullptr;
  QvTiXmlString m_keyword;
  QvTiXmlString m_prefix;
  QvTiXmlString m_uri;
};

// An element's namespace declarations in document order; owns them.
class QvTiXmlNamespaceSet {
 public:
  explicit QvTiXmlNamespaceSet(QvTiXmlDocument* document) : m_document(document) {}
  QvTiXmlNamespaceSet(const QvTiXmlNamespaceSet&) = delete;
  QvTiXmlNamespaceSet& operator=(const QvTiXmlNamespaceSet&) = delete;
  virtual ~QvTiXmlNamespaceSet();

  // Takes ownership; ignored (and deleted) when its keyword is empty.
  void Add(QvTiXmlNamespace* declaration);
  const QvTiXmlNamespace* First() const { return m_first; }
  // Null for a null or empty prefix.
  QvTiXmlNamespace* FindPrefixed(const char* prefix) const;
  QvTiXmlNamespace* FindDefault() const;
  QvTiXmlNamespace* FindOrCreatePrefixed(const char* prefix);
  QvTiXmlNamespace* FindOrCreateDefault();

 private:
  QvTiXmlDocument* m_document;
  QvTiXmlNamespace* m_first = nullptr;
  QvTiXmlNamespace* m_last = nullptr;
};

class QvTiXmlElement : public QvTiXmlNode {
 public:
  explicit QvTiXmlElement(const char* name, QvTiXmlDocument* document = nullptr);
  ~QvTiXmlElement() override;

  void Print(FILE* file, int32_t depth) const override;
  const char* Parse(const char* p, QvTiXmlParsingData* data, int32_t encoding) override;
  const QvTiXmlElement* ToElement() const override { return this; }
  QvTiXmlElement* ToElement() override { return this; }
  QvTiXmlNode* Clone() const override;
  bool Accept(QvTiXmlVisitor* visitor) const override;

  // The attribute's value, or null. Null prefix: any prefix; "": none.
  const char* Attribute(const char* name, const char* prefix = nullptr) const;

  const char* Prefix() const { return m_prefix.c_str(); }
  const QvTiXmlString& PrefixStr() const { return m_prefix; }
  void SetPrefix(const char* prefix) { m_prefix = prefix; }
  // Declared prefixes of this element and its ancestors, each followed by a
  // space.
  const QvTiXmlString& Scope() const { return m_scope; }
  bool IsPrefixValid() const { return m_prefixValid; }

  const QvTiXmlAttribute* FirstAttribute() const;
  const QvTiXmlNamespace* FirstNamespace() const;
  QvTiXmlAttributeSet* Attributes();
  QvTiXmlNamespaceSet* Namespaces();

  bool IsPrefixDeclared(const char* prefix) const;
  // Run at the end of every start tag: the element's and its attributes'
  // prefixes must be declared.
  bool CheckNamespaces();

 private:
  struct StartTagNames;
  const char* ReadValue(const char* p, QvTiXmlParsingData* data, int32_t encoding);
  const char* AddNamespace(const char* p, QvTiXmlParsingData* data, int32_t encoding,
                           StartTagNames* names);
  const char* AddAttribute(const char* p, QvTiXmlParsingData* data, int32_t encoding,
                           StartTagNames* names);

  QvTiXmlAttributeSet* m_attributes = nullptr;
  QvTiXmlNamespaceSet* m_namespaces = nullptr;
  QvTiXmlString m_prefix;
  QvTiXmlString m_scope;
  bool m_prefixValid = true;
};

class QvTiXmlText : public QvTiXmlNode {
 public:
  explicit QvTiXmlText(const char* text, QvTiXmlDocument* document = nullptr);

  void Print(FILE* file, int32_t depth) const override;
  const char* Parse(const char* p, QvTiXmlParsingData* data, int32_t encoding) override;
  const QvTiXmlText* ToText() const override { return this; }
  QvTiXmlText* ToText() override { return this; }
  QvTiXmlNode* Clone() const override;
  bool Accept(QvTiXmlVisitor* visitor) const override;

  bool CDATA() const { return m_cdata; }
  void SetCDATA(bool cdata) { m_cdata = cdata; }
  // Only bytes 0x09-0x0D and 0x20.
  bool Blank() const;

 private:
  bool m_cdata = false;
};

class QvTiXmlComment : public QvTiXmlNode {
 public:
  explicit QvTiXmlComment(QvTiXmlDocument* document = nullptr);

  void Print(FILE* file, int32_t depth) const override;
  const char* Parse(const char* p, QvTiXmlParsingData* data, int32_t encoding) override;
  const QvTiXmlComment* ToComment() const override { return this; }
  QvTiXmlComment* ToComment() override { return this; }
  QvTiXmlNode* Clone() const override;
  bool Accept(QvTiXmlVisitor* visitor) const override;
};

class QvTiXmlDeclaration : public QvTiXmlNode {
 public:
  explicit QvTiXmlDeclaration(QvTiXmlDocument* document = nullptr);

  void Print(FILE* file, int32_t depth) const override;
  const char* Parse(const char* p, QvTiXmlParsingData* data, int32_t encoding) override;
  const QvTiXmlDeclaration* ToDeclaration() const override { return this; }
  QvTiXmlDeclaration* ToDeclaration() override { return this; }
  QvTiXmlNode* Clone() const override;
  bool Accept(QvTiXmlVisitor* visitor) const override;

  const char* Version() const { return m_version.c_str(); }
  const char* Encoding() const { return m_encoding.c_str(); }
  const char* Standalone() const { return m_standalone.c_str(); }
  void SetVersion(const char* v) { m_version = v; }
  void SetEncoding(const char* v) { m_encoding = v; }
  void SetStandalone(const char* v) { m_standalone = v; }

 private:
  QvTiXmlString m_version;
  QvTiXmlString m_encoding;
  QvTiXmlString m_standalone;
};

// Any other markup (document type declaration, processing instruction),
// kept as the raw text between '<' and '>'.
class QvTiXmlUnknown : public QvTiXmlNode {
 public:
  explicit QvTiXmlUnknown(QvTiXmlDocument* document = nullptr);

  void Print(FILE* file, int32_t depth) const override;
  const char* Parse(const char* p, QvTiXmlParsingData* data, int32_t encoding) override;
  const QvTiXmlUnknown* ToUnknown() const override { return this; }
  QvTiXmlUnknown* ToUnknown() override { return this; }
  QvTiXmlNode* Clone() const override;
  bool Accept(QvTiXmlVisitor* visitor) const override;
};

class QvTiXmlDocument : public QvTiXmlNode {
 public:
  QvTiXmlDocument();
  explicit QvTiXmlDocument(const char* name);

  void Print(FILE* file, int32_t depth) const override;
  const char* Parse(const char* p, QvTiXmlParsingData* data, int32_t encoding) override;
  const QvTiXmlDocument* ToDocument() const override { return this; }
  QvTiXmlDocument* ToDocument() override { return this; }
  QvTiXmlNode* Clone() const override;
  bool Accept(QvTiXmlVisitor* visitor) const override;

  // Parses a NUL-terminated text; false for a null or empty text and when
  // the parse set an error.
  bool LoadBuffer(const char* text, int32_t encoding);
  QvTiXmlElement* RootElement() const;

  bool Error() const { return m_error; }
  int32_t ErrorId() const { return m_errorId; }
  const char* ErrorDesc() const { return m_errorDesc.c_str(); }
  int32_t ErrorRow() const { return m_errorLocation.row; }
  int32_t ErrorCol() const { return m_errorLocation.col; }
  int32_t TabSize() const { return m_tabSize; }
  void SetTabSize(int32_t tabSize) { m_tabSize = tabSize; }
  bool HasByteOrderMark() const { return m_byteOrderMark; }

  void ClearError();
  // The first error of a parse wins; ids past the table are ignored.
  void SetError(int32_t id, const char* p, QvTiXmlParsingData* data, int32_t encoding);

 private:
  bool m_error = false;
  int32_t m_errorId = 0;
  QvTiXmlString m_errorDesc;
  QvTiXmlCursor m_errorLocation;
  int32_t m_tabSize = 4;
  bool m_byteOrderMark = false;
};

}  // namespace QvTiXml
