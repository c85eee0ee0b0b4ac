// Element handlers driven through whole small chapters: images, links, maps,
// footnotes, tables, block classes and option lists.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureCheck.h"
#include "Engine/Epub/Html/Header/QVEHTMLTableInfo.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"

namespace {

std::string Narrow(const UnicodeString& s) {
  std::string out;
  for (uint64_t i = 0; i < s.GetLength(); ++i) out += static_cast<char>(s.GetBuffer()[i]);
  return out;
}

std::string Narrow(const wchar_t* s) {
  std::string out;
  for (; s && *s; ++s) out += static_cast<char>(*s);
  return out;
}

std::string Base64(const std::string& bytes) {
  static const char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out += kDigits[(v >> k) & 63];
  }
  if (i + 1 == bytes.size()) {
    const uint32_t v = uint8_t(bytes[i]) << 16;
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += "=";
  }
  return out;
}

// The signature and IHDR chunk of a PNG: all a header reader needs.
std::string PngHeader(uint32_t width, uint32_t height) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  png += std::string("\0\0\0\x0dIHDR", 8);
  for (uint32_t v : {width, height})
    for (int k = 24; k >= 0; k -= 8) png += static_cast<char>((v >> k) & 0xff);
  png += std::string("\x08\x06\0\0\0", 5);
  png += std::string("\0\0\0\0", 4);  // CRC, not checked
  return png;
}

class HandlersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitXmlLibrary(); }
  static void TearDownTestSuite() { CleanupXmlLibrary(); }

  // Resources of the book: "OEBPS/..." paths with their pixel sizes.
  std::set<std::string> files = {"OEBPS/a.png", "OEBPS/fn.png", "OEBPS/chapter2.xhtml",
                                 "OEBPS/Images/p.jpg", "OEBPS/Images/p~slim.jpg",
                                 "OEBPS/Images.old/p.jpg", "OEBPS/big.png"};
  std::map<std::string, std::pair<unsigned, unsigned>> sizes = {
      {"OEBPS/a.png", {40, 30}},   {"OEBPS/fn.png", {8, 8}},
      {"OEBPS/big.png", {400, 300}}, {"OEBPS/Images/p.jpg", {10, 10}},
      {"OEBPS/Images/p~slim.jpg", {5, 10}}, {"OEBPS/Images.old/p.jpg", {10, 10}}};
  std::vector<std::string> sizeAsked;

  void Parse(const std::string& body, const QVEHTMLParseOptions& options = QVEHTMLParseOptions(),
             const std::string& head = "") {
    const std::string html =
        "<html><head>" + head + "</head><body>" + body + "</body></html>";
    ASSERT_EQ(parser.Begin(&doc, options, L"OEBPS/ch.xhtml"), 0);
    Connect();
    ASSERT_EQ(parser.Feed(html.data(), static_cast<int32_t>(html.size()), true), 0);
    Check();
  }
  // A new document for the next parse of a table of cases.
  void Fresh() {
    parser.Reset();
    doc.~QVEHTMLStructureDoc();
    new (&doc) QVEHTMLStructureDoc(0);
  }
  void Connect() {
    parser.resolveHref = QVEPathUtil::ResolveHref;
    parser.hasResource = [this](const UnicodeString& path) {
      return files.count(Narrow(path)) > 0;
    };
    parser.getImageSize = [this](const UnicodeString& path, unsigned* w, unsigned* h) {
      sizeAsked.push_back(Narrow(path));
      auto it = sizes.find(Narrow(path));
      if (it == sizes.end()) return false;
      *w = it->second.first;
      *h = it->second.second;
      return true;
    };
  }
  void Check() {
    std::string problem;
    EXPECT_TRUE(ValidateStructure(doc, &problem)) << problem;
    EXPECT_EQ(doc.GetOpenNodeCount(), 0u);
    EXPECT_EQ(doc.GetOpenTableCount(), 0u);
    const int32_t counters[] = {parser.imageBlockDepth,    parser.imageKind,
                                parser.galleryOpen,        parser.multiCalloutOpen,
                                parser.fullscreenImageOpen, parser.mainTitleDepth,
                                parser.subTitleDepth,      parser.hangingDepth,
                                parser.hangingContentDepth, parser.dividedCellDepth,
                                parser.exerciseFormDepth,  parser.exerciseCount,
                                parser.fillInCount,        parser.exerciseTitleDepth,
                                parser.exerciseItemDepth,  parser.exerciseTextDepth,
                                parser.footnoteMarkDepth,  parser.footnoteItemCount};
    for (int32_t c : counters) EXPECT_EQ(c, 0);
    EXPECT_TRUE(parser.nodeTypeStack.empty());
    EXPECT_TRUE(parser.blockClassUndo.empty());
  }
  std::vector<const QVEHTMLImageItem*> Images(const QVEHTMLStructureFrag& frag) const {
    std::vector<const QVEHTMLImageItem*> out;
    for (const auto& kv : frag.GetImageItems()) out.push_back(&kv.second);
    return out;
  }
  std::vector<const QVEHTMLImageItem*> Images() const { return Images(doc); }
  // The object pieces of a fragment in order.
  static std::vector<const HTMLContentPiece*> Objects(const QVEHTMLStructureFrag& frag) {
    std::vector<const HTMLContentPiece*> out;
    for (const QVEHTMLParagraph& para : frag.GetParagraphs())
      for (const HTMLContentPiece& p : para)
        if (p.kind == QVE_PIECE_OBJECT) out.push_back(&p);
    return out;
  }
  std::string Text(const QVEHTMLStructureFrag& frag) const {
    std::string out;
    for (const QVEHTMLParagraph& para : frag.GetParagraphs())
      for (const HTMLContentPiece& p : para)
        if (p.kind == QVE_PIECE_TEXT) out += Narrow(p.text);
    return out;
  }
  std::string Nodes() const {
    std::string out;
    for (const QVEHTMLStructureNode* n = doc.GetFirstNode(); n; n = n->next)
      out += (n->phase == 1 ? "+" : "-") + std::to_string(n->tag) + " ";
    return out;
  }
  const QVEHTMLTableInfo* OnlyTable() const {
    if (doc.GetTables().size() != 1) return nullptr;
    return doc.GetTables().begin()->second;
  }

  QVEHTMLStructureDoc doc{0};
  QVEHTMLSaxParser parser;
};

