// Note summaries from saves and from the service; the notes screens'
// temporary reading data, its deletions and commits.
#include <gtest/gtest.h>

#include <thread>

#include "Classes/TestSupport/ReadingData/Header/SyncTestSupport.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/SNS/Header/EvernoteSDK.h"
#include "Classes/SNS/Header/QVEvernoteHelper.h"
#include "Platform/Data/Header/XMLDocument.h"
#include "Platform/Foundation/Header/NSThread.h"

namespace {

using sync_test::S;

constexpr char kStore[] = "1001";  // a store book's id
constexpr char kLocal[] = "local-7";

Ref<DigestModel> Digest(const char* id, int64_t para, const char* note = nullptr) {
  auto d = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
      nullptr, {1, para, 0}, {1, para, 9}, nsstr(std::string("text ") + id), note ? nsstr(note) : nullptr);
  d->setDataId(nsstr(id));
  return d;
}

class NoteManagerTest : public sync_test::SyncTestCase {
 protected:
  Ref<ReadingDataModel> model(const char* book = kStore) {
    auto m = ReadingDataModel::alloc()->initWithPath(hub()->readingDataFileForBook(nsstr(book)));
    m->loadDataWithoutDocument();
    m->setBookID(nsstr(book));
    m->setIsSorvelBook(true);
    return m;
  }
  Ref<NoteManager> notes() { return hub()->noteManager(); }
  Ref<NSDictionary> record(const char* book) {
    auto t = DocUtil_isLocal(book) ? notes()->localNoteSummaryDict() : notes()->noteSummaryDict();
    return t ? as<NSDictionary>(t->objectForKey(nsstr(book))) : nullptr;
  }
  static bool DocUtil_isLocal(const char* book) { return book[0] >= 'g' && book[0] <= 'z'; }
  static long long Num(const Ref<NSDictionary>& r, const char* key) {
    auto n = r ? as<NSNumber>(r->objectForKey(nsstr(key))) : nullptr;
    return n ? n->longLongValue() : -1;
  }
  // Uploads a book's annotations from the current device.
  void upload(const Ref<ReadingDataModel>& m) {
    hub()->syncManager()->commitReadingData_dataSource_digestItems(m, nullptr, nullptr);
    settle();
  }
  Ref<NSDictionary> summary(const char* book) {
    return NSDictionary::of({{"book_id"_ns, nsstr(book)}, {"book_title"_ns, "Title.epub"_ns}});
  }
  bool commit(const char* book) {
    int ran = 0;
    bool answer = false;
    notes()->checkCommitBookNoteForBookID_withCompletion(summary(book), [&](bool ok) {
      ++ran;
      answer = ok;
    });
    settle();
    EXPECT_EQ(ran, 1);
    return answer;
  }
};

TEST_F(NoteManagerTest, SummariesFollowSavesAndTheService) {
  device("A", "iphone6plus");
  signIn();
  auto m = model();
  m->addDigest(Digest("d1", 1));
  m->addDigest(Digest("d2", 2));
  m->addBookMark(BookmarkModel::alloc()->initWithBookWrapper_content_refPos(nullptr, "mark"_ns, {0, 1, 0}));
  ASSERT_TRUE(m->saveDocument());
  auto r = record(kStore);
  EXPECT_EQ(Num(r, "comment_count"), 2);
  EXPECT_EQ(Num(r, "bookmark_count"), 1);
  EXPECT_EQ(Num(r, "version"), 0);
  EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(hub()->userNoteSummaryFile()));

  // A local book: its own table; gone with its last digest, bookmarks or not.
  auto l = model(kLocal);
  l->addDigest(Digest("l1", 1));
  l->addBookMark(BookmarkModel::alloc()->initWithBookWrapper_content_refPos(nullptr, "mark"_ns, {0, 1, 0}));
  l->saveDocument();
  EXPECT_EQ(Num(record(kLocal), "comment_count"), 1);
  l->deleteDigestByIndex(0);
  l->saveDocument();
  EXPECT_EQ(record(kLocal), nullptr);

  // A save on another thread is applied on the main thread.
  m->addDigest(Digest("d3", 3));
  std::thread([m] { m->saveDocument(); }).join();
  EXPECT_EQ(Num(record(kStore), "comment_count"), 2);
  TestKit::runUntilIdle();
  EXPECT_EQ(Num(record(kStore), "comment_count"), 3);

  upload(m);
  // Another device learns the summary from the service.
  device("B", "ipad");
  signIn();
  int ran = 0;
  notes()->updateNoteSummaryWithCompletion([&] { ++ran; });
  settle();
  EXPECT_EQ(ran, 1);
  r = record(kStore);
  EXPECT_EQ(Num(r, "comment_count"), 3);
  EXPECT_EQ(Num(r, "version"), 1);
  EXPECT_EQ(notes()->getLastSyncRevisionForBook(nsstr(kStore)), 1);
  EXPECT_EQ(notes()->getLastSyncRevisionForBook("9999"_ns), 0);
  auto all = QvAppURLProtocol::getJsonForAllNoteSummary();
  ASSERT_EQ(all->count(), 0u) << "a store record without a title or purchase is not listed";

  // The newest change comes first.
  auto table = notes()->noteSummaryDict();
  table->setObject_forKey(NSDictionary::of({{"book_title"_ns, "Old"_ns}, {"lastupdatetime"_ns, "2020-01-01 00:00:00"_ns}}),
                          "2001"_ns);
  table->setObject_forKey(NSDictionary::of({{"book_title"_ns, "New"_ns}, {"lastupdatetime"_ns, "2024-01-01 00:00:00"_ns}}),
                          "2002"_ns);
  all = QvAppURLProtocol::getJsonForAllNoteSummary();
  ASSERT_EQ(all->count(), 2u);
  EXPECT_EQ(S(as<NSString>(as<NSDictionary>(all->objectAtIndex(0))->objectForKey("book_title"_ns))), "New");

  // Signed out: no request, the block still runs.
  AccountManager::resetSharedManager();
  Sandbox::relaunch();
  ran = 0;
  auto loggedOut = NoteManager::alloc()->initWithAccountManager(nullptr);
  loggedOut->updateNoteSummaryWithCompletion([&] { ++ran; });
  EXPECT_EQ(ran, 1);
}

