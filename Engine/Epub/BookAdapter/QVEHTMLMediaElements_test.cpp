// Audio, video and 3D-model elements through the chapter parse of an
// in-memory book: the items recorded and the object pieces placed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Epub/BookAdapter/Header/QVEHTMLBookAdapter.h"
#include "Engine/Epub/BookAdapter/Header/QVEHTMLStructureDump.h"
#include "Engine/Epub/Html/Header/QVEHTMLParseDriver.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureCheck.h"
#include "Engine/Kernel/Text/Header/KernelUtil.h"

namespace {

std::string Narrow(const UnicodeString& s) {
  std::string out;
  for (uint64_t i = 0; i < s.GetLength(); ++i) out += static_cast<char>(s.GetBuffer()[i]);
  return out;
}

// The signature and IHDR chunk of a PNG: all a header reader needs.
std::string PngHeader(uint32_t width, uint32_t height) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  png += std::string("\0\0\0\x0dIHDR", 8);
  for (uint32_t v : {width, height})
    for (int k = 24; k >= 0; k -= 8) png += static_cast<char>((v >> k) & 0xff);
  png += std::string("\x08\x06\0\0\0", 5);
  png += std::string("\0\0\0\0", 4);
  return png;
}

class MediaTest : public ::testing::Test {
 protected:
  // The chapter's html, parsed as the book model parses it.
  void Parse(const std::string& body) {
    html = "<html><head></head><body>" + body + "</body></html>";
    QVEHTMLBookAdapter fresh;
    fresh.AddEntry("OPS/ch.xhtml", html);
    fresh.AddEntry("OPS/p.png", PngHeader(640, 360));
    fresh.AddEntry("OPS/ph.png", PngHeader(100, 50));
    fresh.AddEntry("OPS/m.png", PngHeader(200, 100));
    fresh.AddSpineItem("OPS/ch.xhtml");
    ASSERT_EQ(fresh.ParseEntry(fresh.GetSpinePath(0), 0, false, &driver), 0);
    doc = driver->structureDoc.get();
    std::string problem;
    EXPECT_TRUE(ValidateStructure(*doc, &problem)) << problem;
  }
  std::vector<const HTMLContentPiece*> ObjectPieces() const {
    std::vector<const HTMLContentPiece*> out;
    for (const QVEHTMLParagraph& p : doc->GetParagraphs())
      for (const HTMLContentPiece& piece : p)
        if (piece.kind == QVE_PIECE_OBJECT) out.push_back(&piece);
    return out;
  }
  const QVEHTMLMediaItem& OnlyMedia() const {
    EXPECT_EQ(doc->GetMediaItems().size(), 1u);
    return doc->GetMediaItems().begin()->second;
  }

  std::string html;
  std::unique_ptr<QVEHTMLParseDriver> driver;
  QVEHTMLStructureDoc* doc = nullptr;
};

TEST_F(MediaTest, VideoWithPosterTakesThePosterBox) {
  struct Case {
    const char* style;
    double width, height;
  } cases[] = {{"", 640, 360}, {" style='width:320px'", 320, 180}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    Parse(std::string("<p>x <video class='sorvel-video' poster='p.png' src='v.mp4' "
                      "controls='controls'") +
          c.style + "></video></p>");
    if (HasFatalFailure()) return;
    const QVEHTMLMediaItem& m = OnlyMedia();
    EXPECT_EQ(m.mediaType, 1);
    EXPECT_EQ(m.valid, 1);
    EXPECT_EQ(m.controls, 1);
    EXPECT_EQ(m.autoplay, 0);
    EXPECT_EQ(Narrow(m.posterPath), "OPS/p.png");
    EXPECT_EQ(m.posterWidth, 640u);
    EXPECT_EQ(m.posterHeight, 360u);
    ASSERT_EQ(m.sources.size(), 1u);
    EXPECT_EQ(Narrow(m.sources[0].path), "OPS/v.mp4");
    EXPECT_EQ(m.sources[0].mediaType, 0);
    EXPECT_DOUBLE_EQ(m.cssWidth.value, c.width);
    EXPECT_DOUBLE_EQ(m.cssHeight.value, c.height);
    EXPECT_EQ(m.cssWidth.unit, QVE_CSS_UNIT_PX);
    const auto pieces = ObjectPieces();
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0]->subKind, 12);
    EXPECT_DOUBLE_EQ(pieces[0]->style->boxWidth, 640);
    EXPECT_DOUBLE_EQ(pieces[0]->style->boxHeight, 360);
    EXPECT_DOUBLE_EQ(pieces[0]->style->objectWidth.value, c.width);
    EXPECT_DOUBLE_EQ(pieces[0]->style->objectHeight.value, c.height);
    EXPECT_EQ(pieces[0]->style->placement, 2);
  }
}

