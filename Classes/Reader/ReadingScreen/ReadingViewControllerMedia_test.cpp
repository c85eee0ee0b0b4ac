// The reading screen's in-page viewers over books on the virtual clock:
// comics frame by frame (page-blanche repacked with a frame list), a wide
// code block, audio elements one at a time and a video opened by a pinch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/ReadingScreen/Tests/ReaderScreenTestCase.h"
#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Classes/Reader/View/Header/ReadingPageElements.h"
#include "Classes/Reader/View/Header/ReadingPanel.h"
#include "Classes/Reader/View/Header/ReadingPanelPage.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Classes/Reader/Viewer/Media/Header/ComicFrameView.h"
#include "Classes/Reader/Viewer/Media/Header/QVAudioBrowser.h"
#include "Classes/EngineBridge/Header/QVBookWrapper.h"
#include "Classes/Reader/Viewer/Media/Header/QVCodeBrowser.h"
#include "Classes/Reader/Viewer/Media/Header/QVVideoBrowser.h"
#include "Platform/Data/Header/LibZipArchive.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Classes/Reader/Menus/Header/ReadingHelpViews.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace fs = std::filesystem;

namespace {

std::string corpus(const std::string& name) { return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/" + name; }

void WritePicture(const Ref<UIView>& view, const std::string& name) {
  const auto dir = fs::path(SORVEL_BINARY_DIR) / "snapshots" / "media" / TestKit::currentProfile().name;
  fs::create_directories(dir);
  auto png = UIImagePNGRepresentation(renderView(view, TestKit::currentProfile().scale));
  if (png) png->writeToFile_atomically(nsstr((dir / (name + ".png")).string()), true);
}

// page-blanche with a frame list: two frames side by side on its first
// drawn page, the whole of the next page as a third; filed as a comic too
// when asked.
bool RepackComic(const std::string& from, const std::string& to, bool comicLayout = false) {
  auto in = LibZipArchive::new_();
  if (!in->UnzipOpenFile(nsstr(from))) return false;
  auto out = LibZipArchive::new_();
  if (!out->CreateZipFile(nsstr(to))) return false;
  bool ok = true;
  for (const auto& e : in->entryInfos()) {
    if (!in->locateFileInZip(nsstr(e.name))) continue;
    auto data = in->readCurrentFileData(nullptr);
    if (!data) continue;
    if (e.name == "EPUB/package.opf") {
      std::string opf(static_cast<const char*>(data->bytes()), data->length());
      const std::string thread =
          "<sorvel-comics-thread><frame idref='id-PageBlanche_Page_001-xhtml' boundary='0 0 788 600'/>"
          "<frame idref='id-PageBlanche_Page_001-xhtml' boundary='788 0 1577 600'/>"
          "<frame idref='id-PageBlanche_Page_002-xhtml' boundary='0 0 1577 1200'/></sorvel-comics-thread></package>";
      const auto at = opf.rfind("</package>");
      if (at == std::string::npos) return false;
      opf.replace(at, 10, thread);
      data = NSData::dataWithBytes_length(opf.data(), opf.size());
    }
    ok = ok && out->addDataToZip_newname_password_encryption(data, nsstr(e.name), nullptr, ZipEncryption::None);
  }
  in->UnzipCloseFile();
  if (comicLayout) {
    const std::string extension =
        "<sorvel-extension version=\"2.6.0\"><display-options layout=\"comics-frame\"/></sorvel-extension>";
    ok = ok && out->addDataToZip_newname_password_encryption(
                   NSData::dataWithBytes_length(extension.data(), extension.size()),
                   "META-INF/sorvel-extension.xml"_ns, nullptr, ZipEncryption::None);
  }
  return out->CloseZipFile() && ok;
}

// A book with a wide code block: one line far longer than the page.
bool WriteCodeBook(const std::string& path) {
  std::string line;
  for (int i = 0; i < 12; ++i) line += "value_" + std::to_string(i) + " = compute(value_" + std::to_string(i) + "); ";
  const std::string page =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>c</title>"
      "</head><body><p>Before the code.</p><pre class='sorvel-codeblock-interactive'>" + line + "\nreturn 0;</pre><p>After the code.</p></body></html>";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml",
       "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
       "<rootfiles><rootfile full-path=\"OPS/p.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
       "</container>"},
      {"OPS/c0.xhtml", page},
      {"OPS/toc.ncx",
       "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\"><head/>"
       "<docTitle><text>T</text></docTitle><navMap/></ncx>"},
      {"OPS/p.opf",
       "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"id\">"
       "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier id=\"id\">code-book</dc:identifier>"
       "<dc:title>Code</dc:title><dc:language>en</dc:language></metadata><manifest>"
       "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>"
       "<item id=\"c0\" href=\"c0.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
       "<spine toc=\"ncx\"><itemref idref=\"c0\"/></spine></package>"}};
  auto zip = LibZipArchive::new_();
  if (!zip->CreateZipFile(nsstr(path))) return false;
  for (const auto& [name, text] : files)
    if (!zip->addDataToZip_newname_password_encryption(NSData::dataWithBytes_length(text.data(), text.size()),
                                                       nsstr(name), nullptr, ZipEncryption::None))
      return false;
  return zip->CloseZipFile();
}

