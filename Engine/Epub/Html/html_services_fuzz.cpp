// Parses the input as a chapter, then runs the services over the document:
// offset conversion of sampled indexes of every run against the input's
// own bytes, search with snippets for a word of the input, relocation of a
// stretch of its text, and serialisation with a parse of the result.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Css/Header/QVECSSColors.h"
#include "Engine/Epub/Css/Header/QVECSSKeywords.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"
#include "Engine/Epub/Html/Header/QVEHTMLEntities.h"
#include "Engine/Epub/Html/Header/QVEHTMLOffsetConverter.h"
#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Epub/Html/Header/QVEHTMLSerializer.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

namespace {

// Larger inputs are cut: the services' cost grows with the chapter.
constexpr size_t kMaxInput = 64 * 1024;
// Indexes converted per run, at most.
constexpr uint32_t kSamplesPerRun = 8;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "html services fuzz: %s\n", what);
  std::abort();
}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  InitXmlLibrary();
  QVECSSColors::BuildTable();
  QVEHTMLEntities::BuildTable();
  QVEHTMLTags::BuildTable();
  QVEHTMLAttributes::BuildTable();
  QVEHTMLInputTypes::BuildTable();
  QVEHTMLTags::BuildBlockClassTable();
  QVEHTMLTags::BuildObjectClassTable();
  QVECSSPropertyNames::BuildTable();
  QVECSSAtRules::BuildTable();
  QVECSSMediaFeatures::BuildTable();
  QVECSSKeywords::BuildTables();
}

bool Parse(const std::string& bytes, QVEHTMLStructureDoc* doc) {
  QVEHTMLSaxParser parser;
  if (parser.Begin(doc, QVEHTMLParseOptions(), UnicodeString(L"fuzz.xhtml")) != 0) return false;
  return parser.Feed(bytes.data(), static_cast<int32_t>(bytes.size()), true) == 0;
}

QV_FLOWPOSITION Pos(int32_t p, int32_t a) {
  QV_FLOWPOSITION pos;
  pos.chapter = 0;
  pos.paragraph = p;
  pos.atom = a;
  return pos;
}

void ConvertRuns(const std::string& bytes, const QVEHTMLStructureDoc& doc) {
  std::unique_ptr<IQvStream> stream(CreateMemoryStream(
      bytes.data(), static_cast<int64_t>(bytes.size()), static_cast<int64_t>(bytes.size())));
  if (!stream) return;
  for (const QVEHTMLParagraph& para : doc.GetParagraphs()) {
    for (const HTMLContentPiece& p : para) {
      if (p.kind != QVE_PIECE_TEXT || !p.text) continue;
      const uint32_t length = static_cast<uint32_t>(std::wcslen(p.text));
      const int64_t start = static_cast<int64_t>(p.sourceOffset);
      const int64_t span = static_cast<int64_t>(p.sourceLength);
      QVEHTMLOffsetConverter converter(stream.get(), 7, start, span, p.text,
                                       p.subKind == 7 ? 1 : 0);
      const uint32_t step = std::max<uint32_t>(1, length / kSamplesPerRun);
      for (uint32_t i = 0; i <= length; i += step) {
        int64_t offset = -1;
        if (converter.CharIndexToByteOffset(i, &offset) != 0) continue;
        Check(offset >= start && offset <= start + span, "offset outside the run's span");
        int32_t back = -1;
        if (converter.ByteOffsetToCharIndex(offset, &back) == 0)
          Check(back >= 0 && static_cast<uint32_t>(back) <= length, "index outside the text");
      }
      int32_t index = -1;
      converter.ByteOffsetToCharIndex(start + span / 2, &index);
    }
  }
}

void Search(const QVEHTMLStructureDoc& doc) {
  if (doc.GetParagraphCount() == 0) return;
  const UnicodeString all = doc.GetText(doc.GetChapterIndex(), doc.GetEndPosition());
  const size_t n = all.GetLength();
  if (n == 0) return;
  const std::wstring text(all.GetBuffer(), n);
  const std::wstring pattern = text.substr(n / 3, std::min<size_t>(4, n - n / 3));
  QV_FLOWPOSITION* results = nullptr;
  int count = 0;
  if (doc.FindText(Pos(0, 0), pattern.c_str(), -1, &results, &count) == 0 && results) {
    wchar_t buffer[2 * 1 + 24 + 1];
    for (int i = 0; i < count && i < 16; ++i) {
      const QV_FLOWPOSITION& s = results[2 * i];
      const QV_FLOWPOSITION& e = results[2 * i + 1];
      Check(s < e, "match ends before it starts");
      int ms = -1, me = -1;
      if (doc.GetMatchSnippet(s, pattern.c_str(), L"\x2026", 24, buffer, sizeof(buffer) / sizeof(buffer[0]), &ms, &me) == 0) {
        Check(ms >= 0 && ms <= me && me <= 26, "snippet match outside the snippet");
        Check(std::wcslen(buffer) <= 26, "snippet longer than its buffer rule");
      }
    }
  }
  std::free(results);
  QV_FLOWPOSITION s, e;
  int flag = 1, found = 0;
  const std::wstring excerpt = text.substr(n / 4, 60);
  doc.RelocateText(excerpt.c_str(), Pos(0, 0), &s, &e, &flag, &found);
  Check(flag == 0, "relocation flag left set");
  if (found) Check(!(e < s), "relocated range reversed");
}

void SerializeAndReparse(const QVEHTMLStructureDoc& doc) {
  QVEHTMLSerializer serializer(&doc, nullptr);
  UnicodeString html;
  QV_FLOWPOSITION end = doc.GetEndPosition();
  if (serializer.Serialize(doc.GetChapterIndex(), end, &html) != 0) return;
  Check(html.GetLength() >= 13, "serialized document without its body");
  const char* utf8 = html.GetUtf8();
  QVEHTMLStructureDoc again(0);
  Check(Parse(std::string(utf8), &again), "serialized document does not parse");
  // A range inside: from a third of the way to two thirds.
  if (end.paragraph > 1) {
    serializer.Serialize(Pos(end.paragraph / 3, 1), Pos(2 * end.paragraph / 3, 0), &html);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  const std::string bytes(reinterpret_cast<const char*>(data), std::min(size, kMaxInput));
  QVEHTMLStructureDoc doc(0);
  if (!Parse(bytes, &doc)) return 0;
  ConvertRuns(bytes, doc);
  Search(doc);
  SerializeAndReparse(doc);
  return 0;
}
