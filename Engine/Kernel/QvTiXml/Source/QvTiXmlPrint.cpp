// Printing, deep copies and visitors of the tree.
#include <cstdio>

#include "Engine/Kernel/QvTiXml/Header/QvTiXml.h"
#include "Engine/Kernel/QvTiXml/Source/QvTiXmlRead.h"

namespace QvTiXml {

namespace {

using read::IsAsciiDigit;
using read::IsAsciiLetter;

bool IsHexDigit(unsigned char c) {
  return IsAsciiDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

void Indent(FILE* file, int32_t depth) {
  for (int32_t i = 0; i < depth; ++i) std::fputs("    ", file);
}

// Length of the reference at s[i] ('&') that escaping leaves as it stands,
// or 0 when the '&' must become "&amp;".
size_t KeptReference(const QvTiXmlString& s, size_t i) {
  const size_t n = s.length();
  auto at = [&](size_t k) -> unsigned char { return k < n ? static_cast<unsigned char>(s[k]) : 0; };
  if (at(i + 1) == '#' && at(i + 2) == 'x') {
    // Only hex digits may stand between "&#x" and ';', so that no markup
    // travels through unescaped.
    size_t k = i + 3;
    while (IsHexDigit(at(k))) ++k;
    return at(k) == ';' ? k - i + 1 : 0;
  }
  if (at(i + 1) == '#') {
    size_t k = i + 2;
    while (k - (i + 2) < 6 && IsAsciiDigit(at(k))) ++k;
    return (k > i + 2 && at(k) == ';') ? k - i + 1 : 0;
  }
  size_t k = i + 1;
  while (k - (i + 1) < 8 && (IsAsciiLetter(at(k)) || IsAsciiDigit(at(k)))) ++k;
  return at(k) == ';' ? k - i + 1 : 0;
}

void PutEscaped(FILE* file, const QvTiXmlString& s, bool condense) {
  const size_t n = s.length();
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '&': {
        size_t kept = KeptReference(s, i);
        if (kept) {
          std::fwrite(&s[i], 1, kept, file);
          i += kept - 1;
        } else {
          std::fputs("&amp;", file);
        }
        break;
      }
      case '<':
        std::fputs("&lt;", file);
        break;
      case '>':
        std::fputs("&gt;", file);
        break;
      case '"':
        std::fputs("&quot;", file);
        break;
      case '\'':
        std::fputs("&apos;", file);
        break;
      default:
        if (c < 0x20 && !(!condense && c >= 0x09 && c <= 0x0D))
          std::fprintf(file, "&#x%02X;", c);
        else
          std::fputc(c, file);
    }
  }
}

void PutString(FILE* file, const QvTiXmlString& s) {
  if (s.length()) std::fwrite(s.c_str(), 1, s.length(), file);
}

}  // namespace

// --- Printing ---

void QvTiXmlDocument::Print(FILE* file, int32_t /*depth*/) const {
  for (const QvTiXmlNode* node = FirstChild(); node; node = node->NextSibling()) {
    node->Print(file, 0);
    std::fputc('\n', file);
  }
}

