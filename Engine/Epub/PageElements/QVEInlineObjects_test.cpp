// Footnote marks, inputs, formulas, media and 3D models: their drawing,
// their records and the adders that make them; the element interfaces the
// reader gets for them; the page units over an element tree.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/HTMLPieceStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureItems.h"
#include "Engine/Epub/PageElements/GifTestUtil.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEGalleryEle.h"
#include "Engine/Epub/PageElements/Header/QVEImageEle.h"
#include "Engine/Epub/PageElements/Header/QVEImgBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEInlineObjectEle.h"
#include "Engine/Epub/PageElements/Header/QVELineEle.h"
#include "Engine/Epub/PageElements/Header/QVEPageEleFactory.h"
#include "Engine/Epub/PageElements/Header/QVEPageEleImpl.h"
#include "Engine/Epub/PageElements/Header/QVEPageEleIterator.h"
#include "Engine/Epub/PageElements/Header/QVEPageUnit.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"
#include "Engine/Epub/PageElements/PageElementsTestUtil.h"
#include "Engine/Kernel/Lang/Header/TextPieceList.h"

namespace {

using pagetest::BoxFontEngine;
using pagetest::Page;

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;

// Resources the tests open by name; bytes live as long as the set.
struct Files {
  std::map<std::wstring, std::vector<uint8_t>> bytes;
  int opened = 0;

  void AddPng(const std::wstring& name, int w, int h, uint32_t argb) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, argb);
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr));
    std::vector<uint8_t>& out = bytes[name];
    out.resize(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, px.data(), 0, nullptr));
  }
  QVEResourceOpenFunction Opener() {
    return [this](const UnicodeString& path, IQvStream** out) {
      const auto it = bytes.find(std::wstring(path.GetBuffer(), path.GetLength()));
      if (it == bytes.end()) return 1;
      ++opened;
      *out = CreateMemoryStream(it->second.data(), static_cast<int64_t>(it->second.size()),
                                static_cast<int64_t>(it->second.size()));
      return 0;
    };
  }
};

LG_LAYOUTITEM ObjectItem(double x0, double y0, double x1, double y1, int32_t kind = 5) {
  LG_LAYOUTITEM item;
  item.kind = kind;
  item.box[0] = x0;
  item.box[1] = y0;
  item.box[2] = x1;
  item.box[3] = y1;
  return item;
}

// Draws one element in the pass it keeps, on its own painting.
int32_t DrawAlone(QVEPageElement* e, Page* page) {
  return e->Render(nullptr, nullptr, &page->option, e->GetRenderPass());
}

int CountNot(const Page& page, uint32_t colour, const QV_BOX& b) {
  int n = 0;
  for (int y = static_cast<int>(b.y0); y < static_cast<int>(b.y1); ++y) {
    for (int x = static_cast<int>(b.x0); x < static_cast<int>(b.x1); ++x) {
      n += page.At(x, y) != colour;
    }
  }
  return n;
}

std::wstring Wide(const wchar_t* s) { return s ? std::wstring(s) : std::wstring(L"(null)"); }

// --- Footnote marks ---

TEST(FootnoteMarkTest, NoteTextOrReferenceAndThePictureOnRequest) {
  Files files;
  files.AddPng(L"mark.png", 8, 8, kRed);
  QVEHTMLImageItem entry;
  entry.kind = 2;
  entry.sourcePath = L"mark.png";
  entry.altText = L"See the note";
  entry.naturalWidth = entry.naturalHeight = 8;
  struct Case {
    const wchar_t* ref;
    int32_t type;
    const wchar_t* note;
  } cases[] = {{L"", 0, L"See the note"}, {L"n1", 1, L"n1"}};
  for (const Case& k : cases) {
    entry.footnoteAnchor = k.ref;
    std::unique_ptr<QVEFootnoteEle> mark(QVEPageEleFactory::CreateFootnote(
        ObjectItem(10, 10, 18, 18), entry, {0, 0, 3}, 0, 0, files.Opener()));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->GetKind(), QVE_ELE_FOOTNOTE);
    QVE_FOOTNOTE_INFO info;
    ASSERT_EQ(mark->GetFootnoteInfo(&info, false), 0);
    EXPECT_EQ(info.noteType, k.type);
    EXPECT_EQ(Wide(info.note), k.note);
    EXPECT_EQ(info.pictureData, nullptr);
    EXPECT_EQ(info.picturePath, nullptr);
    QVEFootnoteEle::FreeFootnoteInfo(&info);
    ASSERT_EQ(mark->GetFootnoteInfo(&info, true), 0);
    ASSERT_NE(info.pictureData, nullptr);
    EXPECT_EQ(std::wstring(info.pictureData->extension), L"PNG");
    EXPECT_EQ(static_cast<size_t>(info.pictureData->length), files.bytes[L"mark.png"].size());
    EXPECT_EQ(Wide(info.picturePath), L"mark.png");
    QVEFootnoteEle::FreeFootnoteInfo(&info);
    EXPECT_EQ(info.note, nullptr);
  }
  std::unique_ptr<QVEFootnoteEle> mark(QVEPageEleFactory::CreateFootnote(
      ObjectItem(10, 10, 18, 18), entry, {0, 0, 3}, 0, 0, files.Opener()));
  QVE_HITTEST_OBJECT_INFO object;
  EXPECT_EQ(mark->GetObjectInfo(nullptr), 5);
  ASSERT_EQ(mark->GetObjectInfo(&object), 0);
  EXPECT_EQ(object.kind, QVE_ELE_FOOTNOTE);
  EXPECT_EQ(Wide(static_cast<wchar_t*>(object.data)), L"See the note");
  QVEFootnoteEle::FreeObjectInfo(&object);
  EXPECT_EQ(object.data, nullptr);
  EXPECT_EQ(mark->GetFootnoteInfo(nullptr, false), 6);
  entry.kind = 0;  // only type 2 is a mark
  EXPECT_EQ(QVEPageEleFactory::CreateFootnote(ObjectItem(0, 0, 8, 8), entry, {}, 0, 0,
                                              files.Opener()),
            nullptr);
}