// A second of silence as a stereo 16-bit WAV.
std::string Wav() {
  const uint32_t data = 44100 * 4;
  std::string out = "RIFF";
  auto u32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  u32(36 + data);
  out += "WAVEfmt ";
  u32(16);
  out += std::string("\x01\x00\x02\x00", 4);
  u32(44100);
  u32(44100 * 4);
  out += std::string("\x04\x00\x10\x00", 4);
  out += "data";
  u32(data);
  out.resize(out.size() + data, '\0');
  return out;
}

// A chapter read aloud from two sound files, so the book opens both.
bool WriteSoundBook(const std::string& path) {
  const std::string page =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>s</title>"
      "</head><body><p id=\"a\">One.</p><p id=\"b\">Two.</p></body></html>";
  const std::string smil =
      "<smil xmlns=\"http://www.w3.org/ns/SMIL\" version=\"3.0\"><body>"
      "<par><text src=\"c0.xhtml#a\"/><audio src=\"a.wav\" clipBegin=\"0s\" clipEnd=\"0.5s\"/></par>"
      "<par><text src=\"c0.xhtml#b\"/><audio src=\"b.wav\" clipBegin=\"0s\" clipEnd=\"0.5s\"/></par></body></smil>";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml",
       "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
       "<rootfiles><rootfile full-path=\"OPS/p.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
       "</container>"},
      {"OPS/c0.xhtml", page},
      {"OPS/c0.smil", smil},
      {"OPS/a.wav", Wav()},
      {"OPS/b.wav", Wav()},
      {"OPS/toc.ncx",
       "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\"><head/>"
       "<docTitle><text>T</text></docTitle><navMap/></ncx>"},
      {"OPS/p.opf",
       "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"id\">"
       "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier id=\"id\">sound-book</dc:identifier>"
       "<dc:title>Sound</dc:title><dc:language>en</dc:language></metadata><manifest>"
       "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>"
       "<item id=\"s0\" href=\"c0.smil\" media-type=\"application/smil+xml\"/>"
       "<item id=\"a\" href=\"a.wav\" media-type=\"audio/wav\"/><item id=\"b\" href=\"b.wav\" media-type=\"audio/wav\"/>"
       "<item id=\"c0\" href=\"c0.xhtml\" media-type=\"application/xhtml+xml\" media-overlay=\"s0\"/></manifest>"
       "<spine toc=\"ncx\"><itemref idref=\"c0\"/></spine></package>"}};
  auto zip = LibZipArchive::new_();
  if (!zip->CreateZipFile(nsstr(path))) return false;
  for (const auto& [name, text] : files)
    if (!zip->addDataToZip_newname_password_encryption(NSData::dataWithBytes_length(text.data(), text.size()),
                                                       nsstr(name), nullptr, ZipEncryption::None))
      return false;
  return zip->CloseZipFile();
}


class ReaderMediaTest : public reading_screen_test::ReaderScreenTestCase {
 protected:
  ReaderMediaTest() : ReaderScreenTestCase("reader-media") {}
  void SetUp() override {
    ReaderScreenTestCase::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    TestKit::useProfile(profile());
  }
  virtual const char* profile() const { return "iphone6plus"; }
  Ref<ReadingViewController> show(const std::string& path) { return showFile(path); }
  Ref<ReadingPanelPage> shownPage() {
    auto panel = screen->readingView()->curPanel();
    return panel && !panel->readingPages().empty() ? panel->readingPages().front() : nullptr;
  }
  fs::path scratch(const std::string& name) {
    fs::create_directories(root_ / "made");
    return root_ / "made" / name;
  }
};

// The viewers' pictures on both devices.
class ReaderMediaDeviceTest : public ReaderMediaTest, public ::testing::WithParamInterface<const char*> {
 protected:
  const char* profile() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Devices, ReaderMediaDeviceTest, ::testing::Values("iphone6plus", "ipad"));

