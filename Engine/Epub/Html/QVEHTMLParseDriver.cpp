#include "Engine/Epub/Html/Header/QVEHTMLParseDriver.h"

#include <memory>
#include <new>

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"

QVEHTMLParseDriver::QVEHTMLParseDriver(IQvStream* source, const UnicodeString& chapterPath,
                                       uint32_t start, uint32_t end)
    : stream(source), path(chapterPath), rangeStart(start), rangeEnd(end) {}

QVEHTMLParseDriver::~QVEHTMLParseDriver() { Reset(); }

void QVEHTMLParseDriver::Reset() {
  structureDoc.reset();
  saxParser.reset();
  stream.reset();
  path.Clear();
  openResource = nullptr;
  resolveHref = nullptr;
  hasResource = nullptr;
  getImageSize = nullptr;
  parsed = 0;
  streamReady = 0;
  fontEngine = nullptr;
  options = QVEHTMLParseOptions();
}

bool QVEHTMLParseDriver::SetUpParser() {
  if (!saxParser) saxParser.reset(new (std::nothrow) QVEHTMLSaxParser());
  if (!saxParser) return false;
  if (saxParser->Begin(structureDoc.get(), options, path) != 0) return false;
  if (openResource) saxParser->openResource = openResource;
  if (resolveHref) saxParser->resolveHref = resolveHref;
  if (hasResource) saxParser->hasResource = hasResource;
  if (getImageSize) saxParser->getImageSize = getImageSize;
  if (styleSheetCache) saxParser->styleSheetCache = styleSheetCache;
  if (fontEngine) saxParser->fontEngine = fontEngine;
  saxParser->InstallCacheCallbacks();
  return true;
}

bool QVEHTMLParseDriver::Prepare(const QVEHTMLParseOptions& parseOptions) {
  options = parseOptions;
  if (!stream) return false;
  if (!structureDoc) structureDoc.reset(new (std::nothrow) QVEHTMLStructureDoc(options.chapterIndex));
  if (!structureDoc) return false;
  structureDoc->productBook = productBook;
  structureDoc->formatVersion = formatVersion;
  if (!SetUpParser()) return false;
  if (streamReady) return true;
  // The mark step takes the stream: it deletes it when it answers null and
  // a window past the mark owns it.
  IQvStream* ready = QVEUtil::SkipStreamBom(stream.release());
  if (!ready) return false;
  stream.reset(ready);
  if (stream->GetState() == QV_STATE_READY) stream->Open(QV_STATE_READ);
  streamReady = 1;
  return true;
}

int64_t QVEHTMLParseDriver::ReadChunk(char* buffer, uint32_t offset, bool* failed) {
  if (stream->Seek(offset, 0) != QV_STREAM_OK) {
    *failed = true;
    return 0;
  }
  // Streams may deliver less than asked before their end.
  int64_t filled = 0;
  while (filled < kChunkBytes) {
    int64_t count = 0;
    const int32_t rc = stream->Read(buffer + filled, kChunkBytes - filled, &count);
    if (count < 0 || count > kChunkBytes - filled) count = 0;
    filled += count;
    if (rc != QV_STREAM_OK) {
      *failed = !AtEnd();
      break;
    }
    if (count == 0) break;
  }
  return filled;
}

bool QVEHTMLParseDriver::HasMoreAt(uint32_t offset, bool* failed) {
  char probe = 0;
  int64_t count = 0;
  if (stream->Seek(offset, 0) != QV_STREAM_OK) {
    *failed = true;
    return false;
  }
  if (stream->Read(&probe, 1, &count) != QV_STREAM_OK) {
    *failed = !AtEnd();
    return false;
  }
  return count > 0;
}

bool QVEHTMLParseDriver::AtEnd() {
  // Some streams answer a read at their end with a failure code.
  const int64_t size = stream->GetSize();
  return stream->IsEOF() || (size >= 0 && stream->Tell() >= size);
}

void QVEHTMLParseDriver::CloseStream() {
  if (stream) stream->Close();
  streamReady = 0;
}

int32_t QVEHTMLParseDriver::Parse(const QVEHTMLParseOptions& parseOptions) {
  if (parsed) return 0;
  if (!Prepare(parseOptions)) return 1;
  // Left unzeroed: only the bytes read are used, and a short chapter
  // touches only the pages it fills.
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kChunkBytes + 1]);
  if (!buffer) return 8;

  uint32_t offset = 0;
  for (bool first = true;; first = false) {
    bool failed = false;
    int64_t n = ReadChunk(buffer.get(), offset, &failed);
    if (n == 0 && first && !failed) return 1;
    // Offsets are 32-bit: a file does not go on past 4 GiB.
    if (static_cast<uint64_t>(offset) + static_cast<uint64_t>(n) > 0xFFFFFFFFu) {
      n = static_cast<int64_t>(0xFFFFFFFFu - offset);
      failed = true;
    }
    // A full chunk is the last when nothing follows it, so that the push
    // parser is told of the end with the bytes it still holds.
    bool last = failed || n < kChunkBytes;
    if (!last) last = !HasMoreAt(offset + static_cast<uint32_t>(n), &failed);
    buffer[static_cast<size_t>(n)] = 0;
    if (last) {
      parsed = 1;
      CloseStream();
    }

    const int64_t begin = offset;
    const int64_t chunkEnd = begin + n;
    const int64_t start = rangeStart;
    const int64_t end = rangeEnd;
    int32_t rc = 0;
    if (begin < start && chunkEnd < start) {
      saxParser->emitContent = 0;
      rc = saxParser->Feed(buffer.get(), static_cast<int32_t>(n), parsed != 0);
    } else {
      const int64_t from = begin < start ? start - begin : 0;
      int64_t length = chunkEnd > end ? end - (begin + from) : n - from;
      if (length < 0) length = 0;
      const bool finish = chunkEnd >= end || parsed;
      if (begin < start) {
        // Bytes before the range still build the head and the open elements.
        // With nothing to emit they carry the end, as an empty feed would
        // not reach the push parser.
        saxParser->emitContent = 0;
        const bool endsHere = finish && length == 0;
        const int32_t early = saxParser->Feed(buffer.get(), static_cast<int32_t>(from), endsHere);
        if (endsHere) rc = early;
      }
      if (!(begin < start && finish && length == 0)) {
        saxParser->emitContent = 1;
        rc = saxParser->Feed(buffer.get() + from, static_cast<int32_t>(length), finish);
      }
      if (finish && !parsed) {
        parsed = 1;
        CloseStream();
      }
    }
    if (rc != 0) return rc;
    if (failed) return 1;
    offset += static_cast<uint32_t>(n);
    if (parsed) return 0;
  }
}
