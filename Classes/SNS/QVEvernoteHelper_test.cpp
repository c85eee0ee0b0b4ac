// The note export against the in-process note service: the sign-in and
// its flag, one marked note per book (made, replaced, deleted), the
// service's error codes, the marker of any book id, and the title's cut.
#include <gtest/gtest.h>

#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Controls/Header/QVProgressHUD.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/SNS/Header/EvernoteAccountManager.h"
#include "Classes/SNS/Header/EvernoteSDK.h"
#include "Classes/SNS/Header/QVEvernoteHelper.h"
#include "Classes/SNS/Tests/SNSTestSupport.h"
#include "Platform/Data/Header/XMLDocument.h"

namespace {

using sns_test::S;

std::string L(const char* key) { return S(NSLocalizedString(NSString::fromUTF8(key), nullptr)); }

class NoteExportTest : public sns_test::SNSTestCase {
 protected:
  void SetUp() override {
    SNSTestCase::SetUp();
    // The reading data's body maker sits above this module: the items as
    // plain words stand in for it.
    texts_ = QVEvernoteHelperTexts::shared();
    QVEvernoteHelperTexts::shared().body = [](const Ref<NSArray>& items, const Ref<NSString>&, const Ref<NSString>&) {
      std::string body;
      for (const id& o : *items) body += "<div>" + S(NSString_QvExtend::qvPlainText2HTML(as<NSString>(o))) + "</div>";
      return nsstr(body);
    };
    service_ = EvernoteLocalService::shared();
    service_->reset();
    EvernoteSession::sharedSession()->logout();
    QVAlertViewController::installQueue({[this](const Ref<QVAlertViewController>& a) { alerts_.push_back(a); },
                                         [this] { return alerts_.empty() ? nullptr : alerts_.back(); }});
    screen_ = QVViewController::new_();
    window_ = TestKit::makeKeyWindow();
    window_->addSubview(screen_->view());
    hub();
  }
  void TearDown() override {
    if (observer_) NSNotificationCenter::defaultCenter()->removeObserver(observer_);
    QVAlertViewController::installQueue({});
    EvernoteSession::sharedSession()->logout();
    service_->reset();
    screen_ = nullptr;
    QVEvernoteHelperTexts::shared() = texts_;
    SNSTestCase::TearDown();
  }
  Ref<QVEvernoteHelper> helper(const char* bookId, std::vector<const char*> items) {
    auto h = QVEvernoteHelper::alloc()->initWithBookId_title_author_andEditor(nsstr(bookId), nsstr(std::string("T ") + bookId),
                                                                             "Herman Melville"_ns, nullptr);
    auto list = NSMutableArray::array();
    for (auto i : items) list->addObject(nsstr(i));
    h->setDigests(list);
    return h;
  }
  // The export run to its end on the clock; the screen's message then.
  std::string run(const Ref<QVEvernoteHelper>& h, bool withScreen = true) {
    h->exprotByEverNoteWithViewController(withScreen ? std::static_pointer_cast<UIViewController>(screen_) : nullptr);
    TestKit::runUntilIdle();
    return hud();
  }
  std::string hud() {
    auto view = screen_->view();
    auto h = QVProgressHUD::HUDForView(view);
    if (!h || !UIView_QVExtend::qvIsShowingHUD(view)) return "";
    return S(h->labelText());
  }
  Ref<EDAMNotebook> appNotebook() {
    auto all = service_->notebooks();
    for (const id& o : *all)
      if (S(as<EDAMNotebook>(o)->name()) == L("STRING_SORVEL_DIGEST")) return as<EDAMNotebook>(o);
    return nullptr;
  }
  std::vector<Ref<EDAMNote>> notes() {
    auto nb = appNotebook();
    return nb ? service_->activeNotesInNotebook(nb->guid()) : std::vector<Ref<EDAMNote>>{};
  }
  // The marker the note's ENML ends with, read back by the XML kit.
  static std::string marker(const Ref<EDAMNote>& note) {
    auto doc = XMLDocument::alloc()->initWithXMLString_error(note->content(), nullptr);
    if (!doc) return "(not XML)";
    auto root = doc->rootElement();
    auto children = root->children();
    auto last = as<XMLNode>(children->lastObject());
    return last ? S(last->stringValue()) : "";
  }
  QVEvernoteHelperTexts texts_;
  id observer_;
  Ref<EvernoteLocalService> service_;
  Ref<QVViewController> screen_;
  Ref<UIWindow> window_;
  std::vector<Ref<QVAlertViewController>> alerts_;
};

TEST_F(NoteExportTest, OneMarkedNotePerBookMadeReplacedAndDeleted) {
  auto settings = hub()->userSetting();
  auto bindChanges = std::make_shared<int>(0);
  observer_ = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      kEvernoteBindStatusChanged, nullptr, nullptr, [bindChanges](const Ref<NSNotification>&) { ++*bindChanges; });
  service_->setSignInUserName("ishmael@example.com"_ns);
  auto h = helper("moby-dick", {"CHAPTER 1. Loomings"});