TEST_F(MediaTest, VideoWithoutReadablePosterIsInvalid) {
  Parse("<p><video class='sorvel-video' poster='missing.png' src='v.mp4'></video></p>");
  if (HasFatalFailure()) return;
  const QVEHTMLMediaItem& m = OnlyMedia();
  EXPECT_EQ(m.valid, 0);
  EXPECT_EQ(m.cssWidth.unit, QVE_CSS_UNIT_UNSET);
  ASSERT_EQ(ObjectPieces().size(), 1u);
  EXPECT_DOUBLE_EQ(ObjectPieces()[0]->style->boxWidth, 0);
}

TEST_F(MediaTest, AudioWithSourceTrackAndDroppedText) {
  Parse("<p>before <audio class='sorvel-audio' placeholder='ph.png' title='Song' "
        "preload='none' mediagroup='g'>no player here"
        "<source src='a.mp3' type='audio/mpeg'/>"
        "<track kind='captions' srclang='en' src='c.vtt' label='English' default='default'/>"
        "<track src='x.vtt'/><track/></audio> after</p>");
  if (HasFatalFailure()) return;
  const QVEHTMLMediaItem& m = OnlyMedia();
  EXPECT_EQ(m.mediaType, 2);
  EXPECT_EQ(m.hasTitle, 1);
  EXPECT_EQ(Narrow(m.title), "Song");
  EXPECT_EQ(m.preload, 2);
  EXPECT_EQ(m.hasMediaGroup, 1);
  EXPECT_EQ(Narrow(m.mediaGroup), "g");
  EXPECT_EQ(Narrow(m.posterPath), "OPS/ph.png");
  EXPECT_EQ(m.valid, 1);
  ASSERT_EQ(m.sources.size(), 1u);
  EXPECT_EQ(Narrow(m.sources[0].path), "OPS/a.mp3");
  EXPECT_EQ(m.sources[0].mediaType, 21);
  // The track without attributes adds nothing.
  ASSERT_EQ(m.tracks.size(), 2u);
  EXPECT_EQ(m.tracks[0].kind, 2);
  EXPECT_EQ(m.tracks[0].language, LanguageTagToId("en"));
  EXPECT_NE(m.tracks[0].language, 0);
  EXPECT_EQ(m.tracks[0].isDefault, 1);
  EXPECT_EQ(Narrow(m.tracks[0].label), "English");
  EXPECT_EQ(Narrow(m.tracks[0].path), "OPS/c.vtt");
  EXPECT_EQ(m.tracks[1].kind, 0);
  EXPECT_EQ(m.tracks[1].isDefault, 0);
  EXPECT_EQ(ChapterText(*doc).find("no player"), std::string::npos) << ChapterText(*doc);
  const auto pieces = ObjectPieces();
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0]->subKind, 13);
  // The piece's range runs from the start tag to the end of the end tag.
  const size_t start = html.find("<audio");
  const size_t end = html.find("</audio>") + 8;
  EXPECT_EQ(pieces[0]->sourceOffset, start);
  EXPECT_EQ(pieces[0]->sourceOffset + pieces[0]->sourceLength, end);
}

TEST_F(MediaTest, ObjectVideoTakesItsSourceAndPosterParam) {
  Parse("<p><object class='sorvel-video' type='video/mp4' data='v.mp4'>"
        "<param name='poster' value='p.png'/><param name='controls' value='yes'/>"
        "<param name='other' value='x'/></object></p>");
  if (HasFatalFailure()) return;
  const QVEHTMLMediaItem& m = OnlyMedia();
  EXPECT_EQ(m.mediaType, 1);
  ASSERT_EQ(m.sources.size(), 1u);
  EXPECT_EQ(Narrow(m.sources[0].path), "OPS/v.mp4");
  EXPECT_EQ(m.sources[0].mediaType, 18);
  EXPECT_EQ(Narrow(m.posterPath), "OPS/p.png");
  EXPECT_EQ(m.posterWidth, 640u);
  EXPECT_EQ(m.posterHeight, 360u);
  EXPECT_EQ(m.controls, 1);
  const auto pieces = ObjectPieces();
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0]->subKind, 12);
  // The param resized the piece appended at the object.
  EXPECT_DOUBLE_EQ(pieces[0]->style->boxWidth, 640);
  EXPECT_DOUBLE_EQ(pieces[0]->style->boxHeight, 360);
  EXPECT_DOUBLE_EQ(pieces[0]->style->objectWidth.value, 640);
  EXPECT_EQ(pieces[0]->style->objectWidth.unit, QVE_CSS_UNIT_PX);
}

