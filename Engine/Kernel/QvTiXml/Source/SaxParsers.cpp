#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"

#include <libxml/HTMLparser.h>
#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <strings.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "Engine/Kernel/Text/Header/KernelEncoding.h"

namespace {

// XML_PARSE_NOWARNING | XML_PARSE_NONET: never reach out to the network.
constexpr int kXmlOptions = XML_PARSE_NOWARNING | XML_PARSE_NONET;
// The same for HTML, plus recovery from malformed markup.
constexpr int kHtmlOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
static_assert(kXmlOptions == 2112 && kHtmlOptions == 2113);

// libxml2 2.9's HTML push parser turns the rest of a document into raw text
// when a "</style>" or "</script>" end tag is split between two chunks, so an
// unfinished tag at the end of a chunk waits for the next one. A tag longer
// than this is passed on anyway, so a stray '<' cannot hold the whole input.
constexpr size_t kMaxHeldBytes = 64 * 1024;

// libxml2 2.9's HTML push parser takes an end tag that leaves no element
// open (one that closes nothing before the first element, or "</html>") for
// the end of the document and drops all content after it. So such a tag
// ends a piece of its own, and when content follows, the parser is put back
// into content, as its pull parser does. Until an element is open every tag
// ends a piece; the prologue is short, and this many pieces bound the extra
// calls on input that never opens an element.
constexpr int kMaxPrologPieces = 64;

// Past the next "</html ...>" in the bytes, or 0.
size_t PastHtmlEndTag(const char* bytes, size_t length) {
  const char* at = static_cast<const char*>(std::memchr(bytes, '<', length));
  while (at != nullptr) {
    const size_t left = length - static_cast<size_t>(at - bytes);
    if (left < 7) return 0;
    if (at[1] == '/' && strncasecmp(at + 2, "html", 4) == 0 &&
        (at[6] == '>' || at[6] == ' ' || at[6] == '\t' || at[6] == '\n' || at[6] == '\r')) {
      const void* gt = std::memchr(at + 6, '>', left - 6);
      return gt ? static_cast<const char*>(gt) - bytes + 1 : 0;
    }
    at = static_cast<const char*>(std::memchr(at + 1, '<', left - 1));
  }
  return 0;
}

// True when the bytes hold more than white space, comments and processing
// instructions before their first other markup or text.
bool StartsContent(const char* bytes, size_t length) {
  size_t i = 0;
  while (i < length && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' ||
                        bytes[i] == '\r'))
    ++i;
  if (i == length) return false;
  return !(bytes[i] == '<' && i + 1 < length && (bytes[i + 1] == '!' || bytes[i + 1] == '?'));
}

std::atomic<int32_t> g_libraryUsers{0};

// libxml2 takes chunk lengths as int; the held bytes plus a new chunk may
// exceed that, so they go in pieces.
void PushHtml(htmlParserCtxtPtr context, const char* bytes, size_t length, bool last) {
  constexpr size_t kMaxPiece = 1u << 30;
  do {
    size_t piece = length < kMaxPiece ? length : kMaxPiece;
    length -= piece;
    htmlParseChunk(context, bytes, static_cast<int>(piece), last && length == 0 ? 1 : 0);
    bytes += piece;
  } while (length > 0);
}

_xmlSAXHandler* NewHandlerTable() {
  // Zero-filled: libxml2 then runs its first-generation SAX interface.
  return static_cast<_xmlSAXHandler*>(std::calloc(1, sizeof(xmlSAXHandler)));
}

// The parser reads its own copy of the handler table, so a callback set after
// Begin goes into both.
template <class Handler>
void SetHandler(_xmlSAXHandler* table, _xmlParserCtxt* context, Handler _xmlSAXHandler::*slot,
                std::type_identity_t<Handler> handler) {
  if (!table || !context) return;
  table->*slot = handler;
  context->sax->*slot = handler;
}

void SetContextUserData(_xmlParserCtxt* context, void** stored, void* userData) {
  if (!context) return;
  *stored = userData;
  context->userData = userData;
}

}  // namespace

bool InitXmlLibrary() {
  if (g_libraryUsers.fetch_add(1) == 0) xmlInitParser();
  return true;
}

bool CleanupXmlLibrary() {
  int32_t before = g_libraryUsers.fetch_sub(1);
  if (before == 1) xmlCleanupParser();
  return before - 1 >= 0;
}

// --- XML ---

XMLSaxParser::~XMLSaxParser() {
  std::free(m_handler);
  if (m_context) {
    if (m_context->myDoc) xmlFreeDoc(m_context->myDoc);
    xmlFreeParserCtxt(m_context);
  }
}