TEST(FootnoteMarkTest, MissingPictureFailsUntilItOpens) {
  Files files;
  QVEHTMLImageItem entry;
  entry.kind = 2;
  entry.sourcePath = L"mark.png";
  entry.naturalWidth = entry.naturalHeight = 8;
  std::unique_ptr<QVEFootnoteEle> mark(QVEPageEleFactory::CreateFootnote(
      ObjectItem(10, 10, 18, 18), entry, {0, 0, 0}, 0, 0, files.Opener()));
  mark->SetRenderPass(QVE_GetRenderPassForeground2());
  Page page(30, 30);
  EXPECT_EQ(DrawAlone(mark.get(), &page), 2409);
  EXPECT_EQ(mark->GetRenderResult(), kQVERenderFootnoteFailed);
  EXPECT_EQ(CountNot(page, kWhite, QV_BOX(0, 0, 30, 30)), 0);
  QVE_FOOTNOTE_INFO info;
  EXPECT_EQ(mark->GetFootnoteInfo(&info, true), 2601);
  QVEFootnoteEle::FreeFootnoteInfo(&info);
  files.AddPng(L"mark.png", 8, 8, kRed);
  EXPECT_EQ(DrawAlone(mark.get(), &page), 0);
  EXPECT_EQ(mark->GetRenderResult(), 0u);
  EXPECT_EQ(page.At(14, 14), kRed);
  EXPECT_EQ(page.At(20, 20), kWhite);
  // Another pass draws nothing.
  Page other(30, 30);
  EXPECT_EQ(mark->Render(nullptr, nullptr, &other.option, 1), 0);
  EXPECT_EQ(other.At(14, 14), kWhite);
}

// The block makes a mark for an image entry of type 2 and hands it to the
// footnote hit test and iterator.
TEST(FootnoteMarkTest, BlockMakesMarksFromImageEntries) {
  Files files;
  files.AddPng(L"mark.png", 8, 8, kRed);
  QVEHTMLStructureDoc doc(0);
  QVEHTMLImageItem entry;
  entry.kind = 2;
  entry.sourcePath = L"mark.png";
  entry.altText = L"Inline note";
  entry.naturalWidth = entry.naturalHeight = 8;
  ASSERT_NE(doc.AddImageItem(entry), nullptr);
  HTMLContentPiece piece;
  piece.kind = 4;
  piece.subKind = 10;
  QVEBlockEle root(QVE_ELE_BLOCK, &doc, files.Opener(), nullptr, nullptr, 0);
  QVEPageElement* made = root.AddImageOrFootnote(ObjectItem(10, 10, 18, 18), &piece, {0, 0, 0},
                                                 {0, 0});
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetKind(), QVE_ELE_FOOTNOTE);
  EXPECT_EQ(made->GetRenderPass(), QVE_GetRenderPassForeground2());
  QVE_FOOTNOTE_INFO info;
  ASSERT_EQ(root.HitTestFootnote({14, 14}, &info), 0);
  EXPECT_EQ(Wide(info.note), L"Inline note");
  EXPECT_EQ(info.pictureData, nullptr);  // hit tests never read the picture
  root.FreeFootnoteInfo(&info);
  std::unique_ptr<IQVEFootnoteIterator> it(root.CreateFootnoteIterator());
  ASSERT_TRUE(it->MoveToNext());
  ASSERT_EQ(it->GetCurrentFootnoteInfo(&info), 0);
  EXPECT_EQ(info.noteType, 0);
  it->FreeFootnoteInfo(&info);
}

// --- Inputs and the invisible marker ---

// Records what the input tells its control, in order.
struct FakeControl : IQVEInputControl {
  std::vector<std::string>* log;
  explicit FakeControl(std::vector<std::string>* l) : log(l) {}
  void SetBox(const QV_BOX& b) override { log->push_back("box " + std::to_string(int(b.x0))); }
  void SetFlag(int32_t f) override { log->push_back("flag " + std::to_string(f)); }
  void SetFontFamily(const wchar_t* f) override {
    log->push_back(std::string("family ") + (f && f[0] == L'B' ? "B" : "?"));
  }
  void SetFontSize(double s) override { log->push_back("size " + std::to_string(int(s))); }
  void Release() override {
    log->push_back("release");
    delete this;
  }
};

struct FakeAnswers : IQVEAnswerSource {
  std::vector<std::string> log;
  IQVEInputControl* CreateInputControl(const QV_FLOWPOSITION& at, double index) override {
    log.push_back("create " + std::to_string(at.atom) + " " + std::to_string(int(index)));
    return new FakeControl(&log);
  }
};

TEST(InputTest, NeverDrawsYetTheInputIteratorFindsIt) {
  QVEHTMLStructureDoc doc(0);
  HTMLPieceStyle style;
  style.fontSize = 10;
  HTMLContentPiece piece;
  piece.kind = 6;
  piece.style = &style;
  doc.AppendPiece(piece, 0);
  QVEHTMLInputItem entry;
  entry.inputType = 2;
  entry.answerWeight = 3;
  entry.nameOrValue = L"q1";
  entry.options.push_back({UnicodeString(L"yes"), 1});
  doc.AddInputItem(entry);
  BoxFontEngine engine;
  FakeAnswers answers;
  auto root = std::make_unique<QVEBlockEle>(QVE_ELE_BLOCK, &doc, nullptr, nullptr, &engine, 0);
  LG_LAYOUTITEM item = ObjectItem(20, 5, 60, 25, 10);
  item.fontKind = LG_FONTREF_FAMILY;
  item.fontFamily = L"Body";
  QVEPageElement* input = root->AddInput(item, &piece, {0, 0, 0}, {0, 0}, &answers, 2.0);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->GetKind(), QVE_ELE_INPUT);
  EXPECT_EQ(input->IsVisible(), 0);
  const std::vector<std::string> told = {"create 0 3", "box 20", "flag 1", "family B", "size 20"};
  EXPECT_EQ(answers.log, told);
  Page page(80, 30);
  for (int pass = 1; pass <= 4; ++pass) {
    input->SetVisible(1);  // even shown it has no ink of its own
    EXPECT_EQ(input->Render(nullptr, nullptr, &page.option, pass), 0);
    EXPECT_EQ(input->RenderInRect(nullptr, nullptr, &page.option, pass, QV_BOX(0, 0, 80, 30)), 0);
  }
  EXPECT_EQ(CountNot(page, kWhite, QV_BOX(0, 0, 80, 30)), 0);

  std::unique_ptr<IQVEInputIterator> it(root->CreateInputIterator());
  ASSERT_TRUE(it->MoveToNext());
  EXPECT_EQ(it->GetCurrentFontSize(), 20);
  QVE_INPUT_INFO info;
  ASSERT_EQ(it->GetCurrentInputInfo(&info), 0);
  EXPECT_EQ(info.kind, 2);
  EXPECT_EQ(Wide(info.id), L"q1");
  ASSERT_NE(info.textList, nullptr);
  EXPECT_EQ(info.textList->count, 1);
  it->FreeInputInfo(&info);
  // No answer node: no page to show it.
  EXPECT_EQ(it->CreateCurrentRenderer(), nullptr);
  it.reset();
  root.reset();
  EXPECT_EQ(answers.log.back(), "release");
}

