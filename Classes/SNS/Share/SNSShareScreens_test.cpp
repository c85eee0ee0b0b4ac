// The share screens and the share sheet manager on the virtual clock: the
// chooser's rows, the compose screen's counter and checks, where each panel
// goes, and what the manager does with each outcome.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/SNS/Header/SNSShareViewManager.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/Media/Header/Social.h"
#include "Platform/Net/Header/Reachability.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Classes/SNS/Tests/ShareTestSupport.h"

namespace {

using share_test::Dispatcher;
using share_test::Host;

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }
Ref<NSString> L(const char* key) { return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr); }

class ShareScreensTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(nsstr(SORVEL_APP_BUNDLE));
    Reachability::setSimulatedStatus(ReachableViaWiFi);
    QVAlertViewController::installQueue(
        {[this](const Ref<QVAlertViewController>& a) { alerts.push_back(a); }, [] { return Ref<QVAlertViewController>(); }});
    SNSShareViewHooks::shared() = {};
  }
  void TearDown() override {
    QVAlertViewController::installQueue({});
    SNSShareViewHooks::shared() = {};
    Reachability::setSimulatedStatus(-1);
    manager = nullptr;
    host = nullptr;
    window = nullptr;
    UITestCase::TearDown();
  }
  // A screen to share from, filling the window or of the given size.
  void show(const char* profile, CGSize size = CGSizeZero) {
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    host = Host::new_();
    window->setRootViewController(host);
    if (size.width > 0) host->view()->setFrame(CGRectMake(0, 0, size.width, size.height));
    TestKit::runUntilIdle();
    dispatcher = Dispatcher::new_();
    manager = SNSShareViewManager::alloc()->init();
    manager->setDatasource(Weak<SNSShareDatasource>(std::static_pointer_cast<Host>(host)));
    manager->setDelegate(Weak<SNSShareViewDelegate>(dispatcher));
  }
  template <class T>
  Ref<T> top() {
    return host ? std::dynamic_pointer_cast<T>(host->modalController()) : nullptr;
  }
  Ref<SNSSelectViewController> chooser(int64_t types, bool pop = false) {
    auto c = SNSSelectViewController::new_();
    c->setAvaliableTypes(types);
    c->setIsPopStyle(pop);
    c->setTitle(L("STRING_SHARE_WITH_WEIBO"));
    c->setSinaTitle(L("STRING_SINA_WEIBO"));
    c->view();
    return c;
  }
  static Ref<NSMutableDictionary> payload(NSUInteger shareType, NSUInteger target) {
    auto p = NSMutableDictionary::dictionary();
    p->setObject_forKey(box(static_cast<unsigned long long>(shareType)), "share_type"_ns);
    p->setObject_forKey(box(static_cast<unsigned long long>(target)), "sns_type"_ns);
    return p;
  }
  Ref<SNSShareViewController> compose(const Ref<NSMutableDictionary>& p) {
    manager->presentSNSShareViewWithShareInfo(p);
    TestKit::advance(1);
    auto screen = as<SNSShareViewController>(host->presentedViewController());
    return screen ? screen : top<SNSShareViewController>();
  }
  void type(const Ref<SNSShareViewController>& screen, const Ref<NSString>& text) {
    screen->shareContentTextView()->setText(text);
    screen->textViewDidChange(screen->shareContentTextView());
  }

  Ref<UIWindow> window;
  Ref<QVViewController> host;
  Ref<Dispatcher> dispatcher;
  Ref<SNSShareViewManager> manager;
  std::vector<Ref<QVAlertViewController>> alerts;
};