  // Signed out: the sign-in binds, names the account and exports at once.
  EXPECT_EQ(run(h), L("STRING_EVERNOTE_EXPORT_SUCCEED"));
  EXPECT_TRUE(settings->bindEvernote());
  EXPECT_EQ(*bindChanges, 1);
  EXPECT_EQ(S(as<NSString>(NSUserDefaults::standardUserDefaults()->objectForKey("EvernoteUserName"_ns))),
            "ishmael@example.com");
  ASSERT_TRUE(appNotebook()) << "made with the app's name";
  auto made = notes();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(marker(made[0]), "sorvelbookid:moby-dick");
  EXPECT_EQ(S(made[0]->title()), "T moby-dick") << "no subject maker here: the title";
  ASSERT_EQ(made[0]->tagNames()->count(), 1u);
  EXPECT_EQ(S(as<NSString>(made[0]->tagNames()->objectAtIndex(0))), L("STRING_SORVEL_DIGEST_TAG"));
  const std::string guid = S(made[0]->guid());

  // Again: the same note, replaced; the notebook is not made twice.
  h->setDigests(NSArray::of({"CHAPTER 1. Loomings"_ns, "CHAPTER 2. The Carpet-Bag"_ns}));
  TestKit::advance(3);
  EXPECT_EQ(run(h), L("STRING_EVERNOTE_UPDATE_SUCCEED"));
  ASSERT_EQ(notes().size(), 1u);
  EXPECT_EQ(S(notes()[0]->guid()), guid);
  EXPECT_NE(S(notes()[0]->content()).find("The Carpet-Bag"), std::string::npos);
  EXPECT_EQ(service_->notebooks()->count(), 1u);
  EXPECT_EQ(service_->calls(EvernoteLocalService::kCreateNotebook), 1);

  // None left: the note goes.
  h->setDigests(nullptr);
  TestKit::advance(3);
  EXPECT_EQ(run(h), L("STRING_EVERNOTE_DELETE_SUCCEED"));
  EXPECT_TRUE(notes().empty());
  // And with no note and no digests nothing is sent and the indicator goes.
  TestKit::advance(3);
  EXPECT_EQ(run(h), "");
  EXPECT_EQ(service_->calls(EvernoteLocalService::kCreateNote) + service_->calls(EvernoteLocalService::kUpdateNote) +
                service_->calls(EvernoteLocalService::kDeleteNote),
            3);
  EXPECT_EQ(*bindChanges, 1);
}