TEST_P(ReaderMediaDeviceTest, ComicViewZoomsOutOfItsFrameAndBack) {
  const std::string book = scratch("page-blanche-comics.epub").string();
  if (!fs::exists(corpus("epub/page-blanche.epub"))) GTEST_SKIP() << "the corpus is needed";
  ASSERT_TRUE(RepackComic(corpus("epub/page-blanche.epub"), book));
  ASSERT_TRUE(show(book));
  AccountManager::sharedManager()->userSetting()->setComicSwitchAnim(true);
  auto ds = screen->readingDataSource();
  ASSERT_EQ(ds->comicFrameViewTotalFrameCount(), 3);
  const CGRect box = CGRectMake(40, 100, 150, 120);
  screen->openComicViewForFrameIndex_boundaryOnPage(0, box);
  auto comic = screen->curComicView();
  ASSERT_TRUE(comic);
  EXPECT_TRUE(screen->isAnimation());
  EXPECT_EQ(comic->currentFrameIndex(), 0);
  EXPECT_TRUE(comic->imgView()->image());
  EXPECT_EQ(comic->superview(), screen->readingView()->superview());
  // A second open while one is shown does nothing.
  screen->openComicViewForFrameIndex_boundaryOnPage(1, box);
  EXPECT_EQ(screen->curComicView(), comic);
  TestKit::advance(0.61);
  EXPECT_FALSE(screen->isAnimation());
  EXPECT_TRUE(CGAffineTransformIsIdentity(comic->transform()));
  EXPECT_TRUE(CGRectEqualToRect(comic->frame(), screen->readingView()->frame()));

  // Frames of one page slide; the next page fades in over 0.7 s.
  comic->setCurrentFrameIndex(1);
  EXPECT_EQ(comic->snapshotView(), nullptr);
  TestKit::advance(0.71);
  comic->setCurrentFrameIndex(2);
  ASSERT_TRUE(comic->snapshotView());
  TestKit::advance(0.35);
  WritePicture(window, "comic_mid_move");
  TestKit::advance(0.4);
  EXPECT_EQ(comic->snapshotView(), nullptr);

  // A tap in comic mode leaves it, zooming back in 0.6 s.
  ds->bookSetting()->setComicFrameIndex(2);
  screen->toggleComicModeByClickingPoint(CGPointMake(100, 100));
  EXPECT_EQ(ds->bookSetting()->comicFrameIndex(), -1);
  EXPECT_TRUE(screen->isAnimation());
  TestKit::advance(0.61);
  EXPECT_EQ(screen->curComicView(), nullptr);
  EXPECT_EQ(comic->superview(), nullptr);
  EXPECT_FALSE(screen->isAnimation());
  // Closed at once, without an animation.
  screen->openComicViewForFrameIndex_boundaryOnPage(0, box);
  TestKit::advance(0.61);
  bool done = false;
  screen->closeComicViewAnimated_withCompletion(false, [&done] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_EQ(screen->curComicView(), nullptr);
}

// A page with comic frames teaches the double tap once the tap-zone help was
// seen, and only while the hint itself is unseen.
TEST_F(ReaderMediaTest, ComicFramesOfferTheDoubleTapHint) {
  const std::string book = scratch("page-blanche-hint.epub").string();
  if (!fs::exists(corpus("epub/page-blanche.epub"))) GTEST_SKIP() << "the corpus is needed";
  ASSERT_TRUE(RepackComic(corpus("epub/page-blanche.epub"), book, true));
  struct Case {
    const char* name;
    bool readingHelpSeen, hintSeen, shown;
  };
  const Case cases[] = {
      {"after the tap-zone help", true, false, true},
      {"before the tap-zone help", false, false, false},
      {"hint already seen", true, true, false},
  };
  constexpr NSInteger kComicHintTag = 5645 + 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto us = AccountManager::sharedManager()->userSetting();
    us->setHelpReading(c.readingHelpSeen);
    us->setHelpComicDoubleClick(c.hintSeen);
    ASSERT_TRUE(show(book));
    auto view = screen->readingView();
    for (int i = 0; i < 4 && !view->currentPageHasComicFrame(); ++i)
      view->turnPageToNext_withStyle_andTime_locked(true, kReadingTurnJump, 0, false);
    ASSERT_TRUE(view->currentPageHasComicFrame());
    TestKit::advance(0.5);
    auto hint = screen->view()->viewWithTag(kComicHintTag);
    EXPECT_EQ(hint != nullptr, c.shown);
    if (hint) {
      EXPECT_EQ(hint->alpha(), 1);
      WritePicture(window, "comic_double_tap_hint");
    }
    close();
  }
}