TEST_F(NoteManagerTest, DeletedOnTheNotesScreenIsGoneFromTheOtherDevice) {
  device("A", "iphone6plus");
  signIn();
  auto a = model();
  a->addDigest(Digest("d1", 1, "one"));
  a->addDigest(Digest("d2", 2));
  a->saveDocument();
  upload(a);
  device("B", "ipad");
  signIn();
  auto b = model();
  hub()->syncManager()->updateReadingData(b);
  settle();
  ASSERT_EQ(b->digests().size(), 2u);

  device("A", "iphone6plus");
  // The notes screen's list: the temporary copy of the book's own data.
  auto list = QvAppURLProtocol::getJsonForReadingNotes(nsstr(kStore));
  ASSERT_EQ(list->count(), 2u);
  auto first = as<NSDictionary>(list->objectAtIndex(0));
  EXPECT_EQ(S(as<NSString>(first->objectForKey("dataid"_ns))), "d1");
  EXPECT_EQ(S(as<NSString>(first->objectForKey("notes"_ns))), "one");
  EXPECT_EQ(S(as<NSString>(first->objectForKey("line_color"_ns))).rfind("rgb(", 0), 0u);
  EXPECT_TRUE(commit(kStore)) << "nothing pending";

  EXPECT_FALSE(notes()->removeBookNotesForBookID_noteID(nsstr(kStore), "nope"_ns)) << "unchanged";
  EXPECT_TRUE(notes()->removeBookNotesForBookID_noteID(nsstr(kStore), "D1"_ns)) << "ids match without case";
  // Made afresh again before a commit: the deletion is not thrown away.
  EXPECT_EQ(QvAppURLProtocol::getJsonForReadingNotes(nsstr(kStore))->count(), 1u);
  EXPECT_TRUE(commit(kStore));
  EXPECT_EQ(serviceRevision("sorvel", kStore), 2);
  EXPECT_FALSE(NoteManager::loadTempReadingData(nsstr(kStore))->modified());

  device("B", "ipad");
  b = model();
  hub()->syncManager()->updateReadingData(b);
  settle();
  ASSERT_EQ(b->digests().size(), 1u);
  EXPECT_EQ(S(b->digests()[0]->dataId()), "d2");
}