TEST(InvisibleMarkerTest, StaysInvisible) {
  QVEInvisibleEle marker(QV_BOX(0, 0, 0, 10), QVEPlacement(), {0, 0, 1}, 10);
  marker.SetVisible(1);
  EXPECT_EQ(marker.IsVisible(), 0);
  EXPECT_EQ(marker.GetValue(), 10);
}

// --- Media ---

QVEHTMLMediaItem MediaEntry(int32_t type, const wchar_t* poster, uint32_t w, uint32_t h) {
  QVEHTMLMediaItem m;
  m.mediaType = type;
  m.posterPath = poster;
  m.posterWidth = w;
  m.posterHeight = h;
  return m;
}

TEST(MediaTest, PosterDecodesAtTheShownScale) {
  Files files;
  files.AddPng(L"poster.png", 640, 360, kRed);
  std::unique_ptr<QVEMediaEle> video(QVEPageEleFactory::CreateMedia(
      ObjectItem(10, 10, 330, 190), MediaEntry(1, L"poster.png", 640, 360), {0, 0, 0}, 0, 0,
      files.Opener(), 0));
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->GetKind(), QVE_ELE_VIDEO);
  video->SetRenderPass(4);
  Page page(340, 200);
  ASSERT_EQ(DrawAlone(video.get(), &page), 0);
  EXPECT_DOUBLE_EQ(video->GetLastDecodeScale(), 0.5);
  EXPECT_EQ(CountNot(page, kRed, QV_BOX(11, 11, 329, 189)), 0);
  EXPECT_EQ(page.At(5, 5), kWhite);
  EXPECT_EQ(page.At(335, 195), kWhite);
  // A missing poster reports 16 and draws nothing.
  std::unique_ptr<QVEMediaEle> gone(QVEPageEleFactory::CreateMedia(
      ObjectItem(0, 0, 20, 20), MediaEntry(1, L"gone.png", 20, 20), {0, 0, 0}, 0, 0,
      files.Opener(), 0));
  gone->SetRenderPass(4);
  EXPECT_EQ(DrawAlone(gone.get(), &page), 2409);
  EXPECT_EQ(gone->GetRenderResult(), kQVERenderPosterFailed);
}

TEST(MediaTest, AudioWithoutPosterDrawsNothing) {
  Files files;
  std::unique_ptr<QVEMediaEle> audio(QVEPageEleFactory::CreateMedia(
      ObjectItem(0, 0, 20, 20), MediaEntry(2, L"", 0, 0), {0, 0, 0}, 0, 0, files.Opener(), 0));
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->GetKind(), QVE_ELE_AUDIO);
  audio->SetRenderPass(4);
  Page page(20, 20);
  EXPECT_EQ(DrawAlone(audio.get(), &page), 0);
  EXPECT_EQ(audio->GetRenderResult(), 0u);
  EXPECT_EQ(files.opened, 0);
  EXPECT_EQ(CountNot(page, kWhite, QV_BOX(0, 0, 20, 20)), 0);
}

TEST(MediaTest, DetailsRecordCarriesFlagsSourcesAndTracks) {
  Files files;
  files.AddPng(L"poster.png", 4, 4, kRed);
  files.bytes[L"clip.mp4"] = {1, 2, 3};
  QVEHTMLMediaItem m = MediaEntry(1, L"poster.png", 4, 4);
  m.autoplay = 1;
  m.loop = 1;
  m.preload = 3;  // out of range: reads as 0
  m.sources.push_back({UnicodeString(L"clip.mp4"), 18});
  m.sources.push_back({UnicodeString(L"gone.webm"), 19});
  QVEHTMLMediaTrack track;
  track.kind = 7;  // unknown kinds report 0
  track.path = L"subs.vtt";
  track.label = L"English";
  m.tracks.push_back(track);
  m.mediaGroup = L"g";
  m.hasMediaGroup = 1;
  std::unique_ptr<QVEMediaEle> video(QVEPageEleFactory::CreateMedia(
      ObjectItem(0, 0, 4, 4), m, {0, 0, 0}, 0, 0, files.Opener(), 0));
  EXPECT_EQ(video->GetFlags().preload, 0);
  QVE_HITTEST_OBJECT_INFO info;
  EXPECT_EQ(video->GetMediaInfo(nullptr), 6);
  ASSERT_EQ(video->GetMediaInfo(&info), 0);
  EXPECT_EQ(info.kind, QVE_ELE_VIDEO);
  auto* d = static_cast<QVE_MEDIA_DETAILS*>(info.data);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->autoplay, 1);
  EXPECT_EQ(d->loop, 1);
  EXPECT_EQ(d->controls, 0);
  EXPECT_EQ(d->preload, 0);
  ASSERT_EQ(d->sourceCount, 2);
  EXPECT_NE(d->sources[0].resource, nullptr);
  EXPECT_EQ(d->sources[1].resource, nullptr);  // cannot be opened
  EXPECT_EQ(Wide(d->sources[1].path), L"gone.webm");
  EXPECT_EQ(d->sources[0].format, 2);
  ASSERT_EQ(d->trackCount, 1);
  EXPECT_EQ(d->tracks[0].kind, 0);
  EXPECT_EQ(Wide(d->tracks[0].text), L"English");
  EXPECT_EQ(Wide(d->mediaGroup), L"g");
  EXPECT_EQ(d->title, nullptr);
  ASSERT_NE(d->poster, nullptr);
  EXPECT_EQ(d->activePoster, nullptr);
  QVEMediaEle::FreeMediaInfo(&info);
  EXPECT_EQ(info.data, nullptr);
  EXPECT_EQ(info.kind, 0);
}

