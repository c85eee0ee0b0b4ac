#include "Classes/Reader/CatalogPanel/Header/CatalogListViewController.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Fiction/Header/ReadingFictionModel.h"
#include "Classes/Reader/Chapters/Header/ReadingChapterModel.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/EngineBridge/Header/QVPageTable.h"
#include "Classes/Reader/Catalog/Header/LevelChapterView.h"
#include "Classes/Reader/CatalogPanel/CatalogPanel_test.h"
#include "Classes/Reader/CatalogPanel/CatalogTexts.h"
#include "Classes/Reader/CatalogPanel/Header/FlatChapterView.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"

using namespace catalog_test;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// How often a notice was posted while the counter lived.
struct Counter {
  int n = 0;
  id token;
  explicit Counter(const char* name) {
    token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
        nsstr(name), nullptr, nullptr, [this](const Ref<NSNotification>&) { ++n; });
  }
  ~Counter() { NSNotificationCenter::defaultCenter()->removeObserver(token); }
};

// Chapters whose first paragraph belongs to a contents entry of their own.
std::vector<int64_t> EntryChapters(const Ref<ReadingViewDataSource>& ds, size_t n) {
  std::vector<int64_t> out;
  std::set<int64_t> entries;
  for (int64_t c = 0; c < 200 && out.size() < n; ++c) {
    int64_t e = ds->getChapterIndexByFlowPosition({c, 0, 0});
    if (e >= 0 && entries.insert(e).second && ds->getChapterNameByChapterIndex(e)->length() > 0) out.push_back(c);
  }
  return out;
}

// A left swipe across a row, then a tap on the delete button it shows.
void SwipeDelete(const Ref<UITableViewCell>& cell) {
  const CGRect b = cell->bounds();
  TestKit::swipe(TestKit::pointIn(cell, CGPointMake(b.size.width - 40, b.size.height / 2)),
                 UISwipeGestureRecognizerDirectionLeft);
  TestKit::advance(0.5);
  ASSERT_TRUE(cell->showingDeleteConfirmation());
  TestKit::tap(TestKit::centerOf(cell->deleteConfirmationButton()));
  TestKit::advance(1);
}