void QvTiXmlElement::Print(FILE* file, int32_t depth) const {
  if (m_value.empty()) return;
  if (m_condense) Indent(file, depth);
  std::fputc('<', file);
  if (!m_prefix.empty()) {
    PutString(file, m_prefix);
    std::fputc(':', file);
  }
  PutString(file, m_value);
  for (const QvTiXmlNamespace* d = FirstNamespace(); d; d = d->Next()) {
    std::fputc(' ', file);
    d->Print(file, depth);
  }
  for (const QvTiXmlAttribute* a = FirstAttribute(); a; a = a->Next()) {
    std::fputc(' ', file);
    a->Print(file, depth);
  }
  auto endTag = [&] {
    std::fputs("</", file);
    if (!m_prefix.empty()) {
      PutString(file, m_prefix);
      std::fputc(':', file);
    }
    PutString(file, m_value);
    std::fputc('>', file);
  };
  if (!m_firstChild) {
    std::fputs(" />", file);
    return;
  }
  if (m_firstChild == m_lastChild && m_firstChild->ToText()) {
    std::fputc('>', file);
    m_firstChild->Print(file, depth + 1);
    endTag();
    return;
  }
  std::fputc('>', file);
  for (const QvTiXmlNode* node = m_firstChild; node; node = node->NextSibling()) {
    if (m_condense) {
      std::fputc('\n', file);
      const QvTiXmlText* text = node->ToText();
      if (text && !text->CDATA()) Indent(file, depth + 1);
    }
    node->Print(file, depth + 1);
  }
  if (m_condense) {
    std::fputc('\n', file);
    Indent(file, depth);
  }
  endTag();
}

void QvTiXmlAttribute::Print(FILE* file, int32_t /*depth*/) const {
  if (m_name.empty()) return;
  if (!m_prefix.empty()) {
    PutString(file, m_prefix);
    std::fputc(':', file);
  }
  PutEscaped(file, m_name, m_condense);
  // Escaping turns every double quote into &quot;, so double quotes always
  // delimit the value.
  std::fputs("=\"", file);
  PutEscaped(file, m_value, m_condense);
  std::fputc('"', file);
}

void QvTiXmlNamespace::Print(FILE* file, int32_t /*depth*/) const {
  if (!(m_keyword == "xmlns")) return;
  std::fputs("xmlns", file);
  if (!m_prefix.empty()) {
    std::fputc(':', file);
    PutString(file, m_prefix);
  }
  std::fputs("=\"", file);
  PutEscaped(file, m_uri, m_condense);
  std::fputc('"', file);
}

void QvTiXmlText::Print(FILE* file, int32_t depth) const {
  if (!m_cdata) {
    PutEscaped(file, m_value, m_condense);
    return;
  }
  if (m_condense) {
    std::fputc('\n', file);
    Indent(file, depth);
    std::fputs("<![CDATA[", file);
    PutString(file, m_value);
    std::fputs("]]>\n", file);
    Indent(file, depth - 1);
  } else {
    std::fputs("<![CDATA[", file);
    PutString(file, m_value);
    std::fputs("]]>\n", file);
  }
}

void QvTiXmlComment::Print(FILE* file, int32_t depth) const {
  if (m_value.empty()) return;
  if (m_condense) Indent(file, depth);
  std::fputs("<!--", file);
  PutString(file, m_value);
  std::fputs("-->", file);
}

void QvTiXmlDeclaration::Print(FILE* file, int32_t /*depth*/) const {
  std::fputs("<?xml ", file);
  auto field = [&](const char* key, const QvTiXmlString& value) {
    if (value.empty()) return;
    std::fputs(key, file);
    std::fputc('"', file);
    PutString(file, value);
    std::fputs("\" ", file);
  };
  field("version=", m_version);
  field("encoding=", m_encoding);
  field("standalone=", m_standalone);
  std::fputs("?>", file);
}

void QvTiXmlUnknown::Print(FILE* file, int32_t depth) const {
  if (m_value.empty()) return;
  Indent(file, depth);
  std::fputc('<', file);
  PutString(file, m_value);
  std::fputc('>', file);
}

// --- Copies ---

void QvTiXmlNode::CopyTo(QvTiXmlNode* target) const {
  target->m_value = m_value;
  target->m_condense = m_condense;
  target->m_userData = m_userData;
  target->m_location = m_location;
}