// --- Formulas ---

TEST(FormulaTest, RenderToBitmapPutsTheCornerAtTheOrigin) {
  LG_LAYOUTITEM start = ObjectItem(200, 300, 240, 320, LG_PIECE_FORMULA);
  std::unique_ptr<QVEFormulaEle> formula(
      QVEPageEleFactory::CreateFormula(start, {0, 1, 2}, 0, 0, 0));
  ASSERT_NE(formula, nullptr);
  EXPECT_EQ(formula->GetKind(), QVE_ELE_FORMULA);
  EXPECT_DOUBLE_EQ(formula->GetWidth(), 40);
  EXPECT_DOUBLE_EQ(formula->GetHeight(), 20);
  QVEFormulaDrawItem seg;
  seg.x = 205;
  seg.y = 310;
  seg.strokeWidth = 4;
  QVEPageElement* path = formula->AddPathPart(seg, 0, 0);
  ASSERT_NE(path, nullptr);
  seg.x = 235;
  seg.continues = true;
  EXPECT_EQ(formula->AddPathPart(seg, 0, 0), path);
  ASSERT_EQ(formula->GetParts().size(), 1u);
  EXPECT_EQ(path->GetRenderPass(), QVE_GetRenderPassForeground());
  // A line feed glyph makes no part.
  LG_LAYOUTITEM feed = pagetest::GlyphItem(10, 200, 315, 10);
  EXPECT_EQ(formula->AddGlyphPart(feed, nullptr, {0, 1, 2}, 0, 0, 1), nullptr);

  Page bitmap(40, 20);
  QVE_RENDER_TARGET target;
  target.bitmap = &bitmap.bitmap;
  ASSERT_TRUE(formula->RenderToBitmap(target));
  EXPECT_NE(bitmap.At(20, 10), kWhite);
  EXPECT_EQ(bitmap.At(20, 2), kWhite);
  // The interface passes a copy of the target on; scale 2 doubles it.
  QVEFormulaEleImpl impl(formula.get());
  EXPECT_EQ(impl.GetElementType(), QVE_ELE_FORMULA);
  Page twice(80, 40);
  target.bitmap = &twice.bitmap;
  target.scale = 2;
  ASSERT_TRUE(impl.RenderToBitmap(&target));
  EXPECT_NE(twice.At(40, 20), kWhite);
  EXPECT_EQ(twice.At(40, 8), kWhite);
  // On the page it draws where it stands, through its parts.
  Page page(300, 340);
  formula->Render(nullptr, nullptr, &page.option, QVE_GetRenderPassForeground());
  EXPECT_NE(page.At(220, 310), kWhite);
  // Moving it keeps the bitmap origin at its corner.
  formula->Offset(-100, -100);
  EXPECT_FLOAT_EQ(formula->GetBitmapPlacement().x, -100);
  EXPECT_FLOAT_EQ(formula->GetBitmapPlacement().y, -200);
}

TEST(FormulaTest, CubicPointsMakeOneSegmentPerPath) {
  std::unique_ptr<QVEFormulaEle> formula(QVEPageEleFactory::CreateFormula(
      ObjectItem(0, 0, 10, 10, LG_PIECE_FORMULA), {0, 0, 0}, 0, 0, 0));
  QVEFormulaDrawItem p;
  p.kind = 15;
  auto* path = static_cast<QVECurveLineEle*>(formula->AddPathPart(p, 0, 0));
  ASSERT_NE(path, nullptr);
  p.continues = true;
  for (int i = 1; i <= 3; ++i) {
    p.x = i;
    EXPECT_EQ(formula->AddPathPart(p, 0, 0), path);
  }
  p.x = 9;  // a fourth point adds nothing
  EXPECT_EQ(formula->AddPathPart(p, 0, 0), nullptr);
  ASSERT_EQ(path->GetOutline().size(), 2u);
  EXPECT_EQ(path->GetOutline()[1].type, QVE_SEG_CUBIC);
  EXPECT_DOUBLE_EQ(path->GetOutline()[1].control1.x, 1);
  EXPECT_DOUBLE_EQ(path->GetOutline()[1].point.x, 3);
  p.continues = false;  // a new path
  EXPECT_NE(formula->AddPathPart(p, 0, 0), path);
  EXPECT_EQ(formula->GetParts().size(), 2u);
}

// --- 3D models ---

QVEHTML3dModelItem ModelEntry(const wchar_t* poster, uint32_t w, uint32_t h) {
  QVEHTML3dModelItem m;
  m.mediaType = 24;
  m.modelPath = L"model/scene.dae";
  m.posterPath = poster;
  m.posterWidth = w;
  m.posterHeight = h;
  m.texturePaths.push_back(UnicodeString(L"model/Wood.png"));
  return m;
}