TEST_F(MediaTest, AudioObjectParams) {
  Parse("<p><object class='sorvel-audio' data='a.mp3' type='audio/mpeg'>"
        "<param name='placeholder' value='ph.png'/><param name='activestate' value='on.png'/>"
        "<param name='smil' value='a.smil'/><param name='title' value='Tune'/>"
        "<param name='controls' value='YES'/></object></p>");
  if (HasFatalFailure()) return;
  const QVEHTMLMediaItem& m = OnlyMedia();
  EXPECT_EQ(m.mediaType, 2);
  EXPECT_EQ(Narrow(m.posterPath), "OPS/ph.png");
  EXPECT_EQ(m.posterWidth, 100u);
  EXPECT_EQ(Narrow(m.activeStatePath), "OPS/on.png");
  EXPECT_EQ(Narrow(m.smilPath), "OPS/a.smil");
  EXPECT_EQ(Narrow(m.title), "Tune");
  EXPECT_EQ(m.hasTitle, 1);
  // Only exactly "yes" turns the controls on.
  EXPECT_EQ(m.controls, 0);
  ASSERT_EQ(m.sources.size(), 1u);
  EXPECT_EQ(m.sources[0].mediaType, 21);
}

TEST_F(MediaTest, UnclassedAndFootnoteMediaRecordNothing) {
  Parse("<p><video src='v.mp4' poster='p.png'></video></p>"
        "<ol class='sorvel-footnote-content'><li class='sorvel-footnote-item' id='n1'>"
        "<video class='sorvel-video' src='v.mp4'></video>"
        "<object class='sorvel-3dmodel' data='m.dae'></object></li></ol>"
        "<p><video class='sorvel-video'></video></p>");
  if (HasFatalFailure()) return;
  // Only the last video, whose class is an attribute, is recorded.
  const QVEHTMLMediaItem& m = OnlyMedia();
  EXPECT_TRUE(m.sources.empty());
  EXPECT_EQ(m.valid, 0);
  EXPECT_TRUE(doc->Get3dModelItems().empty());
  EXPECT_EQ(ObjectPieces().size(), 1u);
  for (const auto& note : doc->GetFootnoteFragments()) {
    EXPECT_TRUE(note.second->GetMediaItems().empty());
    EXPECT_TRUE(note.second->Get3dModelItems().empty());
  }
}

TEST_F(MediaTest, ModelWithPosterAndTextures) {
  Parse("<p><object class='sorvel-3dmodel' data='m.dae' type='model/vnd.collada+xml'>"
        "<param name='poster' value='m.png'/><param name='texture' value='t1.png'/>"
        "<param name='texture' value='t2.png'/></object></p>");
  if (HasFatalFailure()) return;
  ASSERT_EQ(doc->Get3dModelItems().size(), 1u);
  const QVEHTML3dModelItem& m = doc->Get3dModelItems().begin()->second;
  EXPECT_EQ(Narrow(m.modelPath), "OPS/m.dae");
  EXPECT_EQ(m.mediaType, 24);
  EXPECT_EQ(Narrow(m.posterPath), "OPS/m.png");
  EXPECT_EQ(m.posterWidth, 200u);
  EXPECT_EQ(m.posterHeight, 100u);
  EXPECT_EQ(m.valid, 1);
  ASSERT_EQ(m.texturePaths.size(), 2u);
  EXPECT_EQ(Narrow(m.texturePaths[0]), "OPS/t1.png");
  EXPECT_EQ(Narrow(m.texturePaths[1]), "OPS/t2.png");
  const auto pieces = ObjectPieces();
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0]->subKind, 14);
  EXPECT_EQ(pieces[0]->style->verticalAlign, 3);
  EXPECT_DOUBLE_EQ(pieces[0]->style->boxWidth, 200);
  EXPECT_DOUBLE_EQ(pieces[0]->style->boxHeight, 100);
  EXPECT_TRUE(doc->GetMediaItems().empty());
}

TEST_F(MediaTest, ModelPosterThatCannotBeReadClearsValid) {
  Parse("<p><object class='sorvel-3dmodel' data='m.dae'>"
        "<param name='poster' value='none.png'/></object></p>");
  if (HasFatalFailure()) return;
  ASSERT_EQ(doc->Get3dModelItems().size(), 1u);
  EXPECT_EQ(doc->Get3dModelItems().begin()->second.valid, 0);
}

}  // namespace