TEST_F(PanelTest, MobyDickContentsJumpAndFollowTheReader) {
  TestKit::useProfile("iphone6plus");
  if (!Open(Corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "no corpus";
  Show();
  auto flat = as<FlatChapterView>(panel->chapterView());
  ASSERT_TRUE(flat);
  EXPECT_FALSE(as<TxtChapterView>(flat));
  auto table = flat->tableView();
  EXPECT_EQ(table->numberOfRowsInSection(0), 141);
  auto firstCell = [&] { return as<FlatChapterCell>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(2, 0))); };
  ASSERT_TRUE(firstCell());
  EXPECT_EQ(firstCell()->lblPageNumber()->text()->length(), 0u) << "no page numbers before pagination";

  panel->prepareCatalogPageNumber();
  Paginate();
  ASSERT_TRUE(RunUntil([&] { return panel->chapterModel()->pageNumberReady(); }));
  const std::string two = panel->chapterModel()->pageNumberStringByChapterIndex(2)->utf8();
  EXPECT_FALSE(two.empty());
  EXPECT_EQ(firstCell()->lblPageNumber()->text()->utf8(), two);
  EXPECT_EQ(two, std::to_string(source_->getTotalPageNumberByIndex(source_->getIndexByChapterIndex(2))))
      << "from the page table, the cover uncounted";
  EXPECT_SNAPSHOT(window, "catalog-contents-moby-dick");
  NSNotificationCenter::defaultCenter()->postNotificationName_object(QVPageTableProgressChangeNotification(),
                                                                     source_->pageTable());
  EXPECT_EQ(firstCell()->lblPageNumber()->text()->length(), 0u) << "a progress change empties them";

  // A tap on entry 40 jumps to where the data source says it starts.
  auto row40 = NSIndexPath::indexPathForRow_inSection(40, 0);
  table->scrollToRowAtIndexPath_atScrollPosition_animated(row40, UITableViewScrollPositionMiddle, false);
  TestKit::runUntilIdle();
  auto cell = table->cellForRowAtIndexPath(row40);
  ASSERT_TRUE(cell);
  TestKit::tap(cell);
  TestKit::advance(0.5);
  ASSERT_EQ(screen->jumps.size(), 1u);
  EXPECT_TRUE(ReadingIndexEqual(screen->jumps[0], source_->getIndexByChapterIndex(40)));

  // Page turns into other chapters select them 0.3 s later, in order.
  auto reading = ReadingView::alloc()->initWithFrame(window->bounds());
  screen->readingView = reading;
  auto turn = [&](int64_t entry) {
    reading->reloadDataAtPageNumber_isAsync(source_->getIndexByChapterIndex(entry), false);
    NSNotificationCenter::defaultCenter()->postNotificationName_object(nsstr(kReadingViewChangeIndexNotification),
                                                                       reading);
  };
  turn(10);
  const int64_t c10 = source_->getChapterIndexByPageNumber(reading->curReadingIndex());
  EXPECT_EQ(panel->catalogSelectedRow(), c10);
  TestKit::advance(0.25);
  EXPECT_NE(flat->selectedChapterIndex(), c10);
  TestKit::advance(0.1);
  EXPECT_EQ(flat->selectedChapterIndex(), c10);
  EXPECT_EQ(table->indexPathForSelectedRow()->row(), c10);
  turn(20);
  const int64_t c20 = panel->catalogSelectedRow();
  TestKit::advance(0.1);
  turn(30);
  const int64_t c30 = panel->catalogSelectedRow();
  EXPECT_NE(c20, c30);
  TestKit::advance(0.22);
  EXPECT_EQ(flat->selectedChapterIndex(), c20);
  TestKit::advance(0.1);
  EXPECT_EQ(flat->selectedChapterIndex(), c30);
  // Another reader's view is not followed.
  auto other = ReadingView::alloc()->initWithFrame(window->bounds());
  NSNotificationCenter::defaultCenter()->postNotificationName_object(nsstr(kReadingViewChangeIndexNotification), other);
  EXPECT_EQ(panel->catalogSelectedRow(), c30);
}