TEST(ModelTest, PosterAtTheShownScaleAndNoneStillHitTested) {
  Files files;
  files.AddPng(L"poster.png", 400, 300, kRed);
  std::unique_ptr<QVE3dModelEle> model(QVEPageEleFactory::Create3dModel(
      ObjectItem(10, 20, 210, 170), ModelEntry(L"poster.png", 400, 300), {0, 0, 0}, 0, 0,
      files.Opener(), 0));
  ASSERT_NE(model, nullptr);
  model->SetRenderPass(4);
  Page page(220, 180);
  ASSERT_EQ(DrawAlone(model.get(), &page), 0);
  EXPECT_DOUBLE_EQ(model->GetLastDecodeScale(), 0.5);
  EXPECT_EQ(CountNot(page, kRed, QV_BOX(10, 20, 210, 170)), 0);
  EXPECT_EQ(page.At(9, 100), kWhite);
  EXPECT_EQ(page.At(100, 170), kWhite);

  // Through the block: no poster, no ink, but the object hit test finds it.
  QVEHTMLStructureDoc doc(0);
  HTMLContentPiece piece;
  piece.kind = 4;
  piece.subKind = 14;
  doc.AppendPiece(piece, 0);
  doc.Add3dModelItem(ModelEntry(L"", 0, 0));
  QVEBlockEle root(QVE_ELE_BLOCK, &doc, files.Opener(), nullptr, nullptr, 0);
  QVEPageElement* bare = root.Add3dModel(ObjectItem(0, 0, 50, 50), &piece, {0, 0, 0}, {0, 0});
  ASSERT_NE(bare, nullptr);
  Page blank(60, 60);
  EXPECT_EQ(DrawAlone(bare, &blank), 0);
  EXPECT_EQ(CountNot(blank, kWhite, QV_BOX(0, 0, 60, 60)), 0);
  QVE_HITTEST_OBJECT_INFO hit;
  ASSERT_EQ(root.HitTestObject({25, 25}, &hit), 0);
  EXPECT_EQ(hit.kind, QVE_ELE_3DMODEL);
  root.FreeHitTestObject(&hit);
}

// The poster is a picture of the model, not page ink: no colour mode
// (night, fixed colour, deep theme) touches it.
TEST(ModelTest, PosterKeepsItsColoursInEveryColourMode) {
  Files files;
  files.AddPng(L"poster.png", 40, 30, kRed);
  std::unique_ptr<QVE3dModelEle> model(QVEPageEleFactory::Create3dModel(
      ObjectItem(5, 5, 45, 35), ModelEntry(L"poster.png", 40, 30), {0, 0, 0}, 0, 0,
      files.Opener(), 0));
  ASSERT_NE(model, nullptr);
  model->SetRenderPass(4);
  for (int32_t mode : {1, 2, 3}) {
    Page page(50, 40);
    page.option.colorMode = mode;
    page.option.nightColor = {255, 100, 100, 200};
    page.option.firstOpacity = page.option.secondOpacity = 0.5;
    page.option.fixedColor = {255, 0, 0, 255};
    ASSERT_EQ(DrawAlone(model.get(), &page), 0) << mode;
    EXPECT_EQ(CountNot(page, kRed, QV_BOX(5, 5, 45, 35)), 0) << mode;
    EXPECT_EQ(page.At(2, 2), kWhite) << mode;
  }
}

TEST(ModelTest, OpensOnlyItsOwnFiles) {
  Files files;
  files.bytes[L"model/Wood.png"] = {1, 2};
  files.bytes[L"secret.xhtml"] = {3};
  std::unique_ptr<QVE3dModelEle> model(QVEPageEleFactory::Create3dModel(
      ObjectItem(0, 0, 10, 10), ModelEntry(L"", 0, 0), {0, 0, 0}, 0, 0, files.Opener(), 0));
  QVE3dModelEleImpl impl(model.get());
  EXPECT_EQ(Wide(impl.GetSource()), L"model/scene.dae");
  QVEMediaResource r;
  ASSERT_TRUE(impl.OpenResource(L"model/Wood.png", &r));
  EXPECT_EQ(std::wstring(r.extension), L"PNG");
  EXPECT_NE(r.stream, nullptr);
  impl.CloseResource(&r);
  EXPECT_EQ(r.stream, nullptr);
  EXPECT_EQ(r.extension[0], 0);
  // Any other path of the book: refused, the record untouched.
  QVEMediaResource other;
  other.extension[0] = L'X';
  EXPECT_FALSE(impl.OpenResource(L"secret.xhtml", &other));
  EXPECT_EQ(other.extension[0], L'X');
  EXPECT_EQ(other.stream, nullptr);
  EXPECT_FALSE(impl.OpenResource(L"", &other));
  // Listed but missing: false, the record cleared.
  EXPECT_FALSE(impl.OpenResource(L"model/scene.dae", &other));
  EXPECT_EQ(other.extension[0], 0);
  // The reader places the model itself.
  const QV_BOX zero = impl.GetBoundary();
  EXPECT_EQ(zero.x0 + zero.y0 + zero.x1 + zero.y1, 0);
}

// --- Animated pictures ---

// A kind-20 image over GIF bytes kept by the test.
struct GifImage {
  Files files;
  std::unique_ptr<QVEImageEle> element;
  GifImage(int w, int h, const std::vector<giftest::Frame>& frames,
           const TextPieceList* title = nullptr) {
    files.bytes[L"anim.gif"] = giftest::Write(w, h, frames);
    TextPieceList none(false);
    element = std::make_unique<QVEImageEle>(
        QVE_ELE_MULTIFRAME, QV_BOX(0, 0, w, h), QVEPlacement(), QV_FLOWPOSITION{0, 0, 0},
        QVEImageSource{0, 0, double(w), double(h)}, QV_BOX(), files.Opener(), L"anim.gif", w, h,
        title ? *title : none, none, 0, 0);
  }
};

uint8_t AlphaAt(IQVOutputImage* image, int x, int y) {
  uint8_t p[4];
  image->GetPixel(x, y, p);
  return p[3];
}

