// Runs the input as the /Contents of a fixed page whose /Resources hold a
// font, a Type 3 font whose glyph shows itself, an image, a form that draws
// itself, a tiling pattern and soft masks whose group is that form: the
// display pass, painted into 64 x 64
// pixels, the two text passes, and a driver whose handlers read inline
// images, nest forms and pattern cells and keep the q/Q stack.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Output/Header/IQVOutputSystem.h"
#include "Engine/Pdf/Header/ContentTextStream.h"
#include "Engine/Pdf/Header/ICommonStream.h"
#include "Engine/Pdf/Header/ISLGraphics.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFTextDistiller.h"
#include "Engine/Pdf/Header/PDFTextPiece.h"
#include "Engine/Pdf/Header/SLContentStream.h"
#include "Engine/Pdf/Header/SLResourceCache.h"
#include "Engine/Pdf/Header/SLResources.h"
#include "Engine/Pdf/Header/SLState.h"
#include "Engine/Pdf/Objects/PdfTestUtil.h"

namespace {

class Driver : public SLContentStream {
 public:
  Driver() {
    int32_t size = 0;
    const SLOperatorEntry* table = GetOperatorTable(SL_PASS_DISPLAY, &size);
    table_.assign(table, table + size);
    for (auto& row : table_) row.handler = static_cast<SLOperatorHandler>(&Driver::Handle);
    UseOperatorTable(table_.data(), size);
  }

  void Handle(OLObject** operands, int32_t count) {
    const char* name = currentEntry_->name;
    if (std::strcmp(name, "BI") == 0) {
      OLDict* dict = nullptr;
      if (ICommonStream* data = ReadInlineImage(&dict)) {
        uint8_t buffer[256];
        int64_t got = 0;
        data->Read(buffer, sizeof(buffer), &got);
        data->Release();
      }
      delete dict;
    } else if (std::strcmp(name, "q") == 0) {
      state_ = SLState::Push(state_);
      special_->AddSave();
    } else if (std::strcmp(name, "Q") == 0) {
      if (special_->AddRestore()) state_ = state_->Pop();
    } else if (std::strcmp(name, "cm") == 0 && count == 6) {
      double v[6];
      for (int32_t i = 0; i < 6; ++i) {
        v[i] = operands[i]->GetType() == OL_INTEGER
                   ? static_cast<OLInteger*>(operands[i])->GetValue()
                   : static_cast<OLDouble*>(operands[i])->GetValue();
      }
      state_->Concat(v[0], v[1], v[2], v[3], v[4], v[5]);
    } else if (std::strcmp(name, "Do") == 0 || std::strcmp(name, "scn") == 0) {
      if (count == 0) return;
      OLObject* last = operands[count - 1];
      if (last == nullptr || last->GetType() != OL_NAME || resources_ == nullptr) return;
      const int32_t category = name[0] == 'D' ? SL_RES_XOBJECT : SL_RES_PATTERN;
      OLObject* stream = resources_->Find(category, static_cast<OLName*>(last)->GetName());
      if (stream == nullptr || stream->GetType() != OL_STREAM) return;
      SLGraphicsList cell(pageIndex_);
      Driver nested;
      nested.ParseSubStream(nullptr, &cell, document_, stream, state_, nullptr, resources_,
                            SL_PASS_DISPLAY, depth_ + 1);
      for (const auto& entry : nested.GetCollected()) cell.Append(nullptr, &entry);
      cell.Clear();
    }
  }

 private:
  std::vector<SLOperatorEntry> table_;
};

struct Fixture {
  pdftest::FakeParser parser;
  std::vector<std::unique_ptr<pdftest::Bytes>> bytes;