// --- Images ---

TEST_F(HandlersTest, ImageFromAPath) {
  Parse("<p>t<img src=\"a.png\" alt=\"x\"/></p>");
  auto images = Images();
  ASSERT_EQ(images.size(), 1u);
  const QVEHTMLImageItem& img = *images[0];
  EXPECT_EQ(img.kind, 0);
  EXPECT_EQ(img.valid, 1);
  EXPECT_EQ(Narrow(img.sourcePath), "OEBPS/a.png");
  EXPECT_EQ(Narrow(img.altText), "x");
  EXPECT_EQ(img.naturalWidth, 40u);
  EXPECT_EQ(img.naturalHeight, 30u);
  // No size given: the box's.
  EXPECT_EQ(img.cssWidth.unit, QVE_CSS_UNIT_PX);
  EXPECT_EQ(img.cssWidth.value, 40);
  EXPECT_EQ(img.cssHeight.value, 30);
  auto objects = Objects(doc);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]->subKind, 4);
  EXPECT_EQ(objects[0]->style->boxWidth, 40);
  EXPECT_EQ(objects[0]->style->placement, 2);
  EXPECT_GT(objects[0]->sourceLength, 0u);
  // The record sits where the piece is.
  // The record is keyed by the piece's position.
  const QV_FLOWPOSITION key = doc.GetImageItems().begin()->first;
  EXPECT_EQ(key.atom, 1);
}

TEST_F(HandlersTest, SourceOutsideTheBookIsNeverRead) {
  Parse("<p>t<img src=\"../../gaiji/1-91.png\" alt=\"g\"/></p>");
  auto images = Images();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]->valid, 0);
  EXPECT_EQ(images[0]->sourcePath.GetLength(), 0u);
  EXPECT_TRUE(sizeAsked.empty());
  EXPECT_EQ(Objects(doc).size(), 1u);  // still placed
}