TEST_P(ReaderMediaDeviceTest, CodeBlockOpensOverTheViewAndGoesBack) {
  const std::string book = scratch("code.epub").string();
  ASSERT_TRUE(WriteCodeBook(book));
  ASSERT_TRUE(show(book));
  auto page = shownPage();
  ASSERT_TRUE(page);
  auto blocks = screen->readingDataSource()->getPreBlockForIndex(page->pageNumber());
  ASSERT_TRUE(blocks && blocks->count() == 1);
  auto record = as<QVEHitTestObjectInfo>(blocks->objectAtIndex(0));
  ASSERT_TRUE(record);
  // The page shows its block through the code viewer made for it.
  auto viewers = page->codeBrowsers();
  ASSERT_TRUE(viewers && viewers->count() == 1);
  auto code = as<QVCodeBrowser>(viewers->objectAtIndex(0));
  ASSERT_TRUE(code);
  EXPECT_TRUE(CGRectEqualToRect(code->frame(), record->boundingBox()));
  EXPECT_EQ(code->superview(), page);
  WritePicture(window, "code_on_page");

  // A tap on its icon opens it.
  const CGRect icon = code->triggerRect();
  TestKit::tap(TestKit::pointIn(code, CGPointMake(CGRectGetMidX(icon) - 8, CGRectGetMidY(icon) - 8)));
  TestKit::advance(0.35);
  EXPECT_EQ(screen->curCodeBrowser(), code);
  ASSERT_TRUE(code->codeImageView()->image());
  EXPECT_GT(code->codeImageView()->image()->size().width, record->boundingBox().size.width / 2);
  EXPECT_EQ(code->superview(), screen->readingView());
  TestKit::advance(0.41);
  EXPECT_FALSE(screen->isAnimation());
  EXPECT_TRUE(CGRectEqualToRect(code->frame(), screen->readingView()->bounds()));
  // The page's code markers hide while it is open.
  EXPECT_EQ(code->scrollView()->alpha(), 1);
  EXPECT_EQ(code->scrollContent()->frame().origin.x, 0);
  EXPECT_TRUE(code->iconView()->isHidden());
  WritePicture(window, "code_open");
  // A second open is ignored.
  auto other = QVCodeBrowser::alloc()->initWithFrame(CGRectMake(0, 0, 100, 50));
  screen->openCodeBrowser(other);
  EXPECT_EQ(screen->curCodeBrowser(), code);

  // A tap while it is open closes it.
  TestKit::tap(TestKit::centerOf(screen->readingView()));
  TestKit::advance(0.7);
  EXPECT_EQ(screen->curCodeBrowser(), nullptr);
  EXPECT_EQ(code->superview(), page);
  EXPECT_TRUE(CGRectEqualToRect(code->frame(), record->boundingBox()));
  EXPECT_EQ(code->codeImageView()->image(), nullptr);
  EXPECT_EQ(code->scrollView()->alpha(), 0);
  EXPECT_FALSE(code->iconView()->isHidden());
}

// Two sounds of a book on its page: a tap plays one, a tap on the other
// pauses it; a video that starts pauses the sound.
TEST_F(ReaderMediaTest, OneMediumPlaysAtATime) {
  const std::string book = scratch("sound.epub").string();
  ASSERT_TRUE(WriteSoundBook(book));
  ASSERT_TRUE(show(book));
  auto page = shownPage();
  ASSERT_TRUE(page);
  auto wrapper = screen->readingDataSource()->bookWrapper();
  auto pars = wrapper->getChapterMediaOverlayParInfo(0);
  ASSERT_TRUE(pars && pars->count() == 2);
  std::vector<Ref<QVAudioBrowser>> sounds;
  for (NSUInteger i = 0; i < 2; ++i) {
    auto url = as<QVESmilParInfo>(pars->objectAtIndex(i))->audioURL();
    auto info = QVEHitTestObjectInfo::new_();
    info->setObjType(6);
    info->setMediaInfo(MediaObjectInfo::new_());
    info->mediaInfo()->setStream(wrapper->getChapterMedia_withUrl(0, url));
    info->mediaInfo()->setSrcUrl(url);
    auto b = QVAudioBrowser::alloc()->initWithFrame_andQVEObjectInfo(CGRectMake(20, 40 + 80.0 * i, 50, 50), info);
    page->addSubview(b);
    page->audioBrowsers()->addObject(b);
    sounds.push_back(b);
  }
  TestKit::tap(TestKit::centerOf(sounds[0]));
  TestKit::advance(0.35);
  EXPECT_TRUE(sounds[0]->isPlaying());
  TestKit::tap(TestKit::centerOf(sounds[1]));
  TestKit::advance(0.35);
  EXPECT_FALSE(sounds[0]->isPlaying());
  EXPECT_TRUE(sounds[1]->isPlaying());
  EXPECT_EQ(screen->curAudioBrowser(), sounds[1]);
  // A second tap on the current one plays it again from the start.
  TestKit::tap(TestKit::centerOf(sounds[1]));
  TestKit::advance(0.35);
  EXPECT_TRUE(sounds[1]->isPlaying());
  EXPECT_LT(sounds[1]->progress(), 0.5f);

  auto info = QVEHitTestObjectInfo::new_();
  info->setObjType(5);
  info->setMediaInfo(MediaObjectInfo::new_());
  auto video = QVVideoBrowser::alloc()->initWithFrame_andQVEObjectInfo(CGRectMake(100, 300, 160, 120), info);
  page->addSubview(video);
  screen->playVideo(video, false);
  EXPECT_EQ(screen->curVideoBrowser(), video);
  EXPECT_FALSE(sounds[1]->isPlaying());
}