TEST_F(ShareScreensTest, ChooserRowsFollowTheOfferedTargets) {
  TestKit::useProfile("ipad");  // a panel 320 wide
  struct Case {
    int64_t types;
    int buttons;          // shown
    CGFloat cancelY, height;
    const char* note;
  } cases[] = {
      {1 | 8 | 16, 3, 128, 188, "one row of three"},
      {1 | 2 | 4 | 8 | 16, 5, 212, 272, "four columns, Twitter alone below"},
      {16, 3, 128, 188, "Moments alone shows both WeChat buttons"},
      {1, 1, 128, 188, "the microblog always"},
      {128 | 1 | 8 | 32 | 2 | 4, 8, 212, 272, "every kind"},
  };
  for (const auto& c : cases) {
    auto s = chooser(c.types);
    int shown = 0;
    for (auto* b : {&s->sorvelFeedButton(), &s->sinaButton(), &s->weixinSessionButton(), &s->weixinTimelineButton(),
                    &s->velchatChartButton(), &s->velchatWallButton(), &s->facebookButton(), &s->twitterButton()})
      shown += *b ? 1 : 0;
    EXPECT_EQ(shown, c.buttons) << c.note;
    EXPECT_EQ(s->cancelButton()->frame().origin.y, c.cancelY) << c.note;
    EXPECT_EQ(s->cancelButton()->frame().size.width, 290) << c.note;
    EXPECT_EQ(s->view()->bounds().size.height, c.height) << c.note;
    EXPECT_EQ(s->view()->bounds().size.width, 320) << c.note;
  }
  // Three columns in 320: gaps of 44.
  auto three = chooser(1 | 8 | 16);
  EXPECT_EQ(three->sinaButton()->frame(), CGRectMake(44, 48, 48, 48));
  EXPECT_EQ(three->weixinSessionButton()->frame().origin.x, 136);
  EXPECT_EQ(three->weixinTimelineButton()->frame().origin.x, 228);
  EXPECT_EQ(three->captionForButton(three->sinaButton())->frame(), CGRectMake(22, 101, 92, 13));
  EXPECT_EQ(S(three->captionForButton(three->sinaButton())->text()), S(L("STRING_SINA_WEIBO")));
  // Four columns: gaps of round(128 / 5) = 26; Twitter starts row 1.
  auto five = chooser(1 | 2 | 4 | 8 | 16);
  EXPECT_EQ(five->facebookButton()->frame(), CGRectMake(26 * 4 + 48 * 3, 48, 48, 48));
  EXPECT_EQ(five->twitterButton()->frame(), CGRectMake(26, 132, 48, 48));
  // The feed comes first; the system accounts name their buttons.
  SocialRecorder::reset();
  SocialRecorder::setAccessGranted(true);
  SocialRecorder::addAccount(ACAccountTypeIdentifierFacebook, "reader@example.org"_ns, "reader"_ns);
  auto feed = chooser(128 | 1 | 2 | 4);
  EXPECT_EQ(feed->sorvelFeedButton()->frame().origin.x, 26);
  EXPECT_EQ(S(feed->captionForButton(feed->facebookButton())->text()), "reader@example.org");
  EXPECT_EQ(S(feed->captionForButton(feed->twitterButton())->text()), S(L("STRING_TWITTER")));
  SocialRecorder::reset();
}

TEST_F(ShareScreensTest, ChooserSheetOnAPhonePopOtherwise) {
  struct Case {
    const char* profile;
    CGSize host;
    bool pop;
  } cases[] = {{"iphone6plus", CGSizeZero, false}, {"iphone6plus", CGSizeMake(736, 414), true},
               {"ipad", CGSizeZero, true}};
  for (const auto& c : cases) {
    show(c.profile, c.host);
    manager->presentSNSSelectView();
    TestKit::advance(1);
    auto s = top<SNSSelectViewController>();
    ASSERT_TRUE(s) << c.profile;
    EXPECT_EQ(s->isPopStyle(), c.pop) << c.profile;
    const CGSize h = host->view()->bounds().size, p = s->view()->bounds().size;
    const CGRect panel = host->controllerPanel()->frame();
    EXPECT_EQ(panel.origin.x, std::floor((h.width - p.width) / 2)) << c.profile;
    EXPECT_EQ(panel.origin.y, std::floor((c.pop ? 0.4 : 1.0) * (h.height - p.height))) << c.profile;
    EXPECT_EQ(S(s->titleLabel()->text()), S(L("STRING_SHARE_WITH_WEIBO")));
    if (c.host.width == 0) EXPECT_SNAPSHOT(window, c.pop ? "share_chooser_pop" : "share_chooser_sheet") << c.profile;
  }
  // A phone's pop-up, as a phone held sideways shows it.
  show("iphone6plus");
  auto pop = chooser(1 | 8 | 16 | 128, true);
  window->addSubview(pop->view());
  EXPECT_SNAPSHOT(pop->view(), "share_chooser_pop");
}