TEST_F(HandlersTest, DataUriImages) {
  const std::string png = "data:image/png;base64," + Base64(PngHeader(7, 9));
  const std::string latex = "data:application/x-latex;base64," + Base64("x^2");
  const std::string text = "data:text/plain;base64," + Base64("hello");
  Parse("<p><img src=\"" + png + "\"/><img class=\"sorvel-formula\" src=\"" + latex +
        "\"/><img src=\"" + text + "\"/></p>");
  auto images = Images();
  ASSERT_EQ(images.size(), 3u);
  // PNG: the stream belongs to the fragment and gives the size.
  EXPECT_EQ(images[0]->sourcePath.GetLength(), 0u);
  ASSERT_NE(images[0]->dataStream, nullptr);
  EXPECT_EQ(images[0]->naturalWidth, 7u);
  EXPECT_EQ(images[0]->naturalHeight, 9u);
  EXPECT_EQ(images[0]->valid, 1);
  EXPECT_EQ(doc.GetDataStreamCount(), 1u);
  // Formula: its text, no size, still valid.
  EXPECT_EQ(images[1]->kind, 8);
  EXPECT_EQ(Narrow(images[1]->formulaText), "x^2");
  EXPECT_EQ(images[1]->valid, 1);
  EXPECT_EQ(images[1]->naturalWidth, 0u);
  // Another type decodes to nothing.
  EXPECT_EQ(images[2]->dataStream, nullptr);
  EXPECT_EQ(images[2]->sourcePath.GetLength(), 0u);
  EXPECT_EQ(images[2]->valid, 0);
  auto objects = Objects(doc);
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[1]->subKind, 11);
  EXPECT_EQ(Narrow(objects[1]->text), "x^2");
  EXPECT_TRUE(sizeAsked.empty());
}

TEST_F(HandlersTest, SlimVariantOnNarrowFullScreenPages) {
  struct Case {
    int32_t pageKind;
    bool narrow;
    const char* src;
    const char* path;
  } cases[] = {
      {2, true, "Images/p.jpg", "OEBPS/Images/p~slim.jpg"},
      {4, true, "Images/p.jpg", "OEBPS/Images/p~slim.jpg"},
      {2, false, "Images/p.jpg", "OEBPS/Images/p.jpg"},
      {0, true, "Images/p.jpg", "OEBPS/Images/p.jpg"},
      // The first "." is in the folder name; that variant does not exist.
      {3, true, "Images.old/p.jpg", "OEBPS/Images.old/p.jpg"},
      {2, true, "a.png", "OEBPS/a.png"},
  };
  const uint32_t w = QVE_GetDeviceWidth(), h = QVE_GetDeviceHeight();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    SCOPED_TRACE(c.pageKind);
    if (c.narrow) {
      QVE_SetMediaEnvironment(600, 1000, QVE_GetColorBits(), QVE_GetColorIndex(),
                              QVE_GetMonochromeBits(), QVE_GetDeviceDpi());
    } else {
      QVE_SetMediaEnvironment(1000, 600, QVE_GetColorBits(), QVE_GetColorIndex(),
                              QVE_GetMonochromeBits(), QVE_GetDeviceDpi());
    }
    ASSERT_EQ(QVE_IsNarrowScreen(), c.narrow);
    Fresh();
    QVEHTMLParseOptions options;
    options.pageKind = c.pageKind;
    Parse(std::string("<p><img src=\"") + c.src + "\"/></p>", options);
    ASSERT_EQ(doc.GetImageItems().size(), 1u);
    EXPECT_EQ(Narrow(doc.GetImageItems().begin()->second.sourcePath), c.path);
  }
  QVE_SetMediaEnvironment(w, h, QVE_GetColorBits(), QVE_GetColorIndex(), QVE_GetMonochromeBits(),
                          QVE_GetDeviceDpi());
}

