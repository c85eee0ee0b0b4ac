// Paragraphs of a real Japanese book laid horizontally and vertically with
// Noto Sans CJK: every character on exactly one line, lines stacked without
// overlap, glyphs inside their band.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Archive/Header/IQvArchive.h"
#include "Engine/Kernel/QvTiXml/Header/XMLDom.h"
#include "Engine/LayoutForge/Complex/Header/ComplexParaProcessor.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

namespace {

const wchar_t kFont[] = L"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const char kFontPath[] = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

std::wstring FromUtf8(const std::string& s) {
  std::wstring out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t v = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n && i + k < s.size(); ++k) v = (v << 6) | (s[i + k] & 0x3F);
    out.push_back(static_cast<wchar_t>(v));
    i += static_cast<size_t>(n);
  }
  return out;
}

void CollectText(const XMLDomNode& node, std::string* out) {
  auto child = std::make_unique<XMLDomNode>();
  if (node.GetFirstChild(child.get()) != 0) return;
  while (true) {
    if (child->GetNodeType() == XMLDOM_NODE_TEXT) {
      *out += child->GetName();
    } else if (child->GetNodeType() == XMLDOM_NODE_ELEMENT) {
      CollectText(*child, out);
    }
    auto next = std::make_unique<XMLDomNode>();
    if (child->GetNextSibling(next.get()) != 0) break;
    child = std::move(next);
  }
}

void CollectParagraphs(const XMLDomNode& node, std::vector<std::wstring>* out) {
  auto child = std::make_unique<XMLDomNode>();
  if (node.GetFirstChildElement(child.get()) != 0) return;
  while (true) {
    if (child->GetNodeType() != XMLDOM_NODE_ELEMENT) {
      // text between elements
    } else if (std::string(child->GetName()) == "p") {
      std::string text;
      CollectText(*child, &text);
      std::wstring w = FromUtf8(text);
      for (wchar_t& c : w) {
        if (c == L'\n' || c == L'\r' || c == L'\t') c = L' ';
      }
      if (!w.empty()) out->push_back(w);
    } else {
      CollectParagraphs(*child, out);
    }
    auto next = std::make_unique<XMLDomNode>();
    if (child->GetNextSibling(next.get()) != 0) break;
    child = std::move(next);
  }
}

std::vector<std::wstring> BookParagraphs(const std::string& path, size_t chapters) {
  std::vector<std::wstring> paragraphs;
  std::unique_ptr<IQvArchive> book(CreateArchiveFromPath(0, path.c_str()));
  if (!book) return paragraphs;
  size_t taken = 0;
  for (int32_t i = 0; i < book->GetEntryCount() && taken < chapters; ++i) {
    char* name = book->GetEntryName(i);
    const std::string entry = name ? name : "";
    std::free(name);
    if (entry.size() < 6 || entry.compare(entry.size() - 6, 6, ".xhtml") != 0) continue;
    uint8_t* bytes = book->ReadEntry(i);
    if (bytes == nullptr) continue;
    XMLDomDocument doc;
    if (doc.Parse(reinterpret_cast<const char*>(bytes), false) && doc.GetRootElement()) {
      CollectParagraphs(*doc.GetRootElement(), &paragraphs);
      ++taken;
    }
    std::free(bytes);
  }
  return paragraphs;
}

class ComplexParaCorpusTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(ComplexParaCorpusTest, JlreqParagraphs) {
  const std::string book = std::string(SORVEL_CORPUS) + "/epub/jlreq-in-japanese.epub";
  if (!std::filesystem::exists(book)) GTEST_SKIP() << "no corpus";
  if (!std::filesystem::exists(kFontPath)) GTEST_SKIP() << "no Noto Sans CJK";
  const std::vector<std::wstring> paragraphs = BookParagraphs(book, 12);
  ASSERT_GT(paragraphs.size(), 20u);

  LG_Initialize(SORVEL_RESOURCE_ROOT);
  ILigareFontEngine* engine = LG_CreateFontEngineLite(0, 96);
  ASSERT_NE(engine, nullptr);
  {
    CInnerFontEngineDecorator decorator(engine);
    decorator.Start();
    CComplexBlockLayoutEnumerator enumerator;
    CComplexParaProcessor para;
    para.SetFontEngine(&decorator);
    para.SetEnumerator(&enumerator);
    para.SetWritingMode(GetParam());
    para.typesetFlags = 0x4 | 0x8 | 0x10 | 0x40 | 0x1;
    const double width = 480;
    CRectBoundary box(0, 1e6, 0, width);
    para.boundary = &box;
    LG_FONTLIST fonts;
    fonts.count = 1;
    fonts.size = 16;
    fonts.entries[0].family = kFont;
    fonts.entries[0].hasCJK = 1;

    struct Placed {
      int32_t start, end, top, bottom;
    };
    std::vector<Placed> lines;
    size_t checkedCells = 0;
    para.lineObserver = [&](const CComplexParaProcessor& p) {
      const LG_LINEBREAK& l = p.GetCurrentLine();
      const int32_t top = l.y - l.raise;
      lines.push_back({p.GetCurrentLineStart(), p.GetCurrentLineStart() + l.end, top,
                       top + l.ascent - l.descent});
      for (const LG_LAYOUTCELL& c : p.GetLineCells()) {
        if (!c.visible) continue;
        ++checkedCells;
        EXPECT_GE(c.x, 0);
        EXPECT_LE(int64_t{c.x} + c.advance, LG_ToFixed(width) + 1);
        EXPECT_GE(c.y - c.ascent, top - 1);
        EXPECT_LE(c.y - c.descent, top + l.ascent - l.descent + 1);
      }
    };
    int32_t y = 0;
    size_t laidChars = 0;
    for (const std::wstring& text : paragraphs) {
      LG_INLINEPIECE piece;
      piece.fontList = fonts;
      piece.alignment = LG_ALIGN_JUSTIFY;
      piece.firstLineIndent = 1;
      const uint32_t offsets[2] = {0, static_cast<uint32_t>(text.size())};
      lines.clear();
      para.top = y;
      ASSERT_EQ(para.LayoutParagraph(&piece, 1, offsets, 0, text.c_str(), text.size(), "ja", {},
                                     {}, {}, 0x101),
                LG_PARA_DONE);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.front().start, 0);
      EXPECT_EQ(lines.back().end, static_cast<int32_t>(text.size()));
      EXPECT_GE(lines.front().top, y);
      for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].start, lines[i - 1].end);  // no character lost or repeated
        EXPECT_GT(lines[i].end, lines[i].start);
        EXPECT_GE(lines[i].top, lines[i - 1].bottom);
      }
      y = static_cast<int32_t>(para.GetParagraphBottom());
      laidChars += text.size();
    }
    EXPECT_GT(laidChars, 2000u);
    EXPECT_GT(checkedCells, 1000u);
  }
  LG_DestroyFontEngineLite(engine);
  LG_Uninitialize();
}

INSTANTIATE_TEST_SUITE_P(WritingModes, ComplexParaCorpusTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Vertical" : "Horizontal"; });

}  // namespace