TEST_F(ShareScreensTest, ChoosingATargetClosesTheChooserFirstAndNeedsTheNetwork) {
  show("iphone6plus");
  manager->presentSNSSelectView();
  TestKit::advance(1);
  auto s = top<SNSSelectViewController>();
  ASSERT_TRUE(s);
  // Offline: the alert, and the chooser stays behind it.
  Reachability::setSimulatedStatus(NotReachable);
  TestKit::tap(s->weixinTimelineButton());
  TestKit::advance(1);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(S(alerts[0]->message()), S(L("STRING_NETWORK_ALERT_MESSAGE")));
  EXPECT_EQ(top<SNSSelectViewController>(), s);
  EXPECT_TRUE(dispatcher->targets.empty());
  // Online: dismissed, then the target goes on.
  Reachability::setSimulatedStatus(ReachableViaWiFi);
  TestKit::tap(s->weixinTimelineButton());
  EXPECT_TRUE(dispatcher->targets.empty()) << "not before the chooser is gone";
  TestKit::advance(1);
  EXPECT_EQ(dispatcher->targets, std::vector<NSUInteger>{SNSTypeWeixinTimeline});
  EXPECT_FALSE(top<SNSSelectViewController>());
  // Cancel empties the payload.
  manager->presentSNSSelectView();
  TestKit::advance(1);
  TestKit::tap(top<SNSSelectViewController>()->cancelButton());
  TestKit::advance(1);
  EXPECT_EQ(dispatcher->cancels, 1);
  EXPECT_FALSE(top<SNSSelectViewController>());
  // Offline, no chooser at all.
  Reachability::setSimulatedStatus(NotReachable);
  manager->presentSNSSelectView();
  TestKit::advance(1);
  EXPECT_FALSE(top<SNSSelectViewController>());
  EXPECT_EQ(alerts.size(), 2u);
}