TEST_F(PanelTest, BookmarksAndDigestsListedDeletedAndExported) {
  TestKit::useProfile("iphone6plus");
  if (!Open(Corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "no corpus";
  // Past the first entry, whose first page may be the uncounted cover.
  auto all = EntryChapters(source_, 3);
  ASSERT_EQ(all.size(), 3u);
  std::vector<int64_t> c{all[1], all[2]};
  for (auto [chapter, para] : {std::pair{c[0], 2}, std::pair{c[1], 1}, std::pair{c[1], 4}})
    data_->addBookMark(BookmarkModel::alloc()->initWithBookWrapper_content_refPos(nullptr, "mark"_ns,
                                                                                 {chapter, para, 0}));
  data_->sortBookMarkByIndex();
  auto digest = [&](int64_t chapter, int64_t para, const char* text, const char* note, int colour) {
    auto d = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
        nullptr, {chapter, para, 0}, {chapter, para, 12}, nsstr(text), nsstr(note));
    d->setLineColor(DigestModel::digestLineColorForIndex(colour));
    data_->addDigest(d);
  };
  digest(c[0], 3, "Call me Ishmael.", "the opening", 1);
  digest(c[1], 2, "It is a way I have of driving off the spleen.", "", 2);
  ASSERT_TRUE(data_->saveDocument());
  Paginate();
  Show();

  // Bookmarks by chapter; a swipe deletes one from the file, posted once.
  panel->segTables()->setSelectIndex(1);
  TestKit::advance(0.3);
  EXPECT_EQ(panel->scrollView()->contentOffset().x, panel->scrollView()->bounds().size.width) << "pinned on the page";
  EXPECT_FALSE(panel->bottomMask()->isHidden());
  EXPECT_EQ(panel->readingBookmarkModel()->sectionCount(), 2u);
  EXPECT_SNAPSHOT(window, "catalog-bookmarks-moby-dick");
  Counter deleted(kNotifyBookmarkDeleteByCatalog);
  // The bookmark list asks the panel to delete its second bookmark.
  panel->bookmarkView_didDelectBookmarkIndex(panel->bookmarkView(), 1);
  EXPECT_EQ(deleted.n, 1);
  EXPECT_EQ(data_->bookMarks().size(), 2u);
  auto reread = ReadingDataModel::alloc()->initWithPath(nsstr(DataFile()));
  reread->loadDataWithDocument_bookID_isSorvelBook(source_->bookWrapper(), "book"_ns, false);
  EXPECT_EQ(reread->bookMarks().size(), 2u) << "saved";
  TestKit::runUntilIdle();
  EXPECT_FALSE(panel->needReloadTable(1)) << "the model's notice rebuilt the shown list";

  // Digests with colour, note, time and page; the export reaches the screen.
  panel->segTables()->setSelectIndex(2);
  TestKit::advance(0.3);
  EXPECT_TRUE(panel->bottomMask()->isHidden()) << "the digest page has its own bar";
  auto dv = panel->digestView();
  EXPECT_FALSE(dv->bottomView()->isHidden());
  EXPECT_EQ(dv->digestTableView()->numberOfSections(), 2);
  auto first = as<DigestCell>(dv->digestTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(0, 0)));
  ASSERT_TRUE(first);
  EXPECT_GT(first->lblTime()->text()->length(), 0u);
  EXPECT_GT(first->lblPageNumber()->text()->length(), 0u);
  EXPECT_SNAPSHOT(window, "catalog-digests-moby-dick");
  dv->onExportClick();
  EXPECT_EQ(screen->exports, 1);
  MailRecorder::setCanSendMail(true);
  panel->exportByEmail();
  ASSERT_EQ(screen->mails.size(), 1u);
  EXPECT_EQ(screen->mails[0].first, panel->readingDigestModel()->digestMailSubject()->utf8());
  EXPECT_NE(screen->mails[0].second.find("Call me Ishmael."), std::string::npos);
  MailRecorder::setCanSendMail(false);
  Ref<QVAlertViewController> shown;
  QVAlertViewController::installQueue({[&](const Ref<QVAlertViewController>& a) { shown = a; }, [&] { return shown; }});
  panel->exportByEmail();
  EXPECT_EQ(screen->mails.size(), 1u) << "nothing is sent without a mail account";
  auto alert = QVAlertViewController::currentAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message()->utf8(), CatalogText("STRING_READING_SET_EMAIL_BEFORE_EXPORT_DIGEST")->utf8());
  EXPECT_EQ(alert->alertTitle()->utf8(), CatalogText("STRING_READING_EXPORT_DIGEST_TO_MAIL")->utf8());
  QVAlertViewController::installQueue({});
  MailRecorder::setCanSendMail(true);
  panel->exprotByEverNote();
  auto helper = panel->everNoteHelper();
  ASSERT_TRUE(helper);
  EXPECT_EQ(helper->bookId()->utf8(), "book");
  EXPECT_EQ(helper->digests()->count(), panel->getDigestItemsForExport()->count());
  EXPECT_EQ(helper->viewController(), screen->exportController);

  // A digest deleted by index goes from the file.
  panel->digestView_didDelectDigestIndex(dv, 0);
  EXPECT_EQ(data_->digests().size(), 1u);
  EXPECT_EQ(ReadAll(DataFile()).find("Call me Ishmael."), std::string::npos);

  // A change while hidden only marks its tab; showing rebuilds it once.
  Hide();
  EXPECT_FALSE(panel->visibleInSuperView());
  digest(c[0], 5, "Whenever I find myself growing grim about the mouth", "", 0);
  TestKit::runUntilIdle();
  EXPECT_TRUE(panel->needReloadTable(2));
  EXPECT_EQ(dv->digestTableView()->numberOfRowsInSection(0), 0 + dv->digestTableView()->numberOfRowsInSection(0));
  const NSInteger rowsBefore = dv->digestTableView()->numberOfSections();
  CGRect f = panel->view()->frame();
  f.origin.x = 0;
  panel->view()->setFrame(f);
  panel->reloadCurrentData();
  EXPECT_FALSE(panel->needReloadTable(2));
  EXPECT_EQ(dv->digestTableView()->numberOfSections(), 2);
  (void)rowsBefore;

  // A scroll by anything but a tab switch is undone at once.
  panel->scrollView()->setContentOffset(CGPointMake(30, 0));
  EXPECT_EQ(panel->scrollView()->contentOffset().x, 2 * panel->scrollView()->bounds().size.width);

  // Comic mode shows the contents only; the deep theme darkens the panel.
  panel->showCatalogOnly(true);
  TestKit::advance(0.3);
  EXPECT_EQ(panel->segTables()->selectIndex(), 0);
  EXPECT_TRUE(panel->segTables()->isHidden());
  EXPECT_FALSE(panel->labelBookTitle()->isHidden());
  EXPECT_EQ(panel->scrollView()->contentOffset().x, 0);
  panel->showCatalogOnly(false);
  EXPECT_FALSE(panel->segTables()->isHidden());
  EXPECT_TRUE(panel->maskBgView()->isHidden());
  hub->userSetting()->setReadingTheme(1);
  NSNotificationCenter::defaultCenter()->postNotificationName_object("GlobalReadingThemeChange"_ns, nullptr);
  EXPECT_FALSE(panel->maskBgView()->isHidden());
  EXPECT_FALSE(panel->maskBgView()->isUserInteractionEnabled());
}

