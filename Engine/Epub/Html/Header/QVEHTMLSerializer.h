#pragma once
// Writes the part of a chapter between two positions back out as a small
// self-contained HTML text: paragraphs, lists, preformatted blocks, bold,
// italic, superscript and subscript runs, line breaks, escaped text, and
// inline images embedded as Base64 "data:" URIs.
#include <cstdint>
#include <functional>
#include <string>

#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Kernel/Text/Header/QvFlowPosition.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

class IQvStream;
class HTMLContentPieceIterator;

class QVEHTMLSerializer {
 public:
  // Opens a resource of the book: 0 and a new stream the caller owns.
  typedef std::function<long(const UnicodeString& path, IQvStream** out)> OpenResource;

  // Past this a bitmap is not rendered: the decoders refuse larger output.
  static const uint64_t kMaxRenderBytes;

  QVEHTMLSerializer(const QVEHTMLStructureDoc* document, OpenResource openResource);
  ~QVEHTMLSerializer();
  QVEHTMLSerializer(const QVEHTMLSerializer&) = delete;
  QVEHTMLSerializer& operator=(const QVEHTMLSerializer&) = delete;

  // 0; 4 no document; 6 null output; 5 when the range, clamped to the
  // document, is empty or spans two chapters (the output is left as it was).
  int32_t Serialize(const QV_FLOWPOSITION& start, const QV_FLOWPOSITION& end,
                    UnicodeString* output);

  // The image re-encoded (type 2 PNG, else JPEG) at target size tw x th
  // from the source box; null on failure. The stream must be open for
  // reading.
  static IQvStream* RenderImage(IQvStream* stream, const QV_BOX& source, double tw, double th,
                                int32_t type);
  // A smaller stream for the image at factor f, or null to keep the given
  // one (which may be left closed).
  static IQvStream* ShrinkImage(IQvStream* stream, int32_t type, uint32_t width, uint32_t height,
                                double factor);
  // The scale that keeps 32 pixels per em of the shown size; 1 when the
  // piece gives no usable size.
  static double ShrinkFactor(const HTMLPieceStyle& style);

 private:
  struct Clip {
    QV_FLOWPOSITION from;
    QV_FLOWPOSITION to;
    bool Empty() const { return !(from < to); }
  };
  Clip Clipped(const QVEHTMLStructureNode* a, const QVEHTMLStructureNode* b) const;
  void WriteNodes(const QVEHTMLStructureNode* first, const QVEHTMLStructureNode* last, int depth);
  void WriteListStart(const QVEHTMLStructureNode* node, const char** name);
  void WritePre(const QVEHTMLStructureNode* m, const QVEHTMLStructureNode* u, int depth);
  void WriteListItem(const QVEHTMLStructureNode* m, const QVEHTMLStructureNode* u, int depth);
  void WriteLeafBlock(const QVEHTMLStructureNode* m, const QVEHTMLStructureNode* u);
  void WriteBetweenNodes(const QVEHTMLStructureNode* m, const QVEHTMLStructureNode* t);
  void WriteRange(const QV_FLOWPOSITION& from, const QV_FLOWPOSITION& to);
  void WriteTextRun(const HTMLContentPiece& piece, const wchar_t* text, size_t count);
  void EscapeText(const wchar_t* text, size_t count);
  void WriteBreak(const HTMLContentPiece& piece);
  void WriteRubyBase(const HTMLContentPieceIterator& at, const QV_FLOWPOSITION& from,
                     const QV_FLOWPOSITION& to);
  void WriteImage(const HTMLContentPiece& piece, const QV_FLOWPOSITION& position);
  void WriteImgTag(const HTMLContentPiece& piece, const QVEHTMLImageItem& item,
                   const char* mimeType, const std::string& base64);
  void StartTag(const char* name);
  void EndTag(const char* name);
  void Append(const char* ascii);

  const QVEHTMLStructureDoc* document;
  OpenResource openResource;
  QV_FLOWPOSITION rangeStart;
  QV_FLOWPOSITION rangeEnd;
  std::wstring out;
};