TEST_F(HandlersTest, SizesAndClip) {
  struct Case {
    const char* style;
    double width, height;
    int32_t widthUnit, heightUnit;
    double clip[4];  // left, top, right, bottom
    double box[2];
  } cases[] = {
      {"width:200px", 200, 150, QVE_CSS_UNIT_PX, QVE_CSS_UNIT_PX, {0, 0, 0, 0}, {400, 300}},
      {"height:50%", -1, 50, QVE_CSS_UNIT_UNSET, QVE_CSS_UNIT_PERCENT, {0, 0, 0, 0}, {400, 300}},
      {"height:30px", 40, 30, QVE_CSS_UNIT_PX, QVE_CSS_UNIT_PX, {0, 0, 0, 0}, {400, 300}},
      {"position:sorvel-image-relative;clip:rect(10px,110px,60px,10px)", 100, 50,
       QVE_CSS_UNIT_PX, QVE_CSS_UNIT_PX, {10, 10, 110, 60}, {100, 50}},
      {"position:absolute;clip:rect(10px,110px,60px,10px)", 400, 300, QVE_CSS_UNIT_PX,
       QVE_CSS_UNIT_PX, {0, 0, 0, 0}, {400, 300}},
      // No horizontal extent: the box is 0 wide and no ratio is kept.
      {"position:sorvel-image-relative;clip:rect(10px,20px,60px,20px);width:50px", 50, 0,
       QVE_CSS_UNIT_PX, QVE_CSS_UNIT_PX, {0, 10, 0, 60}, {0, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    Fresh();
    Parse(std::string("<p><img src=\"big.png\" style=\"") + c.style + "\"/></p>");
    auto images = Images();
    ASSERT_EQ(images.size(), 1u);
    const QVEHTMLImageItem& img = *images[0];
    EXPECT_EQ(img.cssWidth.unit, c.widthUnit);
    EXPECT_EQ(img.cssHeight.unit, c.heightUnit);
    EXPECT_DOUBLE_EQ(img.cssWidth.value, c.width);
    EXPECT_DOUBLE_EQ(img.cssHeight.value, c.height);
    EXPECT_EQ(img.clipLeft, c.clip[0]);
    EXPECT_EQ(img.clipTop, c.clip[1]);
    EXPECT_EQ(img.clipRight, c.clip[2]);
    EXPECT_EQ(img.clipBottom, c.clip[3]);
    auto objects = Objects(doc);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->style->boxWidth, c.box[0]);
    EXPECT_EQ(objects[0]->style->boxHeight, c.box[1]);
    EXPECT_TRUE(std::isfinite(objects[0]->style->objectHeight.value));
  }
}

TEST_F(HandlersTest, PlacementAndVerticalAlign) {
  Parse(
      "<p><img src=\"a.png\" style=\"float:left\"/><img src=\"a.png\" style=\"float:right\"/>"
      "<img src=\"a.png\" style=\"vertical-align:middle\"/>"
      "<img src=\"a.png\" style=\"vertical-align:-4pt\"/>"
      "<img src=\"a.png\" style=\"vertical-align:20%\"/>"
      "<img src=\"a.png\" style=\"vertical-align:super\"/></p>"
      "<pre>x<img src=\"a.png\"/></pre>");
  auto images = Images();
  ASSERT_EQ(images.size(), 7u);
  EXPECT_EQ(images[0]->floatSide, 1);
  EXPECT_EQ(images[1]->floatSide, 2);
  EXPECT_EQ(images[2]->verticalAlign, 1);
  EXPECT_EQ(images[3]->verticalAlign, 3);
  EXPECT_DOUBLE_EQ(images[3]->verticalOffset.value, -4 * 96.0 / 72.0);
  EXPECT_EQ(images[3]->verticalOffset.unit, QVE_CSS_UNIT_PX);
  EXPECT_EQ(images[4]->verticalOffset.unit, QVE_CSS_UNIT_PERCENT);
  EXPECT_EQ(images[4]->verticalOffset.value, 20);
  EXPECT_EQ(images[5]->verticalAlign, 3);
  EXPECT_EQ(images[5]->verticalOffset.value, 0);
  auto objects = Objects(doc);
  ASSERT_EQ(objects.size(), 7u);
  for (const HTMLContentPiece* o : objects) EXPECT_EQ(o->subKind, 4);
  EXPECT_EQ(objects[0]->style->placement, 0);
  EXPECT_EQ(objects[0]->style->textAlign, 0);
  EXPECT_EQ(objects[1]->style->placement, 0);
  EXPECT_EQ(objects[1]->style->textAlign, 1);
  EXPECT_EQ(objects[2]->style->placement, 2);
  EXPECT_EQ(objects[2]->style->verticalAlign, 1);
}

TEST_F(HandlersTest, FootnoteMarkImagesAndLinks) {
  Parse(
      "<p>t<a class=\"sorvel-footnote\" href=\"#note1\"><img src=\"fn.png\"/></a>"
      "<img class=\"sorvel-footnote\" src=\"fn.png\"/></p>"
      "<ol class=\"sorvel-footnote-content\"><li class=\"sorvel-footnote-item\" id=\"note1\">"
      "<p>Note <a href=\"#x\">y</a></p></li><li class=\"sorvel-footnote-item\"><p>lost</p></li>"
      "</ol><p>after</p>");
  auto images = Images();
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0]->kind, 2);
  EXPECT_EQ(Narrow(images[0]->footnoteAnchor), "note1");
  EXPECT_EQ(images[1]->kind, 2);
  EXPECT_EQ(images[1]->footnoteAnchor.GetLength(), 0u);
  auto objects = Objects(doc);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]->subKind, 10);
  // The mark makes no link; the note's content is its own fragment.
  EXPECT_TRUE(doc.GetLinks().empty());
  EXPECT_EQ(Text(doc), "tafter");
  const QVEHTMLStructureFrag* note = doc.FindFootnoteFragment(L"note1");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(Text(*note), "Note y");
  ASSERT_EQ(note->GetLinks().size(), 1u);
  EXPECT_EQ(Narrow(note->GetLinks()[0].anchor), "x");
  EXPECT_EQ(doc.GetFootnoteFragments().size(), 1u);
}