TEST_F(ShareScreensTest, ComposeCountsAndChecksTheMicroblogLength) {
  show("iphone6plus");
  auto screen = compose(payload(3, SNSTypeSinaWeibo));
  ASSERT_TRUE(screen);
  EXPECT_EQ(S(screen->titleLabel()->text()), S(L("STRING_SHARE_WITH_SINA_WEIBO")));
  ASSERT_TRUE(screen->leftWordsNumLabel());
  EXPECT_FALSE(screen->saveDigestButton());
  auto red = QVResourceObjects::shareObject()->redAlertColor();
  struct Case {
    std::u16string text;
    const char* shown;
    bool isRed;
    const char* refusal;  // nil: sent
  } cases[] = {
      {std::u16string(140, u'\u5b57'), "0", false, nullptr},
      {std::u16string(141, u'\u5b57'), "1", true, "STRING_SEND_TOO_LONG"},
      {std::u16string(281, u'a'), "1", true, "STRING_SEND_TOO_LONG"},  // two Latin letters a unit
      {std::u16string(280, u'\u5b57'), "140", true, "STRING_SEND_TOO_LONG"},
      {u"  \n ", "138", false, "STRING_SEND_TOO_SHORT"},
      {u"", "140", false, "STRING_SEND_TOO_SHORT"},
      {u"a", "139", false, nullptr},
  };
  for (const auto& c : cases) {
    type(screen, NSString::fromUTF16(c.text));
    auto shown = screen->leftWordsNumLabel()->attributedText();
    ASSERT_TRUE(shown);
    const std::string all = S(shown->string());
    EXPECT_EQ(all.substr(0, all.find(' ')), c.shown);
    auto colour = as<UIColor>(shown->attribute_atIndex_effectiveRange(NSForegroundColorAttributeName, 0, nullptr));
    EXPECT_EQ(colour && colour->isEqual(red), c.isRed) << c.shown;
    EXPECT_NE(all.find(S(L(c.isRed ? "STRING_WORDS_EXCEED" : "STRING_WORDS_REMAIN"))), std::string::npos);
    const size_t before = alerts.size(), sent = dispatcher->comments.size();
    screen->donePost();
    if (c.refusal) {
      ASSERT_EQ(alerts.size(), before + 1) << c.shown;
      EXPECT_EQ(S(alerts.back()->message()), S(L(c.refusal)));
      EXPECT_EQ(dispatcher->comments.size(), sent);
    } else {
      EXPECT_EQ(alerts.size(), before);
      ASSERT_EQ(dispatcher->comments.size(), sent + 1);
      EXPECT_EQ(dispatcher->comments.back(), S(NSString::fromUTF16(c.text)));
      EXPECT_EQ(S(as<NSString>(screen->dictShareInfo()->objectForKey("new_text_to_share"_ns))), dispatcher->comments.back());
    }
  }
  // 141 units, shown in red.
  for (const char* profile : {"iphone6plus", "ipad"}) {
    show(profile);
    auto p = payload(3, SNSTypeSinaWeibo);
    p->setObject_forKey("Moby-Dick; or, The Whale"_ns, "book_title"_ns);
    p->setObject_forKey("Herman Melville"_ns, "book_author"_ns);
    p->setObject_forKey(QVResourceObjects::imageForName("bookcover_default"_ns), "image_to_share"_ns);
    auto s = compose(p);
    std::u16string comment;
    while (comment.size() < 141) comment += u"\u8fd9\u672c\u4e66\u5199\u5f97\u771f\u597d\uff0c";
    type(s, NSString::fromUTF16(comment.substr(0, 141)));
    EXPECT_SNAPSHOT(window, "share_compose_counter_red") << profile;
  }
}

TEST_F(ShareScreensTest, BlanksAreSentAsTheyAreToTheOtherTargets) {
  for (NSUInteger target : {SNSTypeWeixinSession, SNSTypeSorvelFeed}) {
    show("iphone6plus");
    auto screen = compose(payload(3, target));
    ASSERT_TRUE(screen);
    type(screen, "   "_ns);
    screen->donePost();
    EXPECT_TRUE(alerts.empty());
    ASSERT_EQ(dispatcher->comments.size(), 1u) << target;
    EXPECT_EQ(dispatcher->comments[0], "   ");
  }
}

// A digest as the payload carries it: the hooks read it by name.
class Digest : public NSObject {
  NS_CLASS(Digest, NSObject)
 public:
  bool ranged = true;
  Ref<NSString> note;
  Ref<NSString> notes() { return note; }
  Ref<NSString> content() { return "Call me Ishmael. Some years ago, never mind how long precisely, having little or no money in my purse."_ns; }
  static void registerMethods(NSMethodTable& t) {
    t.add("notes", &Digest::notes);
    t.add("content", &Digest::content);
  }
};

