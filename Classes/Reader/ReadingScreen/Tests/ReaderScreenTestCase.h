#pragma once
// The reading screen over a book imported from the corpus on a fresh
// device, at a profile, on the virtual clock: the fixture the screen's
// content and selection-menu tests share.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/EngineBridge/Header/QVFlowPosWrapper.h"
#include "Classes/EngineBridge/Header/QVPageWrapper.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Personal/Header/UserReadingStats.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Classes/Reader/View/Header/ReadingPanel.h"
#include "Classes/Reader/View/Header/ReadingPanelPage.h"
#include "Classes/Reader/ImageBrowser/Header/QVImageBrowser.h"
#include "Classes/Reader/Panels/Header/FootNoteViewController.h"
#include "Classes/Reader/Panels/Header/NotesViewController.h"
#include "Classes/Reader/Panels/Header/SearchTextViewController.h"
#include "Platform/UIKit/Header/UITextView.h"
#include "Classes/ReadingData/Header/BookmarkModel.h"
#include "Classes/ReadingData/Header/DigestModel.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/Media/Header/MessageUI.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIScreen.h"


namespace reading_screen_test {

namespace fs = std::filesystem;

inline std::string corpusPath(const std::string& name) {
  return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/" + name;
}

class ReaderScreenTestCase : public TestKit::UITestCase {
 protected:
  explicit ReaderScreenTestCase(std::string device) : device_(std::move(device)) {}
  void SetUp() override {
    UITestCase::SetUp();
    if (!fs::exists(reading_screen_test::kSerif)) GTEST_SKIP() << "fonts-dejavu-core is needed";
    ASSERT_TRUE(reading_screen_test::startReadingDevice(device_.c_str(), SORVEL_APP_BUNDLE, SORVEL_BINARY_DIR,
                                                        &root_, &hub));
    engine_ = true;
  }
  void TearDown() override {
    close();
    TestKit::runUntilIdle();
    if (engine_) {
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    std::error_code ec;
    fs::remove_all(root_, ec);
    UITestCase::TearDown();
  }
  // Opens the book on a screen pushed in a navigation controller, as the
  // shell does; nil when the corpus is absent.
  Ref<ReadingViewController> show(const std::string& file) { return showFile(corpusPath(file)); }
  // The same for a book file anywhere (one a test made).
  Ref<ReadingViewController> showFile(const std::string& path) {
    if (!fs::exists(path)) return nullptr;
    auto book = hub->bookManager()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(nsstr(path)), false);
    if (!book) return nullptr;
    return showID(book->bookID());
  }
  // The same for a book already imported.
  Ref<ReadingViewController> showID(const Ref<NSString>& bookID) {
    Ref<NSString> error;
    screen = ReadingViewController::alloc()->initWithBookPath_orBookID_withPassword_error(nullptr, bookID,
                                                                                          nullptr, &error);
    if (!screen) return nullptr;
    window = TestKit::makeKeyWindow();
    nav = UINavigationController::alloc()->initWithRootViewController(screen);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    TestKit::runUntilIdle();
    return screen;
  }
  void close() {
    if (!screen) return;
    screen->prepareCloseBook();
    screen->onClose();
    if (window) window->setRootViewController(nullptr);
    screen = nullptr;
    nav = nullptr;
    TestKit::runUntilIdle();
  }
  Ref<ReadingViewDataSource> ds() { return screen->readingDataSource(); }
  // The first page from the start whose text holds the words.
  ReadingIndex pageWith(const std::string& words, int limit = 60) {
    ReadingIndex i = ReadingIndexFirstPage();
    for (int n = 0; n < limit && i.type != 0; ++n, i = ds()->getNextIndexByIndex(i)) {
      Ref<NSString> text;
      Ref<NSArray> positions;
      drawn(i);
      ds()->getTextContent_positions_byPageIndex(&text, &positions, i);
      if (text && text->utf8().find(words) != std::string::npos) return i;
    }
    return ReadingIndex{};
  }
  Ref<QVPageWrapper> drawn(const ReadingIndex& i) {
    bool error = false;
    (void)ds()->getImageByIndex_scale_bounds_isError(i, 1, CGRectMake(0, 0, 1, 1), &error);
    return ds()->getPage(i);
  }
  // The rectangles of characters [from, to) of the words on the shown page,
  // in the reading view's points.
  std::vector<CGRect> rectsOf(const std::string& words, NSUInteger from, NSUInteger to) {
    auto view = screen->readingView();
    ReadingIndex i = view->curReadingIndex();
    Ref<NSString> text;
    Ref<NSArray> positions;
    ds()->getTextContent_positions_byPageIndex(&text, &positions, i);
    if (!text || !positions) return {};
    NSRange r = text->rangeOfString(nsstr(words));
    if (r.location == NSNotFound || r.location + to >= positions->count()) return {};
    auto at = [&](NSUInteger k) {
      return NSValue_QVFlowPosition::flowPostionValue(positions->objectAtIndexAs<NSValue>(r.location + k));
    };
    auto data = ds()->getPage(i)->getTextContentDataFromFlowStart_toEnd(at(from), at(to));
    std::vector<CGRect> out;
    auto page = view->curPanel()->readingPages().front();
    for (NSUInteger k = 0; data && data->textRects() && k < data->textRects()->count(); ++k) {
      CGRect c = data->textRects()->objectAtIndexAs<NSValue>(k)->CGRectValue();
      out.push_back(page->convertRect_toView(c, view));
    }
    return out;
  }
  CGPoint toWindow(CGPoint p) { return screen->readingView()->convertPoint_toView(p, window); }
  Ref<UIPanGestureRecognizer> pan() {
    auto g = std::static_pointer_cast<UIPanGestureRecognizer>(UIPanGestureRecognizer::alloc()->init());
    screen->readingView()->addGestureRecognizer(g);
    return g;
  }
  // Selects the words by pressing the first and dragging the end handle
  // to the last character, as a reader does.
  void selectWords(const std::string& words, NSUInteger length) {
    auto first = rectsOf(words, 0, 1);
    auto last = rectsOf(words, length - 1, length);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(last.empty());
    auto view = screen->readingView();
    view->selectByPoint(CGPointMake(CGRectGetMidX(first[0]), CGRectGetMidY(first[0])));
    view->selectEnd();
    ASSERT_TRUE(view->isSelectString());
    auto g = pan();
    // The handles sit in the shown panel's coordinates.
    CGPoint end = view->curPanel()->convertPoint_toView(view->selectEndPoint(), view);
    TestKit::simulate(g, UIGestureRecognizerStateBegan, toWindow(end));
    screen->selectPan(g);
    CGRect target = last.back();
    TestKit::simulate(g, UIGestureRecognizerStateChanged,
                      toWindow(CGPointMake(CGRectGetMaxX(target) + 1, CGRectGetMidY(target))));
    screen->selectPan(g);
    loupeSeen = screen->loupeView();
    if (loupeSeen) loupeFrame = loupeSeen->frame();
    TestKit::simulate(g, UIGestureRecognizerStateEnded,
                      toWindow(CGPointMake(CGRectGetMaxX(target) + 1, CGRectGetMidY(target))));
    screen->selectPan(g);
  }

  Ref<AccountManager> hub;
  Ref<ReadingViewController> screen;
  Ref<UINavigationController> nav;
  Ref<UIWindow> window;
  Ref<UIImageView> loupeSeen;
  CGRect loupeFrame{};
  fs::path root_;
  bool engine_ = false;
  std::string device_;
};

}  // namespace reading_screen_test