// --- Block classes ---

TEST_F(HandlersTest, GalleryCellsGetTheirOwnTitles) {
  Parse(
      "<div class=\"sorvel-image-gallery\">"
      "<div class=\"sorvel-image-gallery-cell\"><img src=\"a.png\"/>"
      "<p class=\"sorvel-image-maintitle\">One<br/>two</p></div>"
      "<div class=\"sorvel-image-gallery-cell\"><img src=\"big.png\"/>"
      "<p class=\"sorvel-image-subtitle\">Three</p></div>"
      "<div class=\"sorvel-image-gallery\">inner</div><img src=\"fn.png\"/>"
      "</div><img src=\"a.png\"/>");
  auto images = Images();
  ASSERT_EQ(images.size(), 4u);
  EXPECT_EQ(images[0]->kind, 6);
  EXPECT_EQ(images[1]->kind, 6);
  // Inside the gallery but in no cell; then outside.
  EXPECT_EQ(images[2]->kind, 0);
  EXPECT_EQ(images[3]->kind, 0);
  TextPieceList main(images[0]->mainTitle, false);
  EXPECT_EQ(Narrow(main.GetText()), "One\ntwo");
  EXPECT_TRUE(images[0]->subTitle.IsEmpty());
  TextPieceList sub(images[1]->subTitle, false);
  EXPECT_EQ(Narrow(sub.GetText()), "Three");
  EXPECT_TRUE(images[1]->mainTitle.IsEmpty());
  // The cells' nodes carry their node type.
  int cells = 0;
  for (const QVEHTMLStructureNode* n = doc.GetFirstNode(); n; n = n->next)
    if (n->phase == 1 && n->nodeType == 6) ++cells;
  EXPECT_EQ(cells, 2);
}

TEST_F(HandlersTest, MultiCalloutBaseImageAndCallouts) {
  Parse(
      "<div class=\"sorvel-image-base\"><img src=\"a.png\"/></div>"
      "<div class=\"sorvel-image-callout\" callout-position=\"point(1,2)\">out</div>"
      "<div class=\"sorvel-image-multicallout\">"
      "<div class=\"sorvel-image-base\"><img src=\"big.png\"/></div>"
      "<div class=\"sorvel-image-callout\" callout-position=\"point( 10 , 20 )\""
      " callout-width=\" 120 \">c</div>"
      "<div class=\"sorvel-image-callout\" callout-position=\"point (3,4)\""
      " callout-target=\"POINT(/*t*/5, 6.5)\" callout-image-scale=\" 2.5 \""
      " callout-maxheight=\"99999999999\">d</div>"
      "</div>");
  auto images = Images();
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0]->kind, 0);
  EXPECT_EQ(images[1]->kind, 7);
  ASSERT_EQ(doc.GetCallouts().size(), 2u);
  auto it = doc.GetCallouts().begin();
  const QVE_CALLOUT_INFO& a = it->second;
  EXPECT_EQ(a.positionX, 10);
  EXPECT_EQ(a.positionY, 20);
  EXPECT_EQ(a.targetX, 0);
  EXPECT_EQ(a.width, 120);
  EXPECT_EQ(a.maxHeight, 0);
  EXPECT_EQ(a.imageScale, 1.0);
  const QVE_CALLOUT_INFO& b = (++it)->second;
  EXPECT_EQ(b.positionX, 0);  // a blank before "("
  EXPECT_EQ(b.positionY, 0);
  EXPECT_EQ(b.targetX, 5);
  EXPECT_EQ(b.targetY, 6.5);
  EXPECT_EQ(b.imageScale, 2.5);
  EXPECT_EQ(b.maxHeight, INT32_MAX);
}