TEST_F(NoteExportTest, ServiceCodesGiveTheirMessagesAndAnExpiredSignInAsksAgain) {
  auto h = helper("b1", {"one"});
  ASSERT_EQ(run(h), L("STRING_EVERNOTE_EXPORT_SUCCEED"));
  struct Case {
    EvernoteLocalService::Call call;
    NSInteger code;
    const char* message;
  } cases[] = {
      {EvernoteLocalService::kUpdateNote, EDAMErrorCode_LIMIT_REACHED, "STRING_EVERNOTE_LIMIT_REACHED"},
      {EvernoteLocalService::kUpdateNote, EDAMErrorCode_QUOTA_REACHED, "STRING_EVERNOTE_QUOTA_REACHED"},
      {EvernoteLocalService::kListNotebooks, EDAMErrorCode_QUOTA_REACHED, "STRING_EVERNOTE_QUOTA_REACHED"},
      {EvernoteLocalService::kUpdateNote, EDAMErrorCode_BAD_DATA_FORMAT, "STRING_EVERNOTE_EXPORT_FAILED"},
      // A failed search has one message, whatever its code.
      {EvernoteLocalService::kFindNotes, EDAMErrorCode_LIMIT_REACHED, "STRING_EVERNOTE_EXPORT_FAILED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TestKit::advance(3);
    service_->failNext(c.call, c.code);
    EXPECT_EQ(run(h), L(c.message));
    EXPECT_TRUE(EvernoteSession::sharedSession()->isAuthenticated());
  }
  EXPECT_TRUE(alerts_.empty());

  // 9: signed out before the alert; closing it signs in and exports again.
  TestKit::advance(3);
  service_->expireTokens();
  run(h);
  EXPECT_FALSE(EvernoteSession::sharedSession()->isAuthenticated());
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(S(alerts_[0]->alertTitle()), L("STRING_EVERNOTE_REVOKED_TITLE"));
  EXPECT_EQ(S(alerts_[0]->message()), L("STRING_EVERNOTE_REVOKED_MSG"));
  ASSERT_TRUE(alerts_[0]->cancelBlock());
  alerts_[0]->cancelBlock()();
  TestKit::runUntilIdle();
  EXPECT_TRUE(EvernoteSession::sharedSession()->isAuthenticated());
  EXPECT_EQ(hud(), L("STRING_EVERNOTE_UPDATE_SUCCEED"));
  EXPECT_EQ(notes().size(), 1u);
}

TEST_F(NoteExportTest, AClosedSignInUnbindsAndTheIndicatorGoesAfterThreeSeconds) {
  auto settings = hub()->userSetting();
  settings->setBindEvernote(true);
  service_->setSignInUserName(nullptr);
  UIView_QVExtend::qvShowHUD(screen_->view(), "busy"_ns);
  run(helper("b1", {"one"}));
  EXPECT_FALSE(settings->bindEvernote());
  TestKit::advance(2.5);
  EXPECT_TRUE(UIView_QVExtend::qvIsShowingHUD(screen_->view()));
  TestKit::advance(1.5);
  EXPECT_FALSE(UIView_QVExtend::qvIsShowingHUD(screen_->view()));
  EXPECT_TRUE(service_->notes().empty());
  // An automatic export while signed out has no screen to sign in on.
  service_->setSignInUserName("x"_ns);
  run(helper("b1", {"one"}), false);
  EXPECT_FALSE(EvernoteSession::sharedSession()->isAuthenticated());
  EXPECT_TRUE(service_->notes().empty());
}

// Mended: the id went into the marker as it was and the search took it
// as words, so markup broke the note and blanks or "*" reached the note
// of another book, which was then replaced or deleted.
TEST_F(NoteExportTest, AnyBookIdKeepsToItsOwnNote) {
  run(helper("moby", {"dick"}));
  ASSERT_EQ(notes().size(), 1u);
  const std::string moby = S(notes()[0]->content());
  const char* ids[] = {"moby dick", "*", "moby*", "a<b>&\"c'", " moby"};
  for (const char* id : ids) {
    SCOPED_TRACE(id);
    TestKit::advance(3);
    EXPECT_EQ(run(helper(id, {"x"})), L("STRING_EVERNOTE_EXPORT_SUCCEED"));
    TestKit::advance(3);
    EXPECT_EQ(run(helper(id, {})), L("STRING_EVERNOTE_DELETE_SUCCEED")) << "its own note, found again";
  }
  ASSERT_EQ(notes().size(), 1u);
  EXPECT_EQ(S(notes()[0]->content()), moby) << "the other book's note is untouched";
  // The marker of markup reads back as the id.
  auto h = helper("a<b>&\"c'", {"x"});
  auto doc = XMLDocument::alloc()->initWithXMLString_error(h->enmlContent(), nullptr);
  ASSERT_TRUE(doc);
  EXPECT_EQ(S(as<XMLNode>(doc->rootElement()->children()->lastObject())->stringValue()), "sorvelbookid:a<b>&\"c'");
  EXPECT_EQ(S(QVEvernoteHelper::bookMarkerSearch("moby dick *"_ns)), "\"sorvelbookid:moby dick *\"");
}

TEST_F(NoteExportTest, TheFirstNotebookOfTheNameAndOnlyItsNotes) {
  auto first = service_->addNotebookNamed(nsstr(L("STRING_SORVEL_DIGEST")));
  auto second = service_->addNotebookNamed(nsstr(L("STRING_SORVEL_DIGEST")));
  auto other = service_->addNotebookNamed("Journal"_ns);
  run(helper("b1", {"one"}));
  EXPECT_EQ(service_->activeNotesInNotebook(first->guid()).size(), 1u);
  EXPECT_TRUE(service_->activeNotesInNotebook(second->guid()).empty());
  // A note moved elsewhere is not found: the app's notebook gets a new one.
  auto moved = service_->activeNotesInNotebook(first->guid())[0];
  moved->setNotebookGuid(other->guid());
  TestKit::advance(3);
  EXPECT_EQ(run(helper("b1", {"one"})), L("STRING_EVERNOTE_EXPORT_SUCCEED"));
  EXPECT_EQ(service_->activeNotesInNotebook(first->guid()).size(), 1u);
  EXPECT_EQ(service_->activeNotesInNotebook(other->guid()).size(), 1u);
}

TEST(NoteExportTitle, NormalisedAndCutWithoutSplittingAPair) {
  const std::u16string smile = u"\U0001F600";
  struct Case {
    std::u16string in;
    NSUInteger limit;
    const char16_t* out;  // nullptr: no title
  } cases[] = {
      {u" \n\t \u3000", 255, nullptr},                           // only blanks and line breaks
      {u"", 255, nullptr},
      {u"a\tb\nc\u2028d\u2029e\u0001f", 255, u"a b c d e f"},   // controls and separators
      {u"  Moby-Dick  ", 255, u"Moby-Dick"},
      {u"abcdef", 4, u"abcf"},                                    // the first L - 1 and the last
      {u"ab" + smile + u"def", 4, u"abf"},                        // the cut would split the pair
      {u"abcde" + smile, 4, u"ab\U0001F600"},                     // the last character is a pair
      {u"abc", 3, u"abc"},
      {u"ab" + smile, 1, u"a"},                                   // the last pair is longer than the limit
      {smile + smile, 1, nullptr},                                // nothing whole fits
  };
  for (const auto& c : cases) {
    auto got = QVEvernoteHelper::nomalizedString_maxLenght(NSString::fromUTF16(c.in), c.limit);
    if (!c.out) {
      EXPECT_FALSE(got) << S(NSString::fromUTF16(c.in));
    } else {
      ASSERT_TRUE(got);
      EXPECT_EQ(got->utf16(), std::u16string(c.out)) << S(NSString::fromUTF16(c.in));
    }
  }
  std::u16string long300(299, u'x');
  long300 += u'Z';
  auto cut = QVEvernoteHelper::nomalizedString_maxLenght(NSString::fromUTF16(long300), 255);
  ASSERT_EQ(cut->length(), 255u);
  EXPECT_EQ(cut->utf16(), std::u16string(254, u'x') + u"Z");
}

TEST_F(NoteExportTest, TheAccountBindsUnbindsAndNamesItself) {
  auto accounts = EvernoteAccountManager::new_();
  EXPECT_EQ(S(accounts->accountDescription()), L("STRING_READING_SETTING_BIND_EVERNOTE"));
  // Without a screen to sign in on: nothing, and no text (nothing failed).
  id result = "unset"_ns;
  accounts->bindWithComplete([&](const id& r) { result = r; });
  TestKit::runUntilIdle();
  EXPECT_FALSE(result);
  EXPECT_FALSE(accounts->isBinded());

  struct Source : NSObject, SNSShareDatasource {
    Ref<UIViewController> screen;
    std::shared_ptr<UIViewController> currentViewControllerForSNSShare() override { return screen; }
    std::shared_ptr<UIView> currentViewForSNSShare() override { return screen->view(); }
  };
  auto source = std::make_shared<Source>();
  source->screen = screen_;
  accounts->setDatasource(Weak<SNSShareDatasource>(source));
  service_->setSignInUserName("queequeg"_ns);
  accounts->bindWithComplete([&](const id& r) { result = r; });
  TestKit::runUntilIdle();
  EXPECT_EQ(S(as<NSString>(result)), L("STRING_EVERNOTE_BIND_SUCCEED"));
  EXPECT_TRUE(accounts->isBinded());
  EXPECT_TRUE(hub()->userSetting()->bindEvernote());
  EXPECT_EQ(S(accounts->accountDescription()), "queequeg");
  // The token sits in the keychain, not in the defaults.
  EXPECT_TRUE(EvernoteSession::sharedSession()->authenticationToken());
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey("EvernoteToken"_ns));

  accounts->unbind();
  EXPECT_FALSE(accounts->isBinded());
  EXPECT_FALSE(hub()->userSetting()->bindEvernote());
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey("EvernoteUserName"_ns));
  EXPECT_EQ(S(accounts->accountDescription()), L("STRING_READING_SETTING_BIND_EVERNOTE"));
}