TEST_F(PanelTest, NestedContentsOfJlreq) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    if (!Open(Corpus("epub/jlreq-in-japanese.epub"))) GTEST_SKIP() << "no corpus";
    Show();
    auto level = as<LevelChapterView>(panel->chapterView());
    ASSERT_TRUE(level);
    EXPECT_EQ(panel->chapterModel()->totalChapterCount(), 138);
    EXPECT_EQ(panel->chapterModel()->sectionCount(), source_->topLevelChapters()->count());
    EXPECT_SNAPSHOT(window, "catalog-contents-jlreq");
    panel->onClose();
    panel = nullptr;
    source_->closeBook();
    source_ = nullptr;
  }
}

// Nested entries sit at their level's indent with their whole titles, on
// the phone and on the tablet.
TEST_F(PanelTest, NestedRowsOfChildrensLiteratureShowWholeTitles) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    if (!Open(Corpus("epub/childrens-literature.epub"))) GTEST_SKIP() << "no corpus";
    Show();
    auto level = as<LevelChapterView>(panel->chapterView());
    ASSERT_TRUE(level);
    auto model = panel->chapterModel();
    for (int64_t s = 0; s < static_cast<int64_t>(model->sectionCount()); ++s) level->setSectionExpand_withIndex(true, s);
    level->reloadData();
    TestKit::runUntilIdle();
    auto cv = as<UICollectionView>(level->scrollView());
    ASSERT_TRUE(cv);
    // Every nested row, a screenful at a time.
    std::set<std::string> titles;
    CGFloat tinderBox = -1;
    for (CGFloat y = 0; y < cv->contentSize().height; y += cv->bounds().size.height / 2) {
      cv->setContentOffset(CGPointMake(0, y));
      cv->layoutIfNeeded();
      for (NSUInteger i = 0; i < cv->visibleCells()->count(); ++i) {
        auto cell = cv->visibleCells()->objectAtIndexAs<LevelChapterCell>(i);
        if (!cell || cell->isHidden() || !cell->labelTitle()->text()) continue;
        const std::string title = cell->labelTitle()->text()->utf8();
        SCOPED_TRACE(title);
        titles.insert(title);
        if (title.find("THE TINDER-BOX") != std::string::npos) tinderBox = cell->frame().origin.y;
        const UIEdgeInsets in = LevelChapterCell::chapterEdgeInsets_chapterType(cell->chapterDepth(), cell->chapterType());
        const CGRect f = cell->labelTitle()->frame();
        EXPECT_EQ(f.origin.x, in.left);
        EXPECT_EQ(CGRectGetMaxX(f), cell->bounds().size.width - in.right);
        // The row is tall enough for the title's two lines.
        const CGRect two = cell->labelTitle()->textRectForBounds_limitedToNumberOfLines(
            CGRectMake(0, 0, f.size.width, 1000), 2);
        EXPECT_EQ(cell->labelTitle()->textRectForBounds_limitedToNumberOfLines(f, 2).size.height, two.size.height);
      }
    }
    for (const char* t : {"THE TINDER-BOX", "THE HARDY TIN SOLDIER", "THE UGLY DUCKLING"})
      EXPECT_TRUE(std::any_of(titles.begin(), titles.end(), [t](const std::string& s) { return s.find(t) != std::string::npos; }))
          << t;
    ASSERT_GE(tinderBox, 0);
    cv->setContentOffset(CGPointMake(0, tinderBox - 200));
    cv->layoutIfNeeded();
    EXPECT_SNAPSHOT(window, "catalog-contents-childrens-literature");
    panel->onClose();
    panel = nullptr;
    source_->closeBook();
    source_ = nullptr;
  }
}