TEST_F(ShareScreensTest, ADigestWithoutANoteOffersToSaveTheComment) {
  auto& hooks = SNSShareViewHooks::shared();
  hooks.digestHasRange = [](const id& d) { return as<Digest>(d)->ranged; };
  hooks.setDigestNotes = [](const id& d, const Ref<NSString>& n) { as<Digest>(d)->note = n; };
  std::vector<Ref<UIViewController>> savedIn;
  hooks.saveDigestInReader = [&](const Ref<UIViewController>& c, const id&) { savedIn.push_back(c); };
  for (const char* profile : {"iphone6plus", "ipad"}) {
    show(profile);
    auto digest = Digest::new_();
    auto p = payload(1, SNSTypeSinaWeibo);
    p->setObject_forKey(digest, "digest_model"_ns);
    p->setObject_forKey("Call me Ishmael."_ns, "description"_ns);
    auto screen = compose(p);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->saveDigestButton()) << profile;
    EXPECT_FALSE(screen->leftWordsNumLabel());
    EXPECT_TRUE(screen->saveDigestButton()->isSelected());
    EXPECT_EQ(S(screen->shareContentTextView()->text()), "") << "no note to start from";
    EXPECT_SNAPSHOT(window, "share_compose_toggle") << profile;
    // Any length goes; the comment becomes the note.
    type(screen, NSString::fromUTF16(std::u16string(200, u'x')));
    screen->donePost();
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(dispatcher->comments.size(), 1u);
    EXPECT_EQ(S(digest->note).size(), 200u);
    ASSERT_EQ(savedIn.size(), 1u);
    EXPECT_EQ(savedIn[0], host);
    // Toggled off: not saved.
    screen->onUpdateDigestOnSharing(nullptr);
    EXPECT_TRUE(screen->userChoosedUpdateDigest());
    EXPECT_FALSE(screen->saveDigestButton()->isSelected());
    digest->note = nullptr;
    screen->donePost();
    EXPECT_FALSE(digest->note);
    savedIn.clear();
    alerts.clear();
  }
  // A digest with a note opens with it, and counts.
  show("iphone6plus");
  auto noted = Digest::new_();
  noted->note = "My note."_ns;
  auto p = payload(1, SNSTypeSinaWeibo);
  p->setObject_forKey(noted, "digest_model"_ns);
  auto screen = compose(p);
  EXPECT_EQ(S(screen->shareContentTextView()->text()), "My note.");
  EXPECT_TRUE(screen->leftWordsNumLabel());
  EXPECT_FALSE(screen->saveDigestButton());
  // Without both ends set: the counter.
  auto open = Digest::new_();
  open->ranged = false;
  auto q = payload(1, SNSTypeSinaWeibo);
  q->setObject_forKey(open, "digest_model"_ns);
  EXPECT_FALSE(SNSShareViewController::showsSaveDigestToggle(q));
}

TEST_F(ShareScreensTest, ComposePanelOnATabletAndFullScreenOnAPhone) {
  // A host of 1024 x 768 on a tablet: the panel at (287, 75).
  show("ipad", CGSizeMake(1024, 768));
  auto screen = compose(payload(3, SNSTypeWeixinTimeline));
  ASSERT_TRUE(screen);
  EXPECT_EQ(host->controllerPanel()->frame(), CGRectMake(287, 75, 450, 580));
  EXPECT_EQ(screen->view()->bounds().size, CGSizeMake(450, 580));
  EXPECT_TRUE(screen->prefersStatusBarHidden());
  // A host smaller than the panel.
  show("ipad", CGSizeMake(400, 500));
  compose(payload(3, SNSTypeWeixinTimeline));
  EXPECT_EQ(host->controllerPanel()->frame(), CGRectMake(0, 0, 400, 500));
  // A phone: presented over the whole screen.
  show("iphone6plus");
  auto phone = compose(payload(3, SNSTypeWeixinTimeline));
  ASSERT_TRUE(phone);
  EXPECT_EQ(host->presentedViewController(), phone);
  EXPECT_EQ(phone->view()->bounds().size, CGSizeMake(414, 736));
  EXPECT_FALSE(phone->prefersStatusBarHidden());
  EXPECT_EQ(phone->scrollView()->frame().origin.y, 76);
  EXPECT_EQ(phone->bottomBar()->frame(), CGRectMake(0, 696, 414, 40));
  // The bar rides on the keyboard.
  auto note = NSNotification::notificationWithName_object_userInfo(
      UIKeyboardWillChangeFrameNotification, nullptr,
      NSDictionary::of({{UIKeyboardFrameEndUserInfoKey, box(CGRectMake(0, 465, 414, 271))},
                        {UIKeyboardAnimationDurationUserInfoKey, box(0.25)}}));
  phone->onKeyboardWillChangeFrame(note);
  TestKit::advance(1);
  EXPECT_EQ(phone->bottomBar()->frame().origin.y, 425);
  EXPECT_EQ(CGRectGetMaxY(phone->scrollView()->frame()), 425);
  // The send's outcome: 1.2 s of success, then closed and emptied.
  type(phone, "A line."_ns);
  phone->donePost();
  ASSERT_TRUE(dispatcher->complete);
  dispatcher->complete(nullptr);
  TestKit::advance(1.1);
  EXPECT_EQ(dispatcher->cancels, 0);
  EXPECT_EQ(host->presentedViewController(), phone);
  TestKit::advance(0.2);
  EXPECT_EQ(dispatcher->cancels, 1);
  TestKit::advance(1);
  EXPECT_FALSE(host->presentedViewController());
}