TEST(GifTest, DisposalTwoClearsThePreviousFrameArea) {
  GifImage gif(30, 30, {{0, 0, 30, 30, 0, 10, 1},     // red screen
                        {10, 10, 10, 10, 2, 20, 2},   // green middle, then cleared
                        {0, 0, 5, 5, 0, 30, 3}});     // blue corner
  QVEGIFEleImpl impl(gif.element.get());
  EXPECT_EQ(impl.GetElementType(), QVE_ELE_MULTIFRAME);
  EXPECT_EQ(impl.GetWidth(), 30u);
  EXPECT_EQ(impl.GetFrameCount(), 3u);
  ASSERT_EQ(impl.GetComposedCount(), 3u);
  uint8_t p[4];
  impl.GetComposedFrame(1)->GetPixel(15, 15, p);
  EXPECT_EQ(p[1], 255);  // green
  IQVOutputImage* third = impl.GetComposedFrame(2);
  EXPECT_EQ(AlphaAt(third, 15, 15), 0);  // the middle is transparent again
  third->GetPixel(25, 25, p);
  EXPECT_EQ(p[2], 255);  // red kept around it
  third->GetPixel(2, 2, p);
  EXPECT_EQ(p[0], 255);  // blue drawn on top
  int32_t delay = 0;
  ASSERT_TRUE(impl.GetFrameInfoByIndex(2, &delay));
  EXPECT_EQ(delay, 300);
  EXPECT_FALSE(impl.GetFrameInfoByIndex(0, nullptr));
  EXPECT_EQ(impl.GetMainTitle(), nullptr);
  EXPECT_EQ(impl.GetSubtitle(), nullptr);
}

TEST(GifTest, UndecodableFrameIsLeftOut) {
  GifImage gif(8, 8, {{0, 0, 8, 8, 0, 10, 1}, {0, 0, 8, 8, 0, 10, 2, false},
                      {0, 0, 4, 4, 0, 10, 3}});
  QVEGIFEleImpl impl(gif.element.get());
  EXPECT_EQ(impl.GetFrameCount(), 3u);
  EXPECT_EQ(impl.GetComposedCount(), 2u);
  int32_t delay = 0;
  EXPECT_TRUE(impl.GetFrameInfoByIndex(1, &delay));
  EXPECT_FALSE(impl.GetFrameInfoByIndex(2, &delay));
}

TEST(GifTest, ScaledFrameFillsTwiceTheScreen) {
  TextPieceList title(false);
  title.Append({L"Fireworks"});
  GifImage gif(20, 10, {{0, 0, 20, 10, 0, 10, 1}}, &title);
  QVEGIFEleImpl impl(gif.element.get());
  EXPECT_EQ(Wide(impl.GetMainTitle()), L"Fireworks");
  Page page(50, 30);
  QVE_RENDER_TARGET target;
  target.bitmap = &page.bitmap;
  target.scale = 2;
  ASSERT_TRUE(impl.GetImageByIndex(0, &target));
  EXPECT_EQ(CountNot(page, kRed, QV_BOX(0, 0, 40, 20)), 0);
  EXPECT_EQ(page.At(41, 10), kWhite);
  EXPECT_EQ(page.At(10, 21), kWhite);
  EXPECT_FALSE(impl.GetImageByIndex(1, &target));
  EXPECT_FALSE(impl.GetImageByIndex(0, nullptr));
}

TEST(GifTest, HugeScreensAndFrameCountsStayWithinTheBudget) {
  // 30000 x 30000 claimed with 5,000 one-pixel frames: terabytes if every
  // frame were kept at the screen size.
  std::vector<giftest::Frame> many(5000);
  GifImage huge(30000, 30000, many);
  ASSERT_FALSE(huge.files.bytes[L"anim.gif"].empty());
  QVEGIFEleImpl impl(huge.element.get());
  EXPECT_EQ(impl.GetFrameCount(), 5000u);
  EXPECT_EQ(impl.GetComposedCount(), 0u);
  EXPECT_FALSE(impl.GetFrameInfoByIndex(0, nullptr));
  // Within a budget of five screens: the layer and four frames.
  GifImage small(16, 16, std::vector<giftest::Frame>(10, {0, 0, 16, 16, 0, 10, 1}));
  QVEGIFEleImpl capped(small.element.get(), 16 * 16 * 4 * 5);
  EXPECT_EQ(capped.GetFrameCount(), 10u);
  EXPECT_EQ(capped.GetComposedCount(), 4u);
}

TEST(GifTest, UnreadableDataGivesAnEmptyInterface) {
  GifImage gif(8, 8, {{0, 0, 8, 8, 0, 10, 1}});
  gif.files.bytes[L"anim.gif"] = {'G', 'I', 'F'};
  QVEGIFEleImpl impl(gif.element.get());
  EXPECT_EQ(impl.GetWidth(), 0u);
  EXPECT_EQ(impl.GetFrameCount(), 0u);
  EXPECT_EQ(impl.GetComposedCount(), 0u);
  QVEGIFEleImpl none(nullptr);
  EXPECT_EQ(none.GetElementType(), 0);
}

// --- Exercise blocks and the object iterator's interfaces ---

TEST(ElementImplTest, ExerciseKindsRangesAndNeutralAnswers) {
  QVEHTMLStructureDoc doc(0);
  struct Case {
    int32_t code, kind;
  } cases[] = {{18, 1}, {19, 2}, {20, 3}, {21, 4}, {24, 0}, {0, 0}};
  for (const Case& k : cases) {
    QVEBlockEle block(QVE_ELE_EXERCISE, &doc, nullptr, nullptr, nullptr, 0);
    block.SetNodeCode(k.code);
    block.SetBegin({0, 2, 0});
    block.SetEnd({0, 4, 1});
    QVEExerciseEleImpl impl(&block);
    EXPECT_EQ(impl.GetExerciseKind(), k.kind) << k.code;
    QV_FLOWPOSITION b, e;
    ASSERT_TRUE(impl.GetRange(&b, &e));
    EXPECT_EQ(b.paragraph, 2);
    EXPECT_EQ(e.atom, 1);
    EXPECT_FALSE(impl.GetRange(&b, nullptr));
    EXPECT_EQ(impl.CreateNodePage(), nullptr);  // no node to show
  }
  QVEExerciseEleImpl empty(nullptr);
  EXPECT_EQ(empty.GetElementType(), 0);
  EXPECT_EQ(empty.GetExerciseKind(), 0);
  QVEFormulaEleImpl noFormula(nullptr);
  EXPECT_EQ(noFormula.GetWidth(), 0);
  QVE_RENDER_TARGET target;
  EXPECT_FALSE(noFormula.RenderToBitmap(&target));
  QVE3dModelEleImpl noModel(nullptr);
  EXPECT_EQ(noModel.GetSource(), nullptr);
  QVEMediaResource r;
  EXPECT_FALSE(noModel.OpenResource(L"x", &r));
  noModel.CloseResource(&r);
}

