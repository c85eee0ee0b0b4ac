#pragma once
// Turns one chapter file (or a byte range of it) into its structure
// document: the file is fed in chunks to the SAX parser, which builds the
// document the driver owns.
#include <cstdint>
#include <functional>
#include <memory>

#include "Engine/Epub/Css/Header/QVECSSStyleSheetCache.h"
#include "Engine/Epub/Html/Header/QVEHTMLParseOptions.h"
#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

class QVEHTMLSaxParser;

class QVEHTMLParseDriver {
 public:
  // Bytes read and fed per chunk; the buffer has one byte more for a NUL.
  static constexpr uint32_t kChunkBytes = 1048575;

  using OpenResourceFunction = std::function<int32_t(const UnicodeString& path, IQvStream** out)>;
  using ResolveHrefFunction =
      std::function<int32_t(const UnicodeString& base, const UnicodeString& href, UnicodeString* out)>;
  using HasResourceFunction = QVEHTMLHasResourceFunction;
  using ImageSizeFunction = QVEHTMLImageSizeFunction;

  // Takes the stream over; it must be ready and closed when Parse first runs.
  QVEHTMLParseDriver(IQvStream* stream, const UnicodeString& path, uint32_t rangeStart,
                     uint32_t rangeEnd);
  ~QVEHTMLParseDriver();
  QVEHTMLParseDriver(const QVEHTMLParseDriver&) = delete;
  QVEHTMLParseDriver& operator=(const QVEHTMLParseDriver&) = delete;

  // 0 on success or when parsed already; 1 when preparation fails, the
  // input is empty or a read fails (the document is finished with what was
  // read); 8 when the chunk buffer cannot be had.
  int32_t Parse(const QVEHTMLParseOptions& parseOptions);
  // Drops document, parser and stream, the path, callbacks and font engine.
  void Reset();

  std::unique_ptr<IQvStream> stream;
  QVEHTMLParseOptions options;
  UnicodeString path;
  IQVFontEngineLite* fontEngine = nullptr;  // borrowed
  OpenResourceFunction openResource;
  ResolveHrefFunction resolveHref;
  HasResourceFunction hasResource;
  ImageSizeFunction getImageSize;
  std::unique_ptr<QVEHTMLStructureDoc> structureDoc;
  std::unique_ptr<QVEHTMLSaxParser> saxParser;
  uint8_t parsed = 0;
  uint8_t streamReady = 0;
  uint32_t rangeStart = 0;
  uint32_t rangeEnd = 0;
  QVECSSStyleSheetCache* styleSheetCache = nullptr;  // borrowed
  uint8_t productBook = 0;
  int32_t formatVersion = 0;

 private:
  bool Prepare(const QVEHTMLParseOptions& parseOptions);
  bool SetUpParser();
  // Fills buffer from the stream at offset until full, the input ends or a
  // read fails; the count read.
  int64_t ReadChunk(char* buffer, uint32_t offset, bool* failed);
  // Whether a byte follows offset (the chunk just read was not the last).
  bool HasMoreAt(uint32_t offset, bool* failed);
  // A read that gave nothing failed unless the stream is at its end.
  bool AtEnd();
  void CloseStream();
};