int32_t XMLSaxParser::Begin(int32_t encoding) {
  if (encoding != KE_UTF8) return SAX_UNSUPPORTED_ENCODING;
  bool begunBefore = m_handler != nullptr;
  if (!m_handler) {
    m_handler = NewHandlerTable();
    if (!m_handler) return SAX_NO_MEMORY;
  }
  if (m_context) return begunBefore ? SAX_XML_BEGUN_TWICE : SAX_OK;
  m_context = xmlCreatePushParserCtxt(m_handler, m_userData, nullptr, 0, nullptr);
  if (!m_context) return SAX_NO_MEMORY;
  xmlCtxtUseOptions(m_context, kXmlOptions);
  return SAX_OK;
}

int32_t XMLSaxParser::Feed(const char* bytes, int32_t length, bool last) {
  if (!m_handler || !m_context) return SAX_XML_NOT_BEGUN;
  if (!bytes || length < 0) length = 0;
  xmlParseChunk(m_context, bytes, length, last ? 1 : 0);
  return SAX_OK;
}

void XMLSaxParser::SetStartElementHandler(SaxStartElementHandler handler) {
  SetHandler(m_handler, m_context, &_xmlSAXHandler::startElement, handler);
}

void XMLSaxParser::SetEndElementHandler(SaxEndElementHandler handler) {
  SetHandler(m_handler, m_context, &_xmlSAXHandler::endElement, handler);
}

void XMLSaxParser::SetCharactersHandler(SaxCharactersHandler handler) {
  SetHandler(m_handler, m_context, &_xmlSAXHandler::characters, handler);
}

void XMLSaxParser::SetUserData(void* userData) {
  SetContextUserData(m_context, &m_userData, userData);
}

// --- HTML ---

HTMLSaxParser::~HTMLSaxParser() {
  std::free(m_handler);
  if (m_context) {
    if (m_context->myDoc) xmlFreeDoc(m_context->myDoc);
    htmlFreeParserCtxt(m_context);
  }
}

int32_t HTMLSaxParser::Begin(int32_t encoding) {
  bool begunBefore = m_handler != nullptr;
  if (!m_handler) {
    m_handler = NewHandlerTable();
    if (!m_handler) return SAX_NO_MEMORY;
  }
  if (m_context) return begunBefore ? SAX_HTML_BEGUN_TWICE : SAX_OK;
  xmlCharEncoding charset =
      encoding == KE_LATIN1 ? XML_CHAR_ENCODING_8859_1 : XML_CHAR_ENCODING_UTF8;
  m_context = htmlCreatePushParserCtxt(m_handler, m_userData, nullptr, 0, nullptr, charset);
  if (!m_context) return SAX_NO_MEMORY;
  htmlCtxtUseOptions(m_context, kHtmlOptions);
  return SAX_OK;
}

void HTMLSaxParser::Push(const char* bytes, size_t length, bool last) {
  while (length > 0) {
    if (m_context->nameNr == 0 && m_context->instate == XML_PARSER_EPILOG &&
        StartsContent(bytes, length))
      m_context->instate = XML_PARSER_CONTENT;
    size_t piece = length;
    const bool prolog = m_prologPieces < kMaxPrologPieces;
    if (prolog) {
      const void* gt = std::memchr(bytes, '>', length);
      if (gt) piece = static_cast<const char*>(gt) - bytes + 1;
    } else if (size_t past = PastHtmlEndTag(bytes, length)) {
      piece = past;
    }
    const bool end = last && piece == length;
    PushHtml(m_context, bytes, piece, end);
    bytes += piece;
    length -= piece;
    if (end) return;
    if (prolog) m_prologPieces = m_context->nameNr > 0 ? kMaxPrologPieces : m_prologPieces + 1;
  }
  if (last) PushHtml(m_context, bytes, 0, true);
}

int32_t HTMLSaxParser::Feed(const char* bytes, int32_t length, bool last) {
  if (!m_handler || !m_context) return SAX_HTML_NOT_BEGUN;
  if (!bytes || length < 0) length = 0;
  m_held.insert(m_held.end(), bytes, bytes + length);
  if (last) {
    Push(m_held.data(), m_held.size(), true);
    m_held.clear();
    return SAX_OK;
  }
  // Everything up to the last '<' that no '>' follows goes to the parser.
  size_t cut = m_held.size();
  for (size_t i = m_held.size(); i > 0; --i) {
    char c = m_held[i - 1];
    if (c == '>') break;
    if (c == '<') {
      cut = i - 1;
      break;
    }
  }
  if (m_held.size() - cut > kMaxHeldBytes) cut = m_held.size();
  if (cut > 0) {
    Push(m_held.data(), cut, false);
    m_held.erase(m_held.begin(), m_held.begin() + static_cast<std::ptrdiff_t>(cut));
  }
  return SAX_OK;
}

