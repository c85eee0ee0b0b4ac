// Push parsers over libxml2: bytes fed in chunks become element start, end
// and character events delivered to the caller's callbacks. Call order:
// construct, Begin, set the handlers and user data, Feed (the last chunk
// with the flag set), destroy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct _xmlSAXHandler;
struct _xmlParserCtxt;

// libxml2's first-generation SAX signatures; names and text are UTF-8.
// attributes: alternating names and values, NULL-terminated, or null.
using SaxStartElementHandler = void (*)(void* userData, const unsigned char* name,
                                        const unsigned char** attributes);
using SaxEndElementHandler = void (*)(void* userData, const unsigned char* name);
using SaxCharactersHandler = void (*)(void* userData, const unsigned char* text, int length);

enum SaxParserResult : int32_t {
  SAX_OK = 0,
  SAX_UNSUPPORTED_ENCODING = 5,
  SAX_NO_MEMORY = 8,
  SAX_XML_BEGUN_TWICE = 6501,
  SAX_XML_NOT_BEGUN = 6502,
  SAX_HTML_BEGUN_TWICE = 6701,
  SAX_HTML_NOT_BEGUN = 6702,
};

// The XML push parser; accepts UTF-8 (KernelEncoding 7) only. Events stop
// after a fatal error.
class XMLSaxParser {
 public:
  XMLSaxParser() = default;
  XMLSaxParser(const XMLSaxParser&) = delete;
  XMLSaxParser& operator=(const XMLSaxParser&) = delete;
  virtual ~XMLSaxParser();

  int32_t Begin(int32_t encoding);
  // 0 once the chunk was handed to the parser (its own result is not passed
  // on); 6502 before Begin.
  int32_t Feed(const char* bytes, int32_t length, bool last);
  // These do nothing before Begin: the parser copies the handler table
  // when it is made.
  void SetStartElementHandler(SaxStartElementHandler handler);
  void SetEndElementHandler(SaxEndElementHandler handler);
  void SetCharactersHandler(SaxCharactersHandler handler);
  void SetUserData(void* userData);

 private:
  _xmlSAXHandler* m_handler = nullptr;
  void* m_userData = nullptr;
  _xmlParserCtxt* m_context = nullptr;
};

// The HTML push parser: recovers from malformed markup and tells, from
// inside a callback, at which byte offset of the whole input the element
// being reported starts and ends.
class HTMLSaxParser {
 public:
  HTMLSaxParser() = default;
  HTMLSaxParser(const HTMLSaxParser&) = delete;
  HTMLSaxParser& operator=(const HTMLSaxParser&) = delete;
  ~HTMLSaxParser();

  // KernelEncoding 8 reads ISO-8859-1, every other code UTF-8.
  int32_t Begin(int32_t encoding);
  int32_t Feed(const char* bytes, int32_t length, bool last);
  void SetStartElementHandler(SaxStartElementHandler handler);
  void SetEndElementHandler(SaxEndElementHandler handler);
  void SetCharactersHandler(SaxCharactersHandler handler);
  void SetUserData(void* userData);

  // -1 when it cannot be told.
  int64_t GetElementStartOffset(int32_t flag) const;
  int64_t GetElementEndOffset(int32_t flag) const;

 private:
  _xmlSAXHandler* m_handler = nullptr;
  void* m_userData = nullptr;
  _xmlParserCtxt* m_context = nullptr;
  // Hands bytes to the parser in pieces; see kMaxPrologPieces.
  void Push(const char* bytes, size_t length, bool last);

  // An unfinished tag at the end of a chunk, kept for the next one.
  std::vector<char> m_held;
  // Pieces pushed one tag at a time before the first element opened.
  int m_prologPieces = 0;

  // Input bytes the parser has consumed, as xmlByteConsumed() tells.
  int64_t Consumed() const;
  // The characters held past the parser's position in ISO-8859-1 input,
  // counted once and carried forward while its buffer stays as it was.
  struct HeldCount {
    const void* input = nullptr;
    const unsigned char* base = nullptr;
    const unsigned char* cur = nullptr;
    const unsigned char* end = nullptr;
    unsigned long consumed = 0;
    unsigned long rawConsumed = 0;
    int64_t characters = -1;
  };
  mutable HeldCount m_held8859;
};

// Reference-counted start and clean-up of libxml2 for the process.
bool InitXmlLibrary();
// False when called more often than InitXmlLibrary.
bool CleanupXmlLibrary();