TEST_F(HandlersTest, ExerciseClassesAndOptionLists) {
  Parse(
      "<div class=\"sorvel-exercise-item\">stray</div>"
      "<form action=\"sorvel-exercise-submit\"><div class=\"sorvel-exercise-cloze\">"
      "<datalist id=\"L1\" sorvel-exercise-commentref=\"#c1\">"
      "<option value=\"red\" sorvel-exercise-answer-weight=\"0.5\"></option>"
      "<option value=\"blue\"></option></datalist>"
      "<datalist id=\"L2\"><option value=\"x\"></option></datalist>"
      "<select><option>kept nowhere</option></select></div></form>");
  // An option that records nothing leaves no text for the next one.
  EXPECT_TRUE(parser.optionTexts.IsEmpty());
  const QVEHTMLDataList* list = doc.FindDataList(L"L1");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Narrow(list->commentRef), "c1");
  ASSERT_EQ(list->options.size(), 2u);
  EXPECT_EQ(Narrow(list->options[0].text), "red");
  EXPECT_EQ(list->options[0].value, 0.5);
  EXPECT_EQ(Narrow(list->options[1].text), "blue");
  EXPECT_EQ(list->options[1].value, 0);
  EXPECT_EQ(doc.FindDataList(L"L2"), nullptr);
}

TEST_F(HandlersTest, HangingBlocksAndDividedCells) {
  // Counters are checked back at 0 by the fixture; here the nodes' types.
  Parse(
      "<div class=\"sorvel-hanging-content\">no</div>"
      "<div class=\"sorvel-hanging\"><div class=\"sorvel-hanging-base\">b</div>"
      "<div class=\"sorvel-hanging-content\">c</div></div>"
      "<table class=\"sorvel-table-normal\"><tr><td>a</td>"
      "<td class=\"sorvel-divide-cell\"><p class=\"sorvel-subcell-content\">s</p></td></tr>"
      "</table><pre class=\"sorvel-codeblock-normal\">x</pre>");
  std::vector<int32_t> types;
  for (const QVEHTMLStructureNode* n = doc.GetFirstNode(); n; n = n->next)
    if (n->phase == 1) types.push_back(n->nodeType);
  // body, div(no), hanging, base, content, table, tr, td, td, p, pre
  const std::vector<int32_t> expected = {0, 0, 15, 16, 17, 34, 0, 34, 36, 31, 32};
  EXPECT_EQ(types, expected);
}

// --- Links and maps ---

TEST_F(HandlersTest, Links) {
  files.erase("OEBPS/missing.xhtml");
  Parse(
      "<p><a href=\"#sec2\">a</a><a href=\" chapter2.xhtml#p5 \">b</a>"
      "<a href=\"missing.xhtml#p5\">c</a><a href=\"http://ex.org/x?y#frag\">d</a>"
      "<a href=\"mailto:me@ex.org\">e</a><a href=\"\">f</a><a href=\"  \">g</a>"
      "<a filepos=\"01234\">h</a><a filepos=\"10\" href=\"a.png\">i</a>"
      "<a href=\"a.png\" filepos=\"99999999999\" type=\"t\">j</a><a href=\"#e\"></a></p>");
  struct Want {
    int32_t type;
    const char* path;
    const char* anchor;
    int32_t filePos;
  } want[] = {
      {1, "OEBPS/ch.xhtml", "sec2", 0},
      {1, "OEBPS/chapter2.xhtml", "p5", 0},
      {1, "missing.xhtml", "p5", 0},
      {1, "http://ex.org/x?y", "frag", 0},
      {1, "mailto:me@ex.org", "", 0},
      {2, "", "", 1234},
      {1, "OEBPS/a.png", "", 10},
      {2, "OEBPS/a.png", "", INT32_MAX},
  };
  const auto& links = doc.GetLinks();
  ASSERT_EQ(links.size(), sizeof(want) / sizeof(want[0]));
  for (size_t i = 0; i < links.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(links[i].linkType, want[i].type);
    EXPECT_EQ(Narrow(links[i].targetPath), want[i].path);
    EXPECT_EQ(Narrow(links[i].anchor), want[i].anchor);
    EXPECT_EQ(links[i].filePos, want[i].filePos);
    EXPECT_TRUE(links[i].range.start < links[i].range.end);
  }
  EXPECT_EQ(Narrow(links.back().typeText), "t");
}