void HTMLSaxParser::SetStartElementHandler(SaxStartElementHandler handler) {
  SetHandler(m_handler, m_context, &_xmlSAXHandler::startElement, handler);
}

void HTMLSaxParser::SetEndElementHandler(SaxEndElementHandler handler) {
  SetHandler(m_handler, m_context, &_xmlSAXHandler::endElement, handler);
}

void HTMLSaxParser::SetCharactersHandler(SaxCharactersHandler handler) {
  SetHandler(m_handler, m_context, &_xmlSAXHandler::characters, handler);
}

void HTMLSaxParser::SetUserData(void* userData) {
  SetContextUserData(m_context, &m_userData, userData);
}

namespace {

// Characters of [from, to) when every one is below U+0100, as UTF-8 holds
// ISO-8859-1 text; -1 for anything else.
int64_t Latin1Characters(const unsigned char* from, const unsigned char* to) {
  int64_t n = 0;
  while (from < to) {
    if (*from < 0x80) {
      ++from;
    } else if ((*from == 0xC2 || *from == 0xC3) && to - from >= 2 && (from[1] & 0xC0) == 0x80) {
      from += 2;
    } else {
      return -1;
    }
    ++n;
  }
  return n;
}

}  // namespace

// xmlByteConsumed() encodes everything the parser holds past its position
// again on every call, so asking it at each element took time quadratic in
// the chapter. ISO-8859-1 input is one byte a character: the held characters
// are counted instead, and the count carried forward while the parser's
// buffer is the same (it only moves forward in it). Anything else asks
// libxml2.
int64_t HTMLSaxParser::Consumed() const {
  const xmlParserInput* in = m_context->input;
  const xmlParserInputBuffer* buf = in->buf;
  // libxml2's own ISO-8859-1 converter (one made over iconv has no output
  // function of its own).
  if (buf == nullptr || buf->encoder == nullptr || buf->encoder->output == nullptr ||
      buf->encoder->name == nullptr || std::strcmp(buf->encoder->name, "ISO-8859-1") != 0 ||
      in->cur == nullptr || in->end == nullptr || in->cur > in->end)
    return xmlByteConsumed(m_context);
  HeldCount& c = m_held8859;
  int64_t held = -1;
  if (c.characters >= 0 && c.input == in && c.base == in->base && c.end == in->end &&
      c.consumed == in->consumed && c.rawConsumed == buf->rawconsumed && c.cur <= in->cur) {
    const int64_t passed = Latin1Characters(c.cur, in->cur);
    if (passed >= 0 && passed <= c.characters) held = c.characters - passed;
  }
  if (held < 0) held = Latin1Characters(in->cur, in->end);
  if (held < 0) {
    c.characters = -1;
    return xmlByteConsumed(m_context);
  }
  c = HeldCount{in, in->base, in->cur, in->end, in->consumed, buf->rawconsumed, held};
  if (buf->rawconsumed < static_cast<unsigned long>(held)) return -1;
  return static_cast<int64_t>(buf->rawconsumed - static_cast<unsigned long>(held));
}

int64_t HTMLSaxParser::GetElementStartOffset(int32_t flag) const {
  if (!m_context || !m_context->input) return -1;
  const xmlParserInput* in = m_context->input;
  if (!in->base || !in->cur || *in->base == 0) return -1;
  int64_t consumed = Consumed();
  const xmlChar* base = in->base;
  const xmlChar* cur = in->cur;
  switch (m_context->instate) {
    case XML_PARSER_START_TAG:
    case XML_PARSER_END_TAG: {
      if (cur - base >= 2 && cur[-1] == '>' && cur[-2] == '/') return consumed;
      if (cur - base >= 2 && cur[-1] == '>') {
        cur -= 2;
        consumed -= 2;
      }
      // Back to the tag's '<'.
      while (cur > base && *cur != '<' && *cur != 0) {
        --cur;
        --consumed;
      }
      return consumed;
    }
    case XML_PARSER_CONTENT:
      return flag ? consumed : consumed - (cur - base);
    default:
      return consumed;
  }
}

int64_t HTMLSaxParser::GetElementEndOffset(int32_t flag) const {
  if (!m_context || !m_context->input) return -1;
  const xmlParserInput* in = m_context->input;
  if (!in->base || !in->cur || *in->base == 0) return -1;
  int64_t consumed = Consumed();
  const xmlChar* base = in->base;
  const xmlChar* cur = in->cur;
  switch (m_context->instate) {
    case XML_PARSER_CONTENT:
      if (flag == 0) return consumed - (cur - base);
      return flag == 1 ? consumed + 1 : consumed;
    case XML_PARSER_START_TAG:
      if (cur[0] == '/' && cur[1] == '>') return consumed + 2;
      return (cur > base && cur[-1] != '>') ? consumed + 1 : consumed;
    default:
      return consumed;
  }
}
