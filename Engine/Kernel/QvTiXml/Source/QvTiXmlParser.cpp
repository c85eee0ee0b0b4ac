// Parsing of the tree. The first error of a parse wins; a node whose parse
// failed stays linked, so the partial tree remains in the document.
#include <cassert>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "Engine/Kernel/QvTiXml/Header/QvTiXml.h"
#include "Engine/Kernel/QvTiXml/Source/QvTiXmlRead.h"

namespace QvTiXml {

using read::IsAsciiLetter;
using read::IsWhiteByte;
using read::ReadName;
using read::SkipWhiteSpace;
using read::StringEqual;

namespace {

constexpr const char* kErrorStrings[QVTIXML_ERROR_STRING_COUNT] = {
    "No error",
    "Error",
    "Failed to open file",
    "Error parsing Element.",
    "Failed to read Element name",
    "Error reading Element value.",
    "Error reading Attributes.",
    "Error: empty tag.",
    "Error reading end tag.",
    "Error parsing Unknown.",
    "Error parsing Comment.",
    "Error parsing Declaration.",
    "Error document empty.",
    "Error null (0) or unexpected EOF found in input stream.",
    "Error parsing CDATA.",
    "Error when TiXmlDocument added to document, because TiXmlDocument can only be at the root.",
    "Error parsing xml namespace",
    "Error invalid xmlns prefix",
    "Error invalid character reference.",
    "Error elements nested too deep.",
    "Error namespace scope too large.",
};

// Counts one level of element nesting for as long as it lives.
class DepthGuard {
 public:
  explicit DepthGuard(int32_t* depth) : m_depth(depth) { ++*m_depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  ~DepthGuard() { --*m_depth; }
  bool TooDeep() const { return *m_depth > kMaxElementDepth; }

 private:
  int32_t* m_depth;
};

void ReportError(QvTiXmlDocument* doc, int32_t id, const char* p, QvTiXmlParsingData* data,
                 int32_t encoding) {
  if (doc) doc->SetError(id, p, data, encoding);
}

void StampLocation(QvTiXmlParsingData* data, const char* p, int32_t encoding,
                   QvTiXmlCursor* location) {
  if (!data) return;
  data->Stamp(p, encoding);
  *location = data->Cursor();
}

int32_t NextColumn(int32_t col) { return col < INT32_MAX ? col + 1 : col; }

}  // namespace

// --- Position tracking ---

QvTiXmlParsingData::QvTiXmlParsingData(const char* start, int32_t tabSize, int32_t row, int32_t col)
    : m_pStamp(start), m_tabSize(tabSize) {
  m_cursor.row = row;
  m_cursor.col = col;
}

void QvTiXmlParsingData::Stamp(const char* p, int32_t encoding) {
  assert(m_cursor.row >= -1 && m_cursor.col >= -1 && m_pStamp);
  if (!p || p <= m_pStamp) return;
  int32_t row = m_cursor.row;
  int32_t col = m_cursor.col;
  const auto* q = reinterpret_cast<const unsigned char*>(m_pStamp);
  const auto* end = reinterpret_cast<const unsigned char*>(p);
  while (q < end && *q) {
    unsigned char c = *q;
    if (c == '\n' || c == '\r') {
      if (row < INT32_MAX) ++row;
      col = 0;
      ++q;
      // CR LF and LF CR are one break.
      if ((*q == '\n' || *q == '\r') && *q != c) ++q;
    } else if (c == '\t') {
      ++q;
      if (m_tabSize > 0 && col < INT32_MAX - m_tabSize)
        col = m_tabSize * (col / m_tabSize + 1);
      else
        col = NextColumn(col);
    } else if (encoding == QVTIXML_ENCODING_UTF8 && c == 0xEF) {
      if (q[1] && q[2]) {
        bool silent =
            (q[1] == 0xBB && q[2] == 0xBF) || (q[1] == 0xBF && (q[2] == 0xBE || q[2] == 0xBF));
        q += 3;
        if (!silent) col = NextColumn(col);
      } else {
        ++q;
        col = NextColumn(col);
      }
    } else if (encoding == QVTIXML_ENCODING_UTF8) {
      int32_t n = read::Utf8SequenceLength(c);
      for (int32_t i = 0; i < n && *q; ++i) ++q;
      col = NextColumn(col);
    } else {
      ++q;
      col = NextColumn(col);
    }
  }
  m_cursor.row = row;
  m_cursor.col = col;
  m_pStamp = reinterpret_cast<const char*>(q);
}

// --- Document ---

void QvTiXmlDocument::ClearError() {
  m_error = false;
  m_errorId = 0;
  m_errorDesc = "";
  m_errorLocation = QvTiXmlCursor();
}

void QvTiXmlDocument::SetError(int32_t id, const char* p, QvTiXmlParsingData* data,
                               int32_t encoding) {
  if (m_error || id < 0 || id >= QVTIXML_ERROR_STRING_COUNT) return;
  m_error = true;
  m_errorId = id;
  m_errorDesc = kErrorStrings[id];
  m_errorLocation = QvTiXmlCursor();
  if (p && data) {
    data->Stamp(p, encoding);
    m_errorLocation = data->Cursor();
  }
}

bool QvTiXmlDocument::LoadBuffer(const char* text, int32_t encoding) {
  Clear();
  m_location = QvTiXmlCursor();
  if (m_value.empty()) m_value = "buffer.xml";
  if (!text || !*text) {
    ClearError();
    SetError(QVTIXML_ERROR_DOCUMENT_EMPTY, nullptr, nullptr, encoding);
    return false;
  }
  Parse(text, nullptr, encoding);
  return !m_error;
}

const char* QvTiXmlDocument::Parse(const char* p, QvTiXmlParsingData* /*data*/, int32_t encoding) {
  ClearError();
  if (!p || !*p) {
    SetError(QVTIXML_ERROR_DOCUMENT_EMPTY, nullptr, nullptr, encoding);
    return nullptr;
  }
  QvTiXmlParsingData data(p, m_tabSize, 0, 0);
  m_byteOrderMark = false;
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  if (encoding == QVTIXML_ENCODING_UNKNOWN && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
    encoding = QVTIXML_ENCODING_UTF8;
    m_byteOrderMark = true;
  }
  while (p && *p) {
    QvTiXmlNode* node = Identify(p, encoding);
    if (!node) {
      // Anything but markup or white space after the last node.
      SetError(QVTIXML_ERROR_DOCUMENT_EMPTY, p, &data, encoding);
      break;
    }
    p = node->Parse(p, &data, encoding);
    LinkEndChild(node);
    if (!p) break;
    p = SkipWhiteSpace(p, QVTIXML_ENCODING_UTF8);
  }
  if (!m_firstChild) {
    SetError(QVTIXML_ERROR_DOCUMENT_EMPTY, nullptr, nullptr, encoding);
    return nullptr;
  }
  return p;
}

// --- Node identification ---

QvTiXmlNode* QvTiXmlNode::Identify(const char* p, int32_t encoding) {
  p = SkipWhiteSpace(p, encoding);
  if (!p || *p != '<') return nullptr;
  QvTiXmlNode* node;
  if (StringEqual(p, "<?xml", true)) {
    node = new QvTiXmlDeclaration(m_document);
  } else if (StringEqual(p, "<!--", false)) {
    node = new QvTiXmlComment(m_document);
  } else if (StringEqual(p, "<![CDATA[", false)) {
    auto* text = new QvTiXmlText("", m_document);
    text->SetCDATA(true);
    node = text;
  } else if (StringEqual(p, "<!", false)) {
    node = new QvTiXmlUnknown(m_document);
  } else {
    unsigned char next = static_cast<unsigned char>(p[1]);
    if (next < 0x80 && (IsAsciiLetter(next) || next == '_'))
      node = new QvTiXmlElement(nullptr, m_document);
    else
      node = new QvTiXmlUnknown(m_document);
  }
  node->m_parent = this;
  node->m_condense = m_condense;
  return node;
}

// --- Element ---

// What the start tag being read declared so far, so that a tag with many
// attributes or declarations is checked for duplicates in linear time.
struct QvTiXmlElement::StartTagNames {
  std::unordered_set<std::string> attributes;  // prefix ':' name
  std::unordered_set<std::string> prefixes;
  bool defaultDeclared = false;
};

const char* QvTiXmlElement::Parse(const char* p, QvTiXmlParsingData* data, int32_t encoding) {
  // Nesting is counted in the parse data, so a direct call gets its own.
  QvTiXmlParsingData local(p, m_document ? m_document->TabSize() : 4, 0, 0);
  if (!data) data = &local;
  DepthGuard depth(&data->m_depth);
  QvTiXmlDocument* doc = m_document;

  p = SkipWhiteSpace(p, encoding);
  if (!p || !*p) {
    ReportError(doc, QVTIXML_ERROR_PARSING_ELEMENT, nullptr, nullptr, encoding);
    return nullptr;
  }
  StampLocation(data, p, encoding, &m_location);
  if (*p != '<') {
    ReportError(doc, QVTIXML_ERROR_PARSING_ELEMENT, p, data, encoding);
    return nullptr;
  }
  if (depth.TooDeep()) {
    ReportError(doc, QVTIXML_ERROR_TOO_DEEP, p, data, encoding);
    return nullptr;
  }
  p = SkipWhiteSpace(p + 1, encoding);
  const char* nameStart = p;
  p = ReadName(p, &m_prefix);
  if (!p || !*p) {
    ReportError(doc, QVTIXML_ERROR_FAILED_TO_READ_ELEMENT_NAME, nameStart, data, encoding);
    return nullptr;
  }
  if (*p == ':') {
    p = ReadName(p + 1, &m_value);
    if (!p || !*p) {
      ReportError(doc, QVTIXML_ERROR_FAILED_TO_READ_ELEMENT_NAME, nameStart, data, encoding);
      return nullptr;
    }
  } else {
    m_value.swap(m_prefix);
    m_prefix = nullptr;
  }

  // Only the ancestors' declarations count until the tag has been read.
  if (m_parent && m_parent->ToElement()) {
    const QvTiXmlString& inherited = m_parent->ToElement()->m_scope;
    data->m_scopeBytes += inherited.length();
    if (data->m_scopeBytes > kMaxScopeBytes) {
      ReportError(doc, QVTIXML_ERROR_SCOPE_TOO_LARGE, nameStart, data, encoding);
      return nullptr;
    }
    m_scope += inherited;
  }
  m_prefixValid = m_prefix.empty() ? true : IsPrefixDeclared(m_prefix.c_str());

  QvTiXmlString endTag("</");
  if (!m_prefix.empty()) {
    endTag += m_prefix;
    endTag += ':';
  }
  endTag += m_value;

  StartTagNames names;
  while (true) {
    p = SkipWhiteSpace(p, encoding);
    if (!p || !*p) {
      ReportError(doc, QVTIXML_ERROR_READING_ATTRIBUTES, nameStart, data, encoding);
      return nullptr;
    }
    if (*p == '/') {
      ++p;
      if (*p != '>') {
        ReportError(doc, QVTIXML_ERROR_PARSING_EMPTY, p, data, encoding);
        return nullptr;
      }
      if (!CheckNamespaces()) {
        ReportError(doc, QVTIXML_ERROR_INVALID_PREFIX, nameStart, data, encoding);
        return nullptr;
      }
      return p + 1;
    }
    if (*p == '>') {
      if (!CheckNamespaces()) {
        ReportError(doc, QVTIXML_ERROR_INVALID_PREFIX, nameStart, data, encoding);
        return nullptr;
      }
      p = ReadValue(p + 1, data, encoding);
      if (!p) return nullptr;
      if (StringEqual(p, endTag.c_str(), true)) {
        p = SkipWhiteSpace(p + endTag.length(), encoding);
        if (*p == '>') return p + 1;
      }
      ReportError(doc, QVTIXML_ERROR_READING_END_TAG, p, data, encoding);
      return nullptr;
    }
    p = StringEqual(p, "xmlns", false) ? AddNamespace(p, data, encoding, &names)
                                       : AddAttribute(p, data, encoding, &names);
    if (!p) return nullptr;
  }
}

const char* QvTiXmlElement::AddNamespace(const char* p, QvTiXmlParsingData* data, int32_t encoding,
                                         StartTagNames* names) {
  QvTiXmlDocument* doc = m_document;
  const char* start = p;
  auto* declaration = new QvTiXmlNamespace();
  declaration->SetDocument(doc);
  declaration->SetCondenseWhiteSpace(m_condense);
  p = declaration->Parse(p, data, encoding);
  if (!p || !*p) {
    ReportError(doc, QVTIXML_ERROR_PARSING_ELEMENT, start, data, encoding);
    delete declaration;
    return nullptr;
  }
  if (!m_namespaces) m_namespaces = new QvTiXmlNamespaceSet(doc);
  bool prefixed = !declaration->PrefixStr().empty();
  // One default declaration and each prefix once per element.
  bool accepted = prefixed ? names->prefixes.insert(declaration->Prefix()).second
                           : !std::exchange(names->defaultDeclared, true);
  if (!accepted) {
    ReportError(doc, QVTIXML_ERROR_PARSING_ELEMENT, start, data, encoding);
    delete declaration;
    return nullptr;
  }
  if (prefixed) {
    m_scope += declaration->PrefixStr();
    m_scope += ' ';
  }
  m_namespaces->Add(declaration);
  return p;
}

const char* QvTiXmlElement::AddAttribute(const char* p, QvTiXmlParsingData* data, int32_t encoding,
                                         StartTagNames* names) {
  QvTiXmlDocument* doc = m_document;
  const char* start = p;
  auto* attribute = new QvTiXmlAttribute();
  attribute->SetDocument(doc);
  attribute->SetCondenseWhiteSpace(m_condense);
  p = attribute->Parse(p, data, encoding);
  if (!p || !*p) {
    ReportError(doc, QVTIXML_ERROR_PARSING_ELEMENT, start, data, encoding);
    delete attribute;
    return nullptr;
  }
  if (!m_attributes) m_attributes = new QvTiXmlAttributeSet(doc);
  // xml:lang and lang may stand side by side; the same name twice may not.
  std::string key(attribute->PrefixStr().text());
  key += ':';
  key += attribute->Name();
  if (!names->attributes.insert(std::move(key)).second) {
    ReportError(doc, QVTIXML_ERROR_PARSING_ELEMENT, start, data, encoding);
    delete attribute;
    return nullptr;
  }
  m_attributes->Add(attribute);
  return p;
}

const char* QvTiXmlElement::ReadValue(const char* p, QvTiXmlParsingData* data, int32_t encoding) {
  QvTiXmlDocument* doc = m_document;
  if (m_condense) p = SkipWhiteSpace(p, encoding);
  while (p && *p) {
    if (*p != '<') {
      auto* text = new QvTiXmlText("", doc);
      text->SetCondenseWhiteSpace(m_condense);
      PointToParent(text, this);
      p = text->Parse(p, data, encoding);
      if (m_condense && text->Blank())
        delete text;
      else
        LinkEndChild(text);
    } else {
      if (StringEqual(p, "</", false)) return p;
      QvTiXmlNode* node = Identify(p, encoding);
      if (!node) break;
      p = node->Parse(p, data, encoding);
      LinkEndChild(node);
    }
    if (p && m_condense) p = SkipWhiteSpace(p, encoding);
  }
  ReportError(doc, QVTIXML_ERROR_READING_ELEMENT_VALUE, nullptr, nullptr, encoding);
  return nullptr;
}

bool QvTiXmlElement::IsPrefixDeclared(const char* prefix) const {
  if (!prefix) return false;
  if (std::strcmp(prefix, "xml") == 0) return true;
  if (m_scope.empty()) return false;
  // Tokens are compared whole: a declared "dc" does not admit "dcterms".
  const size_t wanted = std::strlen(prefix);
  const char* scope = m_scope.c_str();
  size_t end = m_scope.length();
  while (end > 0) {
    size_t tokenEnd = end - 1;  // the space after the token
    size_t tokenStart = tokenEnd;
    while (tokenStart > 0 && scope[tokenStart - 1] != ' ') --tokenStart;
    if (tokenEnd - tokenStart == wanted && std::memcmp(scope + tokenStart, prefix, wanted) == 0)
      return true;
    end = tokenStart;
  }
  return false;
}

bool QvTiXmlElement::CheckNamespaces() {
  if (!m_prefix.empty() && !m_prefixValid) {
    // The tag's own declarations are in scope now.
    m_prefixValid = IsPrefixDeclared(m_prefix.c_str());
    if (!m_prefixValid) return false;
  }
  if (!m_attributes) return true;
  // Past a few prefixed attributes the scope's tokens go into a set, so that
  // a tag with many of them is checked in linear time.
  constexpr size_t kDirectChecks = 8;
  size_t checked = 0;
  std::unordered_set<std::string_view> tokens;
  for (const QvTiXmlAttribute* a = m_attributes->First(); a; a = a->Next()) {
    if (a->PrefixStr().empty()) continue;
    if (!m_prefix.empty() && a->PrefixStr() == m_prefix) continue;
    if (++checked <= kDirectChecks) {
      if (!IsPrefixDeclared(a->PrefixStr().c_str())) return false;
      continue;
    }
    if (tokens.empty()) {
      std::string_view scope(m_scope.text(), m_scope.length());
      for (size_t start = 0, end; (end = scope.find(' ', start)) != std::string_view::npos;
           start = end + 1)
        tokens.insert(scope.substr(start, end - start));
    }
    std::string_view prefix(a->PrefixStr().c_str(), a->PrefixStr().length());
    if (prefix != "xml" && !tokens.contains(prefix)) return false;
  }
  return true;
}

// --- Attribute and namespace declaration ---

const char* QvTiXmlAttribute::Parse(const char* p, QvTiXmlParsingData* data, int32_t encoding) {
  QvTiXmlDocument* doc = m_document;
  p = SkipWhiteSpace(p, encoding);
  if (!p || !*p) return nullptr;
  StampLocation(data, p, encoding, &m_location);
  const char* start = p;
  QvTiXmlString first;
  p = ReadName(p, &first);
  if (!p) {
    ReportError(doc, QVTIXML_ERROR_READING_ATTRIBUTES, start, data, encoding);
    return nullptr;
  }
  if (*p == ':') {
    p = ReadName(p + 1, &m_name);
    if (!p || !*p) {
      ReportError(doc, QVTIXML_ERROR_READING_ATTRIBUTES, start, data, encoding);
      return nullptr;
    }
    m_prefix = first;
  } else {
    if (!*p) {
      ReportError(doc, QVTIXML_ERROR_READING_ATTRIBUTES, start, data, encoding);
      return nullptr;
    }
    m_name = first;
    m_prefix = nullptr;
  }
  p = SkipWhiteSpace(p, encoding);
  if (*p != '=') {
    ReportError(doc, QVTIXML_ERROR_READING_ATTRIBUTES, p, data, encoding);
    return nullptr;
  }
  p = SkipWhiteSpace(p + 1, encoding);
  if (*p == '\'' || *p == '"') {
    const char end[2] = {*p, '\0'};
    return read::ReadText(p + 1, &m_value, false, end, false, encoding, doc, data);
  }
  // Unquoted value: taken as it stands.
  const char* valueStart = p;
  while (*p && !IsWhiteByte(static_cast<unsigned char>(*p)) && *p != '/' && *p != '>') {
    if (*p == '\'' || *p == '"') {
      ReportError(doc, QVTIXML_ERROR_READING_ATTRIBUTES, p, data, encoding);
      return nullptr;
    }
    ++p;
  }
  m_value.assign(valueStart, static_cast<size_t>(p - valueStart));
  return p;
}

const char* QvTiXmlNamespace::Parse(const char* p, QvTiXmlParsingData* data, int32_t encoding) {
  QvTiXmlDocument* doc = m_document;
  p = SkipWhiteSpace(p, encoding);
  if (!p || !*p) return nullptr;
  if (!StringEqual(p, "xmlns", false)) {
    ReportError(doc, QVTIXML_ERROR_PARSING_NAMESPACE, p, data, encoding);
    return nullptr;
  }
  StampLocation(data, p, encoding, &m_location);
  p += 5;
  if (*p == ':') {
    p = ReadName(p + 1, &m_prefix);
    if (!p || !*p) {
      ReportError(doc, QVTIXML_ERROR_PARSING_NAMESPACE, nullptr, nullptr, encoding);
      return nullptr;
    }
  } else if (!*p) {
    ReportError(doc, QVTIXML_ERROR_PARSING_NAMESPACE, nullptr, nullptr, encoding);
    return nullptr;
  }
  p = SkipWhiteSpace(p, encoding);
  if (*p != '=') {
    ReportError(doc, QVTIXML_ERROR_PARSING_NAMESPACE, p, data, encoding);
    return nullptr;
  }
  p = SkipWhiteSpace(p + 1, encoding);
  if (*p == '\'' || *p == '"') {
    const char end[2] = {*p, '\0'};
    return read::ReadText(p + 1, &m_uri, false, end, false, encoding, doc, data);
  }
  ReportError(doc, QVTIXML_ERROR_PARSING_NAMESPACE, p, data, encoding);
  return nullptr;
}

// --- Leaf nodes ---

const char* QvTiXmlText::Parse(const char* p, QvTiXmlParsingData* data, int32_t encoding) {
  QvTiXmlDocument* doc = m_document;
  StampLocation(data, p, encoding, &m_location);
  m_value = "";
  if (StringEqual(p, "<![CDATA[", false)) {
    m_cdata = true;
    p += 9;
    const char* end = std::strstr(p, "]]>");
    if (!end) {
      m_value = p;
      return p + std::strlen(p);
    }
    m_value.assign(p, static_cast<size_t>(end - p));
    return end + 3;
  }
  if (m_cdata) {
    ReportError(doc, QVTIXML_ERROR_PARSING_CDATA, p, data, encoding);
    return nullptr;
  }
  p = read::ReadText(p, &m_value, m_condense, "<", false, encoding, doc, data);
  return p ? p - 1 : nullptr;
}

bool QvTiXmlText::Blank() const {
  for (size_t i = 0; i < m_value.length(); ++i)
    if (!IsWhiteByte(static_cast<unsigned char>(m_value[i]))) return false;
  return true;
}

const char* QvTiXmlComment::Parse(const char* p, QvTiXmlParsingData* data, int32_t encoding) {
  p = SkipWhiteSpace(p, encoding);
  StampLocation(data, p, encoding, &m_location);
  if (!StringEqual(p, "<!--", false)) {
    ReportError(m_document, QVTIXML_ERROR_PARSING_COMMENT, p, data, encoding);
    return nullptr;
  }
  p += 4;
  const char* end = std::strstr(p, "-->");
  if (!end) {
    // An unterminated comment runs to the end of the text.
    m_value = p;
    return p + std::strlen(p);
  }
  m_value.assign(p, static_cast<size_t>(end - p));
  return end + 3;
}

const char* QvTiXmlDeclaration::Parse(const char* p, QvTiXmlParsingData* data, int32_t encoding) {
  QvTiXmlDocument* doc = m_document;
  p = SkipWhiteSpace(p, encoding);
  if (!StringEqual(p, "<?xml", true)) {
    ReportError(doc, QVTIXML_ERROR_PARSING_DECLARATION, p, data, encoding);
    return nullptr;
  }
  StampLocation(data, p, encoding, &m_location);
  const char* start = p;
  p += 5;
  m_version = "";
  m_encoding = "";
  m_standalone = "";
  while (p && *p) {
    if (*p == '>') return p + 1;
    p = SkipWhiteSpace(p, encoding);
    QvTiXmlString* field = nullptr;
    if (StringEqual(p, "version", true))
      field = &m_version;
    else if (StringEqual(p, "encoding", true))
      field = &m_encoding;
    else if (StringEqual(p, "standalone", true))
      field = &m_standalone;
    if (field) {
      QvTiXmlAttribute attribute;
      attribute.SetDocument(doc);
      p = attribute.Parse(p, data, encoding);
      *field = attribute.ValueStr();
    } else {
      while (*p && !IsWhiteByte(static_cast<unsigned char>(*p)) && *p != '>') ++p;
    }
  }
  // A declaration cut off by the end of the text is an error, not a success.
  ReportError(doc, QVTIXML_ERROR_PARSING_DECLARATION, start, data, encoding);
  return nullptr;
}

const char* QvTiXmlUnknown::Parse(const char* p, QvTiXmlParsingData* data, int32_t encoding) {
  p = SkipWhiteSpace(p, encoding);
  StampLocation(data, p, encoding, &m_location);
  if (!p || *p != '<') {
    ReportError(m_document, QVTIXML_ERROR_PARSING_UNKNOWN, p, data, encoding);
    return nullptr;
  }
  const char* start = ++p;
  while (*p && *p != '>') ++p;
  m_value.assign(start, static_cast<size_t>(p - start));
  if (!*p) {
    ReportError(m_document, QVTIXML_ERROR_PARSING_UNKNOWN, start, data, encoding);
    return nullptr;
  }
  return p + 1;
}

}  // namespace QvTiXml