TEST_F(NoteManagerTest, CommitsMergeANewerServiceCopy) {
  device("A", "iphone6plus");
  signIn();
  auto a = model();
  a->addDigest(Digest("d1", 1));
  a->saveDocument();
  upload(a);
  // The temporary copy is made, then the service moves on from elsewhere.
  QvAppURLProtocol::getJsonForReadingNotes(nsstr(kStore));
  a->addDigest(Digest("d5", 5, "later"));
  upload(a);
  ASSERT_EQ(serviceRevision("sorvel", kStore), 2);
  notes()->clearBookNotesForBookID(nsstr(kStore));
  // The temporary data stood at revision 1: the service answers with its
  // newer copy, which is merged (d5 was never seen here) and sent.
  EXPECT_TRUE(commit(kStore));
  EXPECT_EQ(serviceRevision("sorvel", kStore), 3);
  auto tmp = NoteManager::loadTempReadingData(nsstr(kStore));
  ASSERT_EQ(tmp->digests().size(), 1u);
  EXPECT_EQ(S(tmp->digests()[0]->dataId()), "d5");
  EXPECT_FALSE(tmp->modified());

  // No temporary data, or no id: NO.
  EXPECT_FALSE(commit("1002"));
  int ran = 0;
  notes()->checkCommitBookNoteForBookID_withCompletion(NSDictionary::dictionary(), [&](bool ok) {
    ++ran;
    EXPECT_FALSE(ok);
  });
  EXPECT_EQ(ran, 1);
  // An id that names no folder has no temporary path: NO, not a crash.
  EXPECT_FALSE(commit(".."));
}

}  // namespace

namespace {

TEST_F(NoteManagerTest, CommitsGoToTheNoteServiceWhenTheUserAsks) {
  device("A", "iphone6plus");
  signIn();
  EvernoteSession::sharedSession()->logout();
  EvernoteLocalService::shared()->reset();
  // Signed in, and the app's notebook is there (an automatic export that
  // has to make it ends there).
  EvernoteLocalService::shared()->addNotebookNamed(NSLocalizedString("STRING_SORVEL_DIGEST"_ns, nullptr));
  auto signInScreen = QVViewController::new_();
  EvernoteSession::sharedSession()->authenticateWithViewController_completionHandler(signInScreen, nullptr);
  settle();
  auto a = model();
  a->addDigest(Digest("d1", 1));
  a->saveDocument();
  upload(a);
  EXPECT_FALSE(hub()->syncManager()->lastAutoExport()) << "not asked for";
  auto settings = hub()->userSetting();
  settings->setAutoSyncEvernote(true);
  settings->setEvernoteWifiOnly(false);

  // The reader's upload: the book and the export items it was given.
  a->addDigest(Digest("d2", 2, "two"));
  auto items = NSArray::of({"first item"_ns, "second item"_ns});
  hub()->syncManager()->commitReadingData_dataSource_digestItems(a, nullptr, items);
  settle();
  auto sent = hub()->syncManager()->lastAutoExport();
  ASSERT_TRUE(sent);
  EXPECT_FALSE(sent->viewController()) << "no screen";
  EXPECT_EQ(S(sent->bookId()), kStore);
  EXPECT_EQ(sent->digests(), items);
  // Signed in to the note service: the export reaches the app's notebook.
  ASSERT_EQ(EvernoteLocalService::shared()->notes().size(), 1u);
  auto exported = EvernoteLocalService::shared()->notes()[0];
  EXPECT_NE(S(exported->content()).find("second item"), std::string::npos);
  EXPECT_NE(S(exported->content()).find(std::string("sorvelbookid:") + kStore), std::string::npos);

  // The notes screen's commit: the temporary data's digests, once, even
  // when the service's newer copy is merged and sent again.
  QvAppURLProtocol::getJsonForReadingNotes(nsstr(kStore));
  settings->setAutoSyncEvernote(false);
  a->addDigest(Digest("d5", 5, "later"));
  upload(a);
  settings->setAutoSyncEvernote(true);
  ASSERT_TRUE(notes()->removeBookNotesForBookID_noteID(nsstr(kStore), "d1"_ns));
  EXPECT_TRUE(commit(kStore));
  EXPECT_EQ(serviceRevision("sorvel", kStore), 4) << "merged and sent again";
  auto fromNotes = notes()->lastAutoExport();
  ASSERT_TRUE(fromNotes);
  ASSERT_EQ(EvernoteLocalService::shared()->notes().size(), 1u) << "the same note, replaced";
  EXPECT_NE(S(EvernoteLocalService::shared()->notes()[0]->content()).find("text d2"), std::string::npos);
  EXPECT_EQ(S(fromNotes->bookTitle()), "Title.epub");
  ASSERT_TRUE(fromNotes->digests());
  EXPECT_EQ(fromNotes->digests()->count(), 1u) << "d2 as first sent, not the merged d5";
}

}  // namespace

namespace {

// Passages of Moby-Dick as the reader marks them, with the reader's notes.
Ref<DigestModel> MobyDigest(const char* id, int64_t para, const char* text, const char* note) {
  auto d = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
      nullptr, {2, para, 0}, {2, para, 40}, nsstr(text), note ? nsstr(note) : nullptr);
  d->setDataId(nsstr(id));
  return d;
}