TEST_F(HandlersTest, ImageMapAreas) {
  Parse(
      "<area shape=\"rect\" sorvel-coords=\"1,2\" href=\"#out\"/>"
      "<map name=\"m\"><area shape=\"rect\" sorvel-coords=\"10, 20, 110, 80\" href=\"#a\"/>"
      "<area shape=\"POLY\" sorvel-coords=\" -1 ,+2,x,4\" coords=\"9,9\"/>"
      "<area shape=\"star\" sorvel-coords=\"1\"/><area shape=\"default\"/></map>"
      "<map><area shape=\"circle\"/></map><map name=\"\"><area shape=\"circle\"/></map><p><img src=\"a.png\" usemap=\"#m\"/></p>");
  ASSERT_EQ(doc.GetImageMaps().size(), 1u);
  const QVEHTMLImageMap* map = doc.FindImageMap(L"m");
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->areas.size(), 3u);
  EXPECT_EQ(map->areas[0].shape, 2);
  EXPECT_EQ(map->areas[0].coords, (std::vector<int32_t>{10, 20, 110, 80}));
  EXPECT_EQ(Narrow(map->areas[0].targetPath), "OEBPS/ch.xhtml");
  EXPECT_EQ(Narrow(map->areas[0].anchor), "a");
  EXPECT_EQ(map->areas[1].shape, 4);
  EXPECT_EQ(map->areas[1].coords, (std::vector<int32_t>{-1, 2}));
  EXPECT_EQ(map->areas[2].shape, 1);
  auto images = Images();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(Narrow(images[0]->mapName), "m");
}

// --- Tables ---

TEST_F(HandlersTest, TableRowsCellsAndSpans) {
  Parse(
      "<table><thead><tr><th>h</th></tr></thead><tbody>"
      "<tr><td colspan=\"2\">a</td></tr><tr><td colspan=\"x\">b</td><td rowspan=\"3\">c</td>"
      "</tr><tr><td colspan=\"99999999999\" rowspan=\"2147483647\">d</td>"
      "<td colspan=\"-4\" rowspan=\"0\">e</td></tr></tbody>"
      "<caption>cap</caption></table>");
  const QVEHTMLTableInfo* t = OnlyTable();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->rows.size(), 4u);
  EXPECT_EQ(t->rows[0]->rowGroup, 1);
  ASSERT_EQ(t->rows[0]->cells.size(), 1u);
  EXPECT_EQ(t->rows[0]->cells[0]->header, 1);
  EXPECT_EQ(t->rows[1]->rowGroup, 0);
  struct Span {
    size_t row, cell;
    int32_t col, rowSpan;
  } spans[] = {{1, 0, 2, 1}, {2, 0, 1, 1}, {2, 1, 1, 3}, {3, 0, 1000, 65534}, {3, 1, 1, 1}};
  for (const Span& s : spans) {
    SCOPED_TRACE(s.row * 10 + s.cell);
    const QVEHTMLTableCell* c = t->rows[s.row]->cells[s.cell];
    EXPECT_EQ(c->header, 0);
    EXPECT_EQ(c->columnSpan, s.col);
    EXPECT_EQ(c->rowSpan, s.rowSpan);
    EXPECT_NE(c->openingNode, nullptr);
    EXPECT_NE(c->closingNode, nullptr);
  }
  EXPECT_NE(t->openingNode, nullptr);
  EXPECT_NE(t->closingNode, nullptr);
  for (const QVEHTMLTableRow* r : t->rows) EXPECT_NE(r->closingNode, nullptr);
  // thead and tbody make no node.
  EXPECT_EQ(Nodes(),
            "+14 +92 +100 +97 -97 -100 +100 +94 -94 -100 +100 +94 -94 +94 -94 -100 "
            "+100 +94 -94 +94 -94 -100 +17 -17 -92 -14 ");
}