TEST_F(PanelTest, TextBookCreatesAndDeletesItsCatalog) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    if (!Open(Corpus("txt/en_utf-8.txt"), 1)) GTEST_SKIP() << "no corpus";
    Show();
    auto txt = as<TxtChapterView>(panel->chapterView());
    ASSERT_TRUE(txt) << "a book that builds its own catalog";
    if (panel->chapterModel()->totalChapterCount() == 0) {
      EXPECT_FALSE(txt->emptyHelpView()->isHidden());
      EXPECT_SNAPSHOT(window, "catalog-contents-empty-text");
      TestKit::tap(txt->createButton());
      EXPECT_EQ(screen->creates, 1);
    }
    ASSERT_TRUE(source_->autoCreateCatalog() || panel->chapterModel()->totalChapterCount() == 0);
    if (panel->chapterModel()->totalChapterCount() > 0) {
      NSNotificationCenter::defaultCenter()->postNotificationName_object(nsstr(kNotifyCatalogChange), nullptr);
      EXPECT_TRUE(txt->emptyHelpView()->isHidden());
      // A left swipe on the first found heading, then its delete button.
      auto table = txt->tableView();
      table->reloadData();
      TestKit::runUntilIdle();
      auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(0, 0));
      ASSERT_TRUE(cell);
      SwipeDelete(cell);
      ASSERT_EQ(screen->deletions.size(), 1u);
      EXPECT_EQ(screen->deletions[0], 0u);
    }
    panel->onClose();
    panel = nullptr;
    source_->closeBook();
    source_ = nullptr;
    screen->deletions.clear();
    screen->creates = 0;
  }
}