TEST_F(ShareScreensTest, AFailedPostLeavesTheComposeScreenOpen) {
  show("iphone6plus");
  auto screen = compose(payload(3, SNSTypeWeixinSession));
  type(screen, "A line."_ns);
  screen->donePost();
  ASSERT_TRUE(dispatcher->failed);
  dispatcher->failed("Nope."_ns);
  EXPECT_TRUE(UIView_QVExtend::qvIsShowingHUD(screen->view()));
  TestKit::advance(2);
  EXPECT_EQ(host->presentedViewController(), screen);
  EXPECT_EQ(dispatcher->cancels, 0);
  // Closing cancels.
  screen->cancelPost();
  TestKit::advance(1);
  EXPECT_EQ(dispatcher->cancels, 1);
  EXPECT_FALSE(host->presentedViewController());
}

TEST_F(ShareScreensTest, PushedPostsShowTheirOutcome) {
  show("iphone6plus");
  auto p = payload(5, SNSTypeWeixinSession);
  p->setObject_forKey("Read 12 books this year."_ns, "text_to_share"_ns);
  manager->preparePushShareWithShareInfo(p);
  ASSERT_EQ(dispatcher->comments, std::vector<std::string>{"Read 12 books this year."});
  EXPECT_TRUE(UIView_QVExtend::qvIsShowingHUD(host->view()));
  dispatcher->complete(nullptr);
  TestKit::advance(1.1);
  EXPECT_EQ(dispatcher->cancels, 0);
  TestKit::advance(0.2);
  EXPECT_EQ(dispatcher->cancels, 1) << "the payload is emptied 1.2 s after";
  // A system sheet is presented instead.
  manager->preparePushShareWithShareInfo(p);
  auto sheet = UIViewController::new_();
  dispatcher->complete(sheet);
  TestKit::advance(1);
  EXPECT_EQ(host->presentedViewController(), sheet);
  host->dismissViewControllerAnimated_completion(false, nullptr);
  TestKit::advance(1);
  // A failure keeps the payload.
  manager->preparePushShareWithShareInfo(p);
  dispatcher->failed(nullptr);
  TestKit::advance(2);
  EXPECT_EQ(dispatcher->cancels, 1);
  EXPECT_FALSE(UIView_QVExtend::qvIsShowingHUD(host->view()));
}

TEST_F(ShareScreensTest, CoverFallsBackToTheDefaultPicture) {
  show("iphone6plus");
  auto p = payload(3, SNSTypeWeixinSession);
  int done = 0;
  manager->prepareBookCover_withComplete(p, [&] { ++done; });
  EXPECT_EQ(done, 1);
  auto picture = as<UIImage>(p->objectForKey("image_to_share"_ns));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->size(), QVResourceObjects::imageForName("bookcover_default"_ns)->size());
  // An image already there is kept.
  manager->prepareBookCover_withComplete(p, [&] { ++done; });
  EXPECT_EQ(as<UIImage>(p->objectForKey("image_to_share"_ns)), picture);
  EXPECT_EQ(done, 2);
}