TEST_F(HandlersTest, TableColumns) {
  struct Case {
    const char* columns;
    std::vector<std::pair<double, int32_t>> want;
  } cases[] = {
      {"<colgroup span=\"3\" style=\"width:20px\"></colgroup>",
       {{20, QVE_CSS_UNIT_PX}, {20, QVE_CSS_UNIT_PX}, {20, QVE_CSS_UNIT_PX}}},
      {"<colgroup span=\"3\"><col style=\"width:10px\"/></colgroup>"
       "<colgroup span=\"2\" style=\"width:5px\"></colgroup>",
       {{10, QVE_CSS_UNIT_PX}, {5, QVE_CSS_UNIT_PX}, {5, QVE_CSS_UNIT_PX}}},
      {"<col/><col style=\"width:2em\"/><col span=\"2\" style=\"width:10%\"/>",
       {{2, QVE_CSS_UNIT_EM}, {10, QVE_CSS_UNIT_PERCENT}, {10, QVE_CSS_UNIT_PERCENT}}},
      {"<col span=\"x\" style=\"width:3px\"/>", {{3, QVE_CSS_UNIT_PX}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    Fresh();
    Parse(std::string("<table style=\"font-size:16px\">") + c.columns +
          "<tr><td>a</td></tr></table>");
    const QVEHTMLTableInfo* t = OnlyTable();
    ASSERT_NE(t, nullptr);
    std::vector<std::pair<double, int32_t>> got;
    for (const QVEHTMLTableColumn& col : t->columns) got.push_back({col.widthValue, col.widthUnit});
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(HandlersTest, HostileColgroupSpanIsClamped) {
  Parse(
      "<table><colgroup span=\"2147483647\" style=\"width:1px\"></colgroup>"
      "<col span=\"99999999999\" style=\"width:2px\"/><tr><td>a</td></tr></table>");
  const QVEHTMLTableInfo* t = OnlyTable();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->columns.size(), 2000u);
}

TEST_F(HandlersTest, TableBeforeTheRangeRecordsNothing) {
  ASSERT_EQ(parser.Begin(&doc, QVEHTMLParseOptions(), L"OEBPS/ch.xhtml"), 0);
  Connect();
  parser.emitContent = 0;
  const std::string head =
      "<html><body><table><tr><td><img src=\"a.png\"/><a href=\"#x\">l</a></td></tr></table>"
      "<table><tr><td>open";
  const std::string rest = "</td></tr></table><p>kept</p></body></html>";
  ASSERT_EQ(parser.Feed(head.data(), static_cast<int32_t>(head.size()), false), 0);
  parser.emitContent = 1;
  ASSERT_EQ(parser.Feed(rest.data(), static_cast<int32_t>(rest.size()), true), 0);
  Check();
  EXPECT_TRUE(doc.GetTables().empty());
  EXPECT_TRUE(doc.GetImageItems().empty());
  EXPECT_TRUE(doc.GetLinks().empty());
  EXPECT_EQ(Nodes(), "+69 -69 ");
}

TEST_F(HandlersTest, ItemInsideAnItemKeepsTheOuterFragment) {
  Parse(
      "<ol class=\"sorvel-footnote-content\"><li class=\"sorvel-footnote-item\" id=\"a\">"
      "<table><tr><td>x<li class=\"sorvel-footnote-item\" id=\"b\">in</li>y</td></tr>"
      "</table>z</li></ol><p>after</p>");
  ASSERT_EQ(doc.GetFootnoteFragments().size(), 1u);
  const QVEHTMLStructureFrag* note = doc.FindFootnoteFragment(L"a");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->GetOpenNodeCount(), 0u);
  EXPECT_EQ(note->GetOpenTableCount(), 0u);
  EXPECT_EQ(Text(doc), "after");
}

TEST_F(HandlersTest, TableAndImageInsideTheHeadRecordNothing) {
  Parse("<p>x</p>", QVEHTMLParseOptions(),
        "<noscript><table><tr><td>h<img src=\"a.png\"/></td></tr></table></noscript>");
  EXPECT_TRUE(doc.GetTables().empty());
  EXPECT_TRUE(doc.GetImageItems().empty());
}

TEST_F(HandlersTest, ContentStoppedInsideATableClosesItsRecord) {
  ASSERT_EQ(parser.Begin(&doc, QVEHTMLParseOptions(), L"OEBPS/ch.xhtml"), 0);
  Connect();
  const std::string head = "<html><body><table><tr><td>a</td></tr>";
  const std::string rest = "<tr><td>b</td></tr></table><table><tr><td>c</td></tr></table></body></html>";
  ASSERT_EQ(parser.Feed(head.data(), static_cast<int32_t>(head.size()), false), 0);
  parser.emitContent = 0;
  ASSERT_EQ(parser.Feed(rest.data(), static_cast<int32_t>(rest.size()), true), 0);
  Check();
  ASSERT_EQ(doc.GetTables().size(), 1u);
  EXPECT_NE(doc.GetTables().begin()->second->closingNode, nullptr);
  EXPECT_EQ(doc.GetTables().begin()->second->rows.size(), 1u);
}

}  // namespace