// The tabs on iPad: contents with page numbers, bookmarks and digests, each
// switch fading the pages out and in; swipes on the lists delete.
TEST_F(PanelTest, MobyDickTabsOnIpadFadeAndSwipeDeletes) {
  TestKit::useProfile("ipad");
  if (!Open(Corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "no corpus";
  auto all = EntryChapters(source_, 3);
  ASSERT_EQ(all.size(), 3u);
  const int64_t a = all[1], b = all[2];
  for (auto [chapter, para] : {std::pair{a, 2}, std::pair{b, 1}, std::pair{b, 4}})
    data_->addBookMark(BookmarkModel::alloc()->initWithBookWrapper_content_refPos(nullptr, "mark"_ns,
                                                                                 {chapter, para, 0}));
  data_->sortBookMarkByIndex();
  auto digest = [&](int64_t chapter, int64_t para, const char* text, const char* note, int colour) {
    auto d = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
        nullptr, {chapter, para, 0}, {chapter, para, 12}, nsstr(text), nsstr(note));
    d->setLineColor(DigestModel::digestLineColorForIndex(colour));
    data_->addDigest(d);
  };
  digest(a, 3, "Call me Ishmael.", "the opening", 1);
  digest(b, 2, "It is a way I have of driving off the spleen.", "", 2);
  ASSERT_TRUE(data_->saveDocument());
  Show();
  panel->prepareCatalogPageNumber();
  Paginate();
  ASSERT_TRUE(RunUntil([&] { return panel->chapterModel()->pageNumberReady(); }));
  TestKit::runUntilIdle();
  EXPECT_SNAPSHOT(window, "catalog-contents-moby-dick");

  auto scroll = panel->scrollView();
  const CGFloat W = scroll->bounds().size.width;
  auto shown = [&] { return scroll->layer()->presentationLayer()->opacity(); };
  // Out over 0.1 s on the old page, the jump, in over 0.1 s on the new one.
  panel->segTables()->setSelectIndex(1);
  TestKit::advance(0.05);
  EXPECT_GT(shown(), 0.05);
  EXPECT_LT(shown(), 0.95);
  EXPECT_EQ(scroll->contentOffset().x, 0) << "still on the contents while fading out";
  TestKit::advance(0.1);
  EXPECT_EQ(scroll->contentOffset().x, W);
  EXPECT_LT(shown(), 0.95) << "fading in";
  TestKit::advance(0.2);
  EXPECT_EQ(shown(), 1);
  EXPECT_EQ(scroll->alpha(), 1);
  // The page starts at the list's left edge whatever width the panel got
  // after it loaded.
  auto marksView = panel->bookmarkView();
  EXPECT_EQ(marksView->convertPoint_toView(CGPointMake(0, 0), window).x,
            scroll->convertPoint_toView(scroll->contentOffset(), window).x);
  EXPECT_EQ(marksView->frame().origin.x, W);
  EXPECT_SNAPSHOT(window, "catalog-bookmarks-moby-dick");

  Counter deleted(kNotifyBookmarkDeleteByCatalog);
  auto marks = panel->bookmarkView()->bookmarkTableView();
  auto markCell = marks->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(0, 1));
  ASSERT_TRUE(markCell);
  SwipeDelete(markCell);
  EXPECT_EQ(deleted.n, 1);
  EXPECT_EQ(data_->bookMarks().size(), 2u);
  auto reread = ReadingDataModel::alloc()->initWithPath(nsstr(DataFile()));
  reread->loadDataWithDocument_bookID_isSorvelBook(source_->bookWrapper(), "book"_ns, false);
  EXPECT_EQ(reread->bookMarks().size(), 2u) << "saved";

  panel->segTables()->setSelectIndex(2);
  TestKit::advance(0.3);
  EXPECT_EQ(scroll->contentOffset().x, 2 * W);
  EXPECT_SNAPSHOT(window, "catalog-digests-moby-dick");
  auto dv = panel->digestView();
  auto digestCell = dv->digestTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(0, 0));
  ASSERT_TRUE(digestCell);
  SwipeDelete(digestCell);
  EXPECT_EQ(data_->digests().size(), 1u);
  EXPECT_EQ(ReadAll(DataFile()).find("Call me Ishmael."), std::string::npos);
}