TEST(ElementImplTest, ObjectIteratorMakesTheInterfaceByKind) {
  std::unique_ptr<QVEFormulaEle> formula(QVEPageEleFactory::CreateFormula(
      ObjectItem(0, 0, 10, 10, LG_PIECE_FORMULA), {0, 0, 0}, 0, 0, 0));
  Files files;
  std::unique_ptr<QVE3dModelEle> model(QVEPageEleFactory::Create3dModel(
      ObjectItem(0, 0, 10, 10), ModelEntry(L"", 0, 0), {0, 0, 1}, 0, 0, files.Opener(), 0));
  GifImage gif(4, 4, {{0, 0, 4, 4, 0, 10, 1}});
  QVEHTMLStructureDoc doc(0);
  QVEBlockEle exercise(QVE_ELE_EXERCISE, &doc, nullptr, nullptr, nullptr, 0);
  QVEBlockEle block(QVE_ELE_BLOCK, &doc, nullptr, nullptr, nullptr, 0);
  const std::vector<QVEPageElement*> list = {formula.get(), model.get(), gif.element.get(),
                                             &exercise, &block};
  const int32_t want[] = {QVE_ELE_FORMULA, QVE_ELE_3DMODEL, QVE_ELE_MULTIFRAME,
                          QVE_ELE_EXERCISE, 0};
  for (size_t i = 0; i < list.size(); ++i) {
    std::unique_ptr<IQVEPageEleImpl> impl(QVECreateElementImpl(list[i]));
    EXPECT_EQ(impl ? impl->GetElementType() : 0, want[i]) << i;
  }
  QVEHitableObjIterator it(list, 0);
  ASSERT_TRUE(it.MoveToNext());
  std::unique_ptr<IQVEPageEleImpl> first(it.CreateExerciseImpl());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetElementType(), QVE_ELE_FORMULA);
  QVEExerciseIterator exercises(list, 0);
  EXPECT_EQ(exercises.CreateCurrentExerciseImpl(), nullptr);  // not on an exercise yet
  ASSERT_TRUE(exercises.MoveToNext());
  IQVEExerciseEleImpl* made = exercises.CreateCurrentExerciseImpl();
  ASSERT_NE(made, nullptr);
  exercises.ReleaseExerciseImpl(made);
}