TEST_F(NoteExportTest, TheDispatcherRoutesTheNoteAccount) {
  struct Source : NSObject, SNSShareDatasource {
    Ref<UIViewController> screen;
    std::shared_ptr<UIViewController> currentViewControllerForSNSShare() override { return screen; }
    std::shared_ptr<UIView> currentViewForSNSShare() override { return screen->view(); }
  };
  auto source = std::make_shared<Source>();
  source->screen = screen_;
  auto sns = SNSShareManager::new_();
  sns->setDatasource(Weak<SNSShareDatasource>(source));
  EXPECT_FALSE(sns->bindedTypes() & SNSTypeEvernote);
  service_->setSignInUserName("ishmael"_ns);
  id result;
  sns->bindShareAccount_withComplete(SNSTypeEvernote, [&](const id& r) { result = r; });
  TestKit::runUntilIdle();
  EXPECT_EQ(S(as<NSString>(result)), L("STRING_EVERNOTE_BIND_SUCCEED"));
  EXPECT_TRUE(sns->bindedTypes() & SNSTypeEvernote);
  EXPECT_EQ(S(sns->evernoteAccountDescription()), "ishmael");
  sns->unbindShareAccount(SNSTypeEvernote);
  EXPECT_FALSE(sns->bindedTypes() & SNSTypeEvernote);
  EXPECT_EQ(S(sns->evernoteAccountDescription()), L("STRING_READING_SETTING_BIND_EVERNOTE"));
}

TEST(NoteSearch, TermsWildcardsAndPhrases) {
  struct Case {
    const char* text;
    const char* words;
    bool found;
  } cases[] = {
      {"sorvelbookid:moby", "sorvelbookid:moby", true},
      {"sorvelbookid:moby", "sorvelbookid:*", true},           // a wildcard word
      {"sorvelbookid:moby", "\"sorvelbookid:*\"", false},      // literal inside a phrase
      {"dick sorvelbookid:moby", "sorvelbookid:moby dick", true},  // two words, anywhere
      {"dick sorvelbookid:moby", "\"sorvelbookid:moby dick\"", false},
      {"x sorvelbookid:moby dick", "\"sorvelbookid:moby dick\"", true},
      {"SorvelBookId:Moby", "\"sorvelbookid:moby\"", true},   // case does not count
      {"sorvelbookid:a\"b", "\"sorvelbookid:a b\"", true},     // quotes break words
  };
  for (const auto& c : cases)
    EXPECT_EQ(EvernoteLocalService::noteTextMatches(nsstr(c.text), nsstr(c.words)), c.found) << c.text << " / " << c.words;
}

}  // namespace