  // A stream of the parser's document with a dictionary read from text.
  OLStream* Stream(const std::string& dictText, const std::string& data) {
    pdftest::Bytes dictBytes(dictText);
    PDFObjectReader reader(pdftest::MakeLexer(dictBytes, parser.GetNameTable()), &parser);
    OLObject* dict = reader.ReadObject(false, false, 0, 0);
    if (dict == nullptr || dict->GetType() != OL_DICT) {
      SafeReleaseObject(dict);
      dict = new OLDict(&parser, 0, -1, -1);
    }
    static_cast<OLDict*>(dict)->SetOwner(&parser);
    bytes.push_back(std::make_unique<pdftest::Bytes>(data));
    return new OLStream(&parser, 0, -1, -1, bytes.back()->Source(dict, true));
  }

  Fixture() {
    parser.Put(1, 0,
               Stream("<< /Subtype /Form /BBox [0 0 10 10] /Resources 4 0 R >>",
                      "q 0 0 m 10 10 l S /Fm1 Do /Im1 Do /P1 scn Q"));
    parser.Put(2, 0,
               Stream("<< /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                      "/ColorSpace /DeviceGray >>",
                      std::string("\x00\x40\x80\xff", 4)));
    parser.Put(3, 0,
               Stream("<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] "
                      "/XStep 4 /YStep 4 /Resources 4 0 R >>",
                      "0 0 2 2 re f /Fm1 Do /P1 scn"));
    parser.Put(5, 0, Stream("<< >>", "1000 0 d0 0 0 500 500 re f BT /T3 1 Tf (a) Tj ET"));
    pdftest::Bytes text(
        "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
        "/T3 << /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
        "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 5 0 R >> "
        "/Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
        "/Widths [1000] >> >> "
        "/XObject << /Im1 2 0 R /Fm1 1 0 R >> /Pattern << /P1 3 0 R >> "
        "/ExtGState << /M << /SMask << /S /Luminosity /G 1 0 R /BC [0.5] "
        "/TR << /FunctionType 2 /Domain [0 1] /N 2 >> >> >> "
        "/A << /ca 0.5 /BM /Multiply /SMask << /S /Alpha /G 1 0 R >> >> "
        "/N << /SMask /None >> >> >>");
    PDFObjectReader reader(pdftest::MakeLexer(text, parser.GetNameTable()), &parser);
    parser.Put(4, 0, reader.ReadObject(false, false, 0, 0));
  }
};

class Page : public ISLContentPage {
 public:
  Page(PDFParser* parser, OLObject* contents, OLObject* resources, SLResourceCache* cache)
      : parser_(parser), contents_(contents), resources_(resources), cache_(cache) {}
  SLResourceCache* GetDocumentCache() override { return cache_; }
  int32_t GetPageIndex() override { return 0; }
  PDFParser* GetParser() override { return parser_; }
  OLObject* GetContents() override { return contents_; }
  OLObject* GetResources() override { return resources_; }
  int32_t GetRotation() override { return 90; }
  QV_BOX GetCropBox() override { return QV_BOX(0, 0, 64, 64); }
  SLDisplayList* GetDisplayList() override {
    if (list_ == nullptr) list_.reset(new SLDisplayList(0));
    return list_.get();
  }
  SLDisplayList* List() { return list_.get(); }