TEST(ElementImplTest, FrameSequenceCountsItsFrames) {
  QVEHTMLStructureDoc doc(0);
  QVEHTMLStructureNode open;
  open.tag = 1;
  open.phase = 1;
  QVEHTMLNodeStyle style;
  ASSERT_GT(doc.OpenNode(open, style), 0);
  doc.CloseOpenNodes();
  QVEIFSImageBlockEle block(&doc, nullptr, nullptr, nullptr, 0);
  block.AddFrame(doc.GetNodeHead()->next);
  std::unique_ptr<IQVEPageEleImpl> impl(QVECreateElementImpl(&block));
  ASSERT_NE(impl, nullptr);
  EXPECT_EQ(impl->GetElementType(), QVE_ELE_IMGBLOCK);
  auto* frames = static_cast<IQVEIFSImageBlockEleImpl*>(impl.get());
  EXPECT_EQ(frames->GetFrameCount(), 1);
  double w = -1, h = -1;
  frames->GetFrameBoundary(0, &w, &h);
  EXPECT_EQ(w, 0);  // not placed relative to the picture
  EXPECT_EQ(frames->GetFrame(5), nullptr);
  // Other image blocks have no interface; none answers neutral values.
  QVEImgBlockEle single(QVE_IMGBLOCK_SINGLE, &doc, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(QVECreateElementImpl(&single), nullptr);
  QVEIFSImageBlockEleImpl none(nullptr);
  EXPECT_EQ(none.GetFrameCount(), 0);
  none.GetFrameBoundary(0, &w, &h);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(none.GetFrame(0), nullptr);
}

// --- Page units ---

TEST(PageUnitTest, RootWalksItsChildrenAsTypedUnits) {
  QVEHTMLStructureDoc doc(0);
  HTMLPieceStyle style;
  style.fontSize = 20;
  HTMLContentPiece piece;
  piece.kind = 3;
  piece.style = &style;
  BoxFontEngine engine;
  QVEBlockEle root(QVE_ELE_BLOCK, &doc, nullptr, nullptr, &engine, 0);
  QVEBoundary box;
  box.box = QV_BOX(0, 0, 100, 50);
  root.SetBoundary(box);
  root.AddText(pagetest::GlyphItem('A', 5, 30, 20), &piece, {0, 0, 0}, {0, 0}, 1);
  root.AddRule({0, 40}, {100, 40}, QVEStrokeRecord{4, 1, {255, 0, 0, 0}});
  QVEPageXElement* table = root.AddTable({0, 0, 1});
  ASSERT_NE(table, nullptr);

  QVEBlockEleData unit(&root);
  EXPECT_EQ(unit.GetUnitType(), QVE_UNIT_BLOCK);
  EXPECT_EQ(unit.GetCellCount(), -1);
  EXPECT_DOUBLE_EQ(unit.GetBoundary().x1, 100);
  std::map<int32_t, int> types;
  for (int walk = 0; walk < 2; ++walk) {  // the second walk frees the first's units
    types.clear();
    ASSERT_EQ(unit.BeginChildren(), 1);
    EXPECT_EQ(unit.CurrentChild(), nullptr);
    while (unit.NextChild()) {
      IQVEPageUnit* child = unit.CurrentChild();
      ASSERT_NE(child, nullptr);
      EXPECT_EQ(unit.CurrentChild(), child);  // the same unit until the next move
      ++types[child->GetUnitType()];
      if (child->GetUnitType() == QVE_UNIT_TEXT) {
        auto* text = static_cast<IQVEPageText*>(child);
        QVE_TEXT_INFO info;
        text->GetTextInfo(&info);
        EXPECT_EQ(info.character, 'A');
        text->FreeTextInfo(&info);
        EXPECT_DOUBLE_EQ(child->GetBoundary().x0, 5);
      } else if (child->GetUnitType() == QVE_UNIT_BLOCK) {
        EXPECT_EQ(static_cast<IQVEPageBlock*>(child)->GetCellCount(), -1);
        EXPECT_EQ(child->GetPosition().atom, 1);
      } else if (child->GetUnitType() == QVE_UNIT_PATH) {
        QVEPathData data;
        ASSERT_EQ(static_cast<IQVEPagePath*>(child)->GetPathData(&data), 0);
        static_cast<IQVEPagePath*>(child)->FreePathData(&data);
      }
    }
  }
  EXPECT_EQ(types[QVE_UNIT_TEXT], 1);
  EXPECT_EQ(types[QVE_UNIT_PATH], 1);
  EXPECT_EQ(types[QVE_UNIT_BLOCK], 1);
  unit.EndChildren();
  EXPECT_EQ(unit.CurrentChild(), nullptr);

  QVEBlockEle empty(QVE_ELE_BLOCK, &doc, nullptr, nullptr, nullptr, 0);
  QVEBlockEleData none(&empty);
  none.BeginChildren();
  EXPECT_EQ(none.CurrentChild(), nullptr);
  EXPECT_FALSE(none.NextChild());
  EXPECT_EQ(none.CurrentChild(), nullptr);
}

TEST(PageUnitTest, GalleriesCountCellsAndKindsWithoutUnitsArePlain) {
  QVEHTMLStructureDoc doc(0);
  QVEGalleryEle gallery(&doc, nullptr, nullptr, nullptr, 0);
  for (int32_t cell = 0; cell < 3; ++cell) ASSERT_NE(gallery.CreateImageGroup(cell), nullptr);
  QVEBlockEleData unit(&gallery);
  EXPECT_EQ(unit.GetUnitType(), QVE_UNIT_GALLERY);
  EXPECT_EQ(unit.GetCellCount(), 3);
  unit.SetCurrentCell(2);
  EXPECT_EQ(gallery.GetActiveCell(), 2);

  Files files;
  QVEInvisibleEle marker(QV_BOX(1, 1, 1, 9), QVEPlacement(), {0, 0, 4}, 10);
  QVEInputEle input(QVE_ELE_INPUT, QV_BOX(1, 1, 9, 9), QVEPlacement(), {0, 0, 5}, L"", 0, nullptr,
                    10, nullptr, 0, nullptr);
  std::unique_ptr<QVEFormulaEle> formula(QVEPageEleFactory::CreateFormula(
      ObjectItem(1, 1, 9, 9, LG_PIECE_FORMULA), {0, 0, 6}, 0, 0, 0));
  std::unique_ptr<QVE3dModelEle> model(QVEPageEleFactory::Create3dModel(
      ObjectItem(1, 1, 9, 9), ModelEntry(L"", 0, 0), {0, 0, 7}, 0, 0, files.Opener(), 0));
  QVEImageEle crossPage(QVE_ELE_CROSSPAGE_IMAGE, QV_BOX(1, 1, 9, 9), QVEPlacement(), {0, 0, 8},
                        QVEImageSource{}, QV_BOX(), files.Opener(), L"x.png", 8, 8,
                        TextPieceList(false), TextPieceList(false), 0, 0);
  for (QVEPageElement* e : std::vector<QVEPageElement*>{&crossPage, &marker, &input,
                                                        formula.get(), model.get()}) {
    std::unique_ptr<IQVEPageUnit> u(QVEBlockEleData::MakeUnit(e));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->GetUnitType(), QVE_UNIT_PLAIN) << e->GetKind();
    const QV_BOX b = u->GetBoundary();
    EXPECT_EQ(b.x0 + b.x1 + b.y0 + b.y1, 0) << e->GetKind();
    EXPECT_EQ(u->GetPosition().atom, 0) << e->GetKind();
  }
  EXPECT_EQ(QVEBlockEleData::MakeUnit(nullptr), nullptr);
}

TEST(PageUnitTest, FootnoteUnitReadsThePictureAndImagesTellTheirLink) {
  Files files;
  files.AddPng(L"mark.png", 4, 4, kRed);
  QVEHTMLImageItem entry;
  entry.kind = 2;
  entry.sourcePath = L"mark.png";
  std::unique_ptr<QVEFootnoteEle> mark(QVEPageEleFactory::CreateFootnote(
      ObjectItem(0, 0, 4, 4), entry, {0, 0, 0}, 0, 0, files.Opener()));
  std::unique_ptr<IQVEPageUnit> u(QVEBlockEleData::MakeUnit(mark.get()));
  ASSERT_EQ(u->GetUnitType(), QVE_UNIT_FOOTNOTE);
  QVE_FOOTNOTE_INFO info;
  ASSERT_EQ(static_cast<IQVEPageFootnote*>(u.get())->GetFootnoteInfo(&info), 0);
  EXPECT_NE(info.pictureData, nullptr);
  static_cast<IQVEPageFootnote*>(u.get())->FreeFootnoteInfo(&info);

  TextPieceList none(false);
  for (uint8_t link : {0, 1}) {
    QVEImageEle image(QVE_ELE_IMAGE, QV_BOX(0, 0, 4, 4), QVEPlacement(), {0, 0, 1},
                      QVEImageSource{0, 0, 4, 4}, QV_BOX(), files.Opener(), L"mark.png", 4, 4,
                      none, none, 0, link);
    std::unique_ptr<IQVEPageUnit> iu(QVEBlockEleData::MakeUnit(&image));
    ASSERT_EQ(iu->GetUnitType(), QVE_UNIT_IMAGE);
    auto* img = static_cast<IQVEPageImage*>(iu.get());
    EXPECT_EQ(img->IsInLink(), link != 0);
    QVE_HITTEST_OBJECT_INFO object;
    ASSERT_EQ(img->GetImageInfo(&object), 0);
    EXPECT_EQ(object.kind, QVE_ELE_IMAGE);
    img->FreeImageInfo(&object);
  }
}

}  // namespace