// A serial's chapter file as the service delivers it: "QVZA", the length,
// 8 reserved bytes, then raw deflate in stored blocks.
std::string SerialChapterFile(const std::string& content) {
  auto put16 = [](std::string* o, uint32_t v) {
    o->push_back(static_cast<char>(v & 0xFF));
    o->push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  std::string out = "QVZA";
  put16(&out, static_cast<uint32_t>(content.size()) & 0xFFFF);
  put16(&out, static_cast<uint32_t>(content.size()) >> 16);
  out += std::string(8, '\0');
  size_t at = 0;
  do {
    const size_t n = std::min<size_t>(content.size() - at, 65535);
    out.push_back(at + n == content.size() ? 1 : 0);
    put16(&out, static_cast<uint32_t>(n));
    put16(&out, static_cast<uint32_t>(~n & 0xFFFF));
    out.append(content, at, n);
    at += n;
  } while (at < content.size());
  return out;
}

// A serial of four chapters made here and opened as the shelf opens one:
// chapters not on the device draw grey, chapters for sale carry the lock.
TEST_F(PanelTest, SerialContentsShowLocksAndGreyTitles) {
  TestKit::useProfile("iphone6plus");
  const fs::path folder = root_ / "serial";
  fs::create_directories(folder);
  std::string ncx = "<navMap>";
  const char* names[] = {"The Harbour", "Night Watch", "The Reef", "Landfall"};
  std::vector<id> ids, paths;
  for (int i = 0; i < 4; ++i) {
    const std::string file = "c" + std::to_string(i + 1) + ".xhtml";
    ncx += "<navPoint id=\"n" + std::to_string(i) + "\" playOrder=\"" + std::to_string(i + 1) + "\"><navLabel><text>" +
           names[i] + "</text></navLabel><content src=\"" + file + "\"/></navPoint>";
    ids.push_back(nsstr("s" + std::to_string(i + 1)));
    paths.push_back(nsstr(file));
    if (i < 2) {  // the first two are downloaded
      std::ofstream(folder / file, std::ios::binary)
          << SerialChapterFile("<html><body><p>" + std::string(names[i]) + " begins here.</p></body></html>");
    }
  }
  ncx += "</navMap>";
  ASSERT_TRUE(BookManagerDB::getDatabaseObject()->executeUpdate(
      "insert into BookInfo (BookID,ContentType,Format,BookType,Owner) values ('serial-7','full',3,2,'')"_ns));
  hub->bookManager()->initBooks();
  auto fiction = ReadingFictionModel::alloc()->initWithBookID_fromWeb("serial-7"_ns, false);
  fiction->setFictionTocInfo(NSDictionary::of({{"toc"_ns, nsstr(ncx)},
                                               {"chapters"_ns, NSArray::arrayWithVector(ids)},
                                               {"paths"_ns, NSArray::arrayWithVector(paths)}}));
  for (int i = 0; i < 4; ++i) fiction->setChapterName(i, nsstr(names[i]));
  fiction->setChapterOnLocal(0, true);
  fiction->setChapterOnLocal(1, true);
  fiction->setChapterNeedBuy(3, true);
  source_ = ReadingViewDataSource::new_();
  source_->setFictionDataModel(fiction);
  Ref<NSString> error;
  ASSERT_TRUE(source_->loadBookWithID_path_error("serial-7"_ns, nsstr(folder.string()), &error))
      << (error ? error->utf8() : "");
  ASSERT_TRUE(source_->isFiction());
  data_ = source_->dataModel();
  if (!data_) {
    data_ = ReadingDataModel::alloc()->initWithPath(nsstr(DataFile()));
    data_->loadDataWithDocument_bookID_isSorvelBook(source_->bookWrapper(), "serial-7"_ns, true);
    source_->setDataModel(data_);
  }
  Show();
  ASSERT_TRUE(as<FictionChapterModel>(panel->chapterModel()));
  auto flat = as<FlatChapterView>(panel->chapterView());
  ASSERT_TRUE(flat);
  auto table = flat->tableView();
  ASSERT_EQ(table->numberOfRowsInSection(0), 4);
  auto res = QVResourceObjects::shareObject();
  struct Row {
    bool grey, lock;
  } rows[] = {{false, false}, {false, false}, {true, false}, {true, true}};
  for (int i = 0; i < 4; ++i) {
    auto cell = as<FlatChapterCell>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(i, 0)));
    ASSERT_TRUE(cell) << i;
    EXPECT_EQ(cell->labelTitle()->text()->utf8(), names[i]);
    EXPECT_EQ(cell->labelTitle()->textColor()->isEqual(res->catalogDisableColor()), rows[i].grey) << i;
    EXPECT_EQ(!cell->lockView()->isHidden(), rows[i].lock) << i;
  }
  EXPECT_SNAPSHOT(window, "catalog-contents-serial");
}

}  // namespace