 private:
  PDFParser* parser_;
  OLObject* contents_;
  OLObject* resources_;
  SLResourceCache* cache_;
  std::unique_ptr<SLDisplayList> list_;
};

// Paints the pending list into 64 x 64 pixels, y down.
void Paint(SLDisplayList* list) {
  static IQVOutputSystem* output = CreateOutputSystem(0);
  if (output == nullptr) return;
  std::vector<uint32_t> pixels(64 * 64, 0xFFFFFFFFu);
  QV_BITMAP bitmap{64, 64, QV_PIXEL_ARGB32, 64 * 4, 96, pixels.data()};
  double dpiX = 96, dpiY = 96;
  QvPaintContext ctx = output->BeginPaint(1, &bitmap, &dpiX, &dpiY);
  if (ctx == nullptr) return;
  output->Save(ctx);
  const SLMatrix page{1, 0, 0, -1, 0, 64};
  const QV_BOX update(0, 0, 64, 64);
  const int32_t count = list->GetCount();
  for (int32_t i = 0; i < count; ++i) {
    SLGraphicsEntry entry;
    list->GetEntry(i, &entry);
    if (entry.object != nullptr) {
      entry.object->Draw(output, ctx, &page, &update, uint64_t{14} << 32, 0, entry.state);
    }
  }
  output->Restore(ctx);
  output->EndPaint(ctx);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture* fixture = new Fixture;
  OLStream* contents =
      fixture->Stream("<< >>", std::string(reinterpret_cast<const char*>(data), size));
  OLObject* resources = fixture->parser.GetObject(4, 0);
  SLResourceCache cache(&fixture->parser, nullptr);
  {
    Page page(&fixture->parser, contents, resources, &cache);
    SLContentStream stream;
    stream.ParsePage(&page, SL_PASS_DISPLAY);
    stream.ParsePage(&page, SL_PASS_DISTILLER);
    stream.ParsePage(&page, SL_PASS_TEXT);
    if (SLDisplayList* list = page.List()) {
      list->LoadImages(true);
      Paint(list);
    }
  }
  {
    // The distiller pass into a page's text, then the readers of the text.
    Page page(&fixture->parser, contents, resources, nullptr);
    PDFTextDistiller distiller(nullptr);
    distiller.Distill(&page);
    PDFPageText* text = distiller.GetPageText();
    std::wstring all;
    text->GetAllText(true, &all);
    text->GetTextInRect(&all, -1e6, -1e6, 1e6, 1e6);
    uint32_t position[3];
    text->GetFirstPosition(position);
    text->GetLastPosition(position);
    const uint32_t pattern[] = {'e', ' ', 'a'};
    int32_t line = 0, ch = 0;
    for (int32_t i = 0; i < 64; ++i) {
      PDFSelTextArray* hits =
          distiller.FindText(pattern, 3, false, i % 2 == 0, i % 3 == 0, line, ch, 8);
      if (hits == nullptr || hits->empty()) break;
      line = hits->back().resumeLine;
      ch = hits->back().resumeChar;
    }
    text->SelectInRect(-1e6, 1e6, 1e6, -1e6);
    text->SelectInRect(10, 50, 40, 5);
    text->HitTest(1, 12, 20);
    if (PDFTextLine* first = text->FirstLine()) {
      text->BuildSelection(first, first->Count() / 2,
                           first->nextLine != nullptr ? first->nextLine : first, 0);
      text->BuildSelection(first, -1, first, -1);
    }
    distiller.IsTextInRect(0, 0, 64, 64);
    // The content-text pass into decoded runs.
    ContentTextStream blocks;
    blocks.Collect(&page);
    // The input as one shown string, decoded through the page's font.
    auto* fonts = static_cast<OLDict*>(static_cast<OLDict*>(resources)->Get(pdfname::Font));
    OLObject* entry = fonts != nullptr ? fonts->GetByName("F1") : nullptr;
    if (entry != nullptr && entry->GetType() == OL_DICT) {
      SLFont* font =
          distiller.FontFor(&fixture->parser, entry, static_cast<OLDict*>(entry));
      SLState state(0, QV_BOX(0, 64, 64, 0));
      state.fontSize = size % 7 == 0 ? 0 : 12;
      SLResources scope(nullptr, resources, nullptr, nullptr, 0);
      PDFTextCursor cursor;
      cursor.scaling = size % 5 == 0 ? 0 : 1;
      PDFTextPieceList list;
      PDFTextDecoder::DecodeText(data, static_cast<int32_t>(std::min<size_t>(size, 4096)),
                                 &fixture->parser, &scope, &cursor, &state, font, &list, true,
                                 true);
    }
    distiller.IsPointOnText(10, 10);
  }
  {
    Page page(&fixture->parser, contents, resources, nullptr);
    Driver driver;
    driver.ParsePage(&page, SL_PASS_DISPLAY);
    if (SLDisplayList* list = page.List()) list->LoadImages(false);
  }
  SafeReleaseObject(contents);
  fixture->bytes.pop_back();
  return 0;
}