TEST_F(ReaderMediaTest, OneAudioAtATimeAndPinchedVideo) {
  if (!fs::exists(corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "the corpus is needed";
  ASSERT_TRUE(show(corpus("epub/moby-dick.epub")));
  auto page = shownPage();
  ASSERT_TRUE(page);
  auto element = [](bool controls) {
    auto info = QVEHitTestObjectInfo::new_();
    info->setObjType(6);
    info->setMediaInfo(MediaObjectInfo::new_());
    info->mediaInfo()->setControls(controls);
    info->mediaInfo()->setSrcUrl(nsstr("a.mp3"));
    return info;
  };
  auto first = QVAudioBrowser::alloc()->initWithFrame_andQVEObjectInfo(CGRectMake(20, 20, 40, 40), element(false));
  auto second = QVAudioBrowser::alloc()->initWithFrame_andQVEObjectInfo(CGRectMake(20, 80, 40, 40), element(false));
  page->addSubview(first);
  page->addSubview(second);
  screen->showAudioPlayer(first);
  EXPECT_EQ(screen->curAudioBrowser(), first);
  EXPECT_TRUE(first->readingViewController().lock());
  screen->showAudioPlayer(second);
  EXPECT_EQ(screen->curAudioBrowser(), second);
  EXPECT_FALSE(first->readingViewController().lock());
  // With controls: the panel opens in a popover of 300 x 90.
  auto withPanel = QVAudioBrowser::alloc()->initWithFrame_andQVEObjectInfo(CGRectMake(20, 140, 40, 40), element(true));
  page->addSubview(withPanel);
  page->audioBrowsers()->addObject(withPanel);
  TestKit::tap(TestKit::centerOf(withPanel));
  TestKit::advance(0.35);
  auto panel = std::dynamic_pointer_cast<AudioPlayerViewController>(screen->popController());
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->audioBrowser(), withPanel);
  screen->hideAllPopController();
  TestKit::advance(0.5);

  // A video on the page, pinched open past 1.5: one open per pinch.
  auto info = QVEHitTestObjectInfo::new_();
  info->setObjType(5);
  info->setMediaInfo(MediaObjectInfo::new_());
  info->mediaInfo()->setSrcUrl(nsstr("v.mp4"));
  const CGRect box = CGRectMake(60, 200, 240, 180);
  auto video = QVVideoBrowser::alloc()->initWithFrame_andQVEObjectInfo(box, info);
  page->addSubview(video);
  page->videoBrowsers()->addObject(video);
  const CGPoint c = TestKit::pointIn(video, CGPointMake(120, 90));
  TestKit::pinch(c, 40, 56, 0.2);  // 1.4: nothing
  EXPECT_FALSE(video->isHidden());
  TestKit::advance(0.5);
  TestKit::pinch(c, 40, 100, 0.2);
  // The stand-in grows to the screen; the video then plays full screen
  // (this one has no stream, so the failure shows instead).
  EXPECT_TRUE(video->isHidden());
  TestKit::advance(0.31);
  EXPECT_FALSE(video->isHidden());
  TestKit::advance(2);

  // What was taken out of the book goes when it closes.
  const fs::path tmp(NSTemporaryDirectory()->utf8());
  for (const char* folder : {"AudioCache", "VideoCache"}) {
    fs::create_directories(tmp / folder / "sub");
    std::ofstream(tmp / folder / "sub" / "x") << "x";
  }
  close();
  EXPECT_FALSE(fs::exists(tmp / "AudioCache"));
  EXPECT_FALSE(fs::exists(tmp / "VideoCache"));
}

}  // namespace