TEST_F(NoteManagerTest, MobyDicksDigestsMakeOneMarkedNote) {
  device("A", "iphone6plus");
  EvernoteSession::sharedSession()->logout();
  auto service = EvernoteLocalService::shared();
  service->reset();
  auto screen = QVViewController::new_();
  auto window = TestKit::makeKeyWindow();
  window->addSubview(screen->view());
  auto helper = QVEvernoteHelper::alloc()->initWithBookId_title_author_andEditor(
      "moby-dick"_ns, "Moby-Dick; or, The Whale"_ns, "Herman Melville"_ns, nullptr);
  auto items = NSMutableArray::of({"CHAPTER 1. Loomings"_ns,
                                   MobyDigest("m1", 1, "Call me Ishmael.", "The narrator & the <sea>"),
                                   MobyDigest("m2", 2, "It is a way I have of driving off the spleen, and regulating the "
                                                       "circulation.", nullptr),
                                   "CHAPTER 42. The Whiteness of the Whale"_ns,
                                   MobyDigest("m3", 9, "Aloft, like a royal czar and king, the sun seemed giving this gentle "
                                                       "air to this bold and rolling sea; even as bride to groom.",
                                              "caf\xC3\xA9 \xE2\x80\x94 \xE9\xB2\xB8")});
  helper->setDigests(items);
  helper->exprotByEverNoteWithViewController(screen);
  settle();
  auto nb = service->notebooks();
  ASSERT_EQ(nb->count(), 1u);
  auto notebook = as<EDAMNotebook>(nb->objectAtIndex(0));
  EXPECT_EQ(S(notebook->name()), S(NSLocalizedString("STRING_SORVEL_DIGEST"_ns, nullptr)));
  auto active = service->activeNotesInNotebook(notebook->guid());
  ASSERT_EQ(active.size(), 1u);
  auto note = active[0];
  EXPECT_EQ(S(note->title()), S(ReadingDataModel::digestExportMailSubjectWithTitle_author_editor(
                                  "Moby-Dick; or, The Whale"_ns, "Herman Melville"_ns, nullptr)));
  // The ENML as the XML kit reads it: one en-note, the passages and notes
  // in it, the marker last.
  const std::string enml = S(note->content());
  EXPECT_EQ(enml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE en-note SYSTEM "
                       "\"http://xml.evernote.com/pub/enml2.dtd\"><en-note>", 0), 0u);
  Ref<NSError> error;
  auto doc = XMLDocument::alloc()->initWithXMLString_error(note->content(), &error);
  ASSERT_TRUE(doc) << (error ? S(error->localizedDescription()) : "");
  EXPECT_EQ(S(doc->rootElement()->name()), "en-note");
  const std::string text = S(doc->rootElement()->stringValue());
  for (const char* part : {"Call me Ishmael.", "The narrator & the <sea>", "CHAPTER 42. The Whiteness of the Whale",
                           "even as bride to groom.", "caf\xC3\xA9 \xE2\x80\x94 \xE9\xB2\xB8"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  auto last = as<XMLElement>(doc->rootElement()->children()->lastObject());
  ASSERT_TRUE(last);
  EXPECT_EQ(S(last->stringValue()), "sorvelbookid:moby-dick");
  EXPECT_EQ(S(last->attributeForName("style"_ns)->stringValue()),
            "text-align:right;margin-top:-37px;margin-right:auto;margin-left:auto;color:#EEEEEE;font-size:10px");
  const std::string guid = S(note->guid());

  // Again, with a digest more: the same note, replaced.
  items->addObject(MobyDigest("m4", 12, "Towards thee I roll, thou all-destroying but unconquering whale;", nullptr));
  TestKit::advance(3);
  helper->exprotByEverNoteWithViewController(screen);
  settle();
  active = service->activeNotesInNotebook(notebook->guid());
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(S(active[0]->guid()), guid);
  EXPECT_NE(S(active[0]->content()).find("unconquering whale"), std::string::npos);

  // None left: deleted.
  helper->setDigests(NSArray::array());
  TestKit::advance(3);
  helper->exprotByEverNoteWithViewController(screen);
  settle();
  EXPECT_TRUE(service->activeNotesInNotebook(notebook->guid()).empty());
  EXPECT_EQ(service->calls(EvernoteLocalService::kDeleteNote), 1);
  EvernoteSession::sharedSession()->logout();
}

}  // namespace