TEST_F(ShareScreensTest, BookShareViewSendsTheCommentAsJSON) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    show(profile);
    auto p = payload(3, SNSTypeSorvelFeed);
    p->setObject_forKey("Moby-Dick; or, The Whale"_ns, "book_title"_ns);
    p->setObject_forKey("Herman Melville"_ns, "book_editor"_ns);
    p->setObject_forKey(QVResourceObjects::imageForName("bookcover_default"_ns), "image_to_share"_ns);
    manager->presentSNSShareBookViewWithShareInfo(p);
    TestKit::advance(1);
    auto sheet = top<ShareBookViewController>();
    ASSERT_TRUE(sheet) << profile;
    EXPECT_EQ(S(sheet->bookAuthor()), "Herman Melville") << "the editor stands in";
    const CGRect panel = host->controllerPanel()->frame();
    const CGSize h = host->view()->bounds().size, v = sheet->view()->bounds().size;
    EXPECT_EQ(panel.origin.x, std::floor((h.width - v.width) / 2));
    EXPECT_EQ(panel.origin.y, std::string(profile) == "ipad" ? std::floor(h.height * 0.5) - v.height - 35 : 0);
    EXPECT_SNAPSHOT(window, "share_book") << profile;
    sheet->commentView()->setText("A \"great\" book"_ns);
    sheet->onOnSend();
    ASSERT_EQ(dispatcher->comments.size(), 1u);
    EXPECT_EQ(dispatcher->comments[0], "{\"desc\":\"A \\\"great\\\" book\"}");
    dispatcher->complete(nullptr);
    TestKit::advance(1.3);
    EXPECT_EQ(dispatcher->cancels, 1);
    TestKit::advance(1);
    EXPECT_FALSE(top<ShareBookViewController>());
  }
  // Nothing written: an empty description.
  show("iphone6plus");
  manager->presentSNSShareBookViewWithShareInfo(payload(3, SNSTypeSorvelFeed));
  TestKit::advance(1);
  manager->shareBookViewController_shareBookWithComment(top<ShareBookViewController>(), nullptr);
  EXPECT_EQ(dispatcher->comments, std::vector<std::string>{"{\"desc\":\"\"}"});
}

TEST_F(ShareScreensTest, ALocalBookWithoutAnIdCannotGoToAChat) {
  show("iphone6plus");
  Ref<NSString> failure;
  manager->prepareShareLocalBookWithShareInfo_withComplete_withFailed(
      payload(3, SNSTypeWeixinSession), nullptr, [&](const id& f) { failure = as<NSString>(f); });
  EXPECT_EQ(S(failure), S(L("STRING_WEINXI_FAILED")));
  EXPECT_TRUE(alerts.empty());
}

}  // namespace

namespace {

TEST_F(ShareScreensTest, TheTipFadesInThenOutInTheHost) {
  show("iphone6plus");
  auto tip = manager->indicatorView();
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->bounds().size.height, 40);
  EXPECT_FALSE(tip->superview()) << "no host when the manager was made";
  manager->showIndicatorWithString("Bound."_ns);
  EXPECT_EQ(tip->superview(), host->view());
  EXPECT_EQ(S(tip->tipLabel()->text()), "Bound.");
  const CGRect f = tip->frame();
  EXPECT_EQ(f.origin.y, std::floor((host->view()->bounds().size.height - 50) / 2));
  EXPECT_EQ(tip->alpha(), 1) << "fading in";
  TestKit::advance(2.6);
  EXPECT_EQ(tip->alpha(), 0) << "faded out after 1.5 s shown";
}

}  // namespace