QvTiXmlNode* QvTiXmlElement::Clone() const {
  auto* copy = new QvTiXmlElement(nullptr, m_document);
  CopyTo(copy);
  copy->m_prefix = m_prefix;
  copy->m_prefixValid = m_prefixValid;
  for (const QvTiXmlNamespace* d = FirstNamespace(); d; d = d->Next()) {
    QvTiXmlNamespace* made = d->IsDefault() ? copy->Namespaces()->FindOrCreateDefault()
                                            : copy->Namespaces()->FindOrCreatePrefixed(d->Prefix());
    if (made && !d->URIStr().empty()) made->SetURI(d->URI());
  }
  for (const QvTiXmlAttribute* a = FirstAttribute(); a; a = a->Next()) {
    // The prefix travels with the copy: opf:role and role are different
    // attributes.
    QvTiXmlAttribute* made = copy->Attributes()->FindOrCreate(a->Name(), a->PrefixStr().text());
    if (made) made->SetValue(a->ValueStr().text());
  }
  for (const QvTiXmlNode* node = m_firstChild; node; node = node->NextSibling())
    copy->LinkEndChild(node->Clone());
  return copy;
}

QvTiXmlNode* QvTiXmlText::Clone() const {
  auto* copy = new QvTiXmlText(nullptr, m_document);
  CopyTo(copy);
  copy->m_cdata = m_cdata;
  return copy;
}

QvTiXmlNode* QvTiXmlComment::Clone() const {
  auto* copy = new QvTiXmlComment(m_document);
  CopyTo(copy);
  return copy;
}

QvTiXmlNode* QvTiXmlDeclaration::Clone() const {
  auto* copy = new QvTiXmlDeclaration(m_document);
  CopyTo(copy);
  copy->m_version = m_version;
  copy->m_encoding = m_encoding;
  copy->m_standalone = m_standalone;
  return copy;
}

QvTiXmlNode* QvTiXmlUnknown::Clone() const {
  auto* copy = new QvTiXmlUnknown(m_document);
  CopyTo(copy);
  return copy;
}

QvTiXmlNode* QvTiXmlDocument::Clone() const {
  auto* copy = new QvTiXmlDocument();
  CopyTo(copy);
  copy->m_error = m_error;
  copy->m_errorId = m_errorId;
  copy->m_errorDesc = m_errorDesc;
  copy->m_errorLocation = m_errorLocation;
  copy->m_tabSize = m_tabSize;
  copy->m_byteOrderMark = m_byteOrderMark;
  for (const QvTiXmlNode* node = FirstChild(); node; node = node->NextSibling()) {
    QvTiXmlNode* child = node->Clone();
    child->RepointDocument(copy);
    copy->LinkEndChild(child);
  }
  return copy;
}

void QvTiXmlNode::RepointDocument(QvTiXmlDocument* document) {
  m_document = document;
  for (QvTiXmlNode* child = m_firstChild; child; child = child->m_next)
    child->RepointDocument(document);
}

// --- Visitors ---

bool QvTiXmlDocument::Accept(QvTiXmlVisitor* visitor) const {
  if (visitor->VisitEnter(*this)) {
    for (const QvTiXmlNode* node = FirstChild(); node; node = node->NextSibling())
      if (!node->Accept(visitor)) break;
  }
  return visitor->VisitExit(*this);
}

bool QvTiXmlElement::Accept(QvTiXmlVisitor* visitor) const {
  if (visitor->VisitEnter(*this, FirstNamespace(), FirstAttribute())) {
    for (const QvTiXmlNode* node = FirstChild(); node; node = node->NextSibling())
      if (!node->Accept(visitor)) break;
  }
  return visitor->VisitExit(*this);
}

bool QvTiXmlText::Accept(QvTiXmlVisitor* visitor) const { return visitor->Visit(*this); }
bool QvTiXmlComment::Accept(QvTiXmlVisitor* visitor) const { return visitor->Visit(*this); }
bool QvTiXmlDeclaration::Accept(QvTiXmlVisitor* visitor) const { return visitor->Visit(*this); }
bool QvTiXmlUnknown::Accept(QvTiXmlVisitor* visitor) const { return visitor->Visit(*this); }

}  // namespace QvTiXml
