#include "Classes/BaseModule/Categories/Header/UIScrollView_FetchDataViews.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Categories/Localized.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

namespace fd = UIScrollView_FetchDataViews;

std::string FailedTitle() {
  const std::string text = qv_detail::Localized("STRING_FETCH_DATA_FAILED_TITLE"_ns)->UTF8String();
  EXPECT_NE(text, "STRING_FETCH_DATA_FAILED_TITLE") << "the string table has it";
  return text;
}

class FetchStatusTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    list = UIScrollView::new_()->initWithFrame(CGRectMake(0, 0, 320, 480));
  }

 public:
  Ref<UIImageView> image() {
    return as<UIImageView>(UIView_QVExtend::viewWithTag_recursively(list, fd::kResultImageTag, false));
  }
  Ref<UILabel> label(NSInteger tag) { return as<UILabel>(UIView_QVExtend::viewWithTag_recursively(list, tag, false)); }
  Ref<UILabel> title() { return label(fd::kResultTitleTag); }
  Ref<UILabel> info() { return label(fd::kResultInfoTag); }
  bool shown(const Ref<UIView>& v) { return v && !v->isHidden(); }
  Ref<UIScrollView> list;
};

TEST_F(FetchStatusTest, Statuses) {
  struct Case {
    const char* name;
    std::function<void(FetchStatusTest&)> run;
  };
  const std::vector<Case> cases = {
      {"3 after the defaults: picture, titles, centred",
       [](FetchStatusTest& t) {
         fd::setResultDefault(t.list);
         fd::setFetchStatus(t.list, fd::kFetchStatusFailed);
         ASSERT_TRUE(t.shown(t.image()));
         ASSERT_TRUE(t.image()->image());
         EXPECT_EQ(std::string(t.title()->text()->UTF8String()), FailedTitle());
         EXPECT_TRUE(t.shown(t.info()));
         const CGRect img = t.image()->frame(), ti = t.title()->frame(), in = t.info()->frame();
         EXPECT_EQ(img.size.width, 65);
         EXPECT_EQ(img.size.height, 52);
         EXPECT_EQ(img.origin.x, std::round((320 - 65) / 2.0));
         EXPECT_EQ(ti.origin.y, img.origin.y + 52 + 10);
         EXPECT_EQ(in.origin.y, ti.origin.y + ti.size.height + 10);
         EXPECT_EQ(ti.origin.x, 15);
         EXPECT_EQ(ti.size.width, 290);
         const CGFloat group = 52 + ti.size.height + in.size.height + 20;
         EXPECT_EQ(img.origin.y, std::round((480 - group) / 2)) << "centred";
       }},
      {"2 without a picture: the gaps still count",
       [](FetchStatusTest& t) {
         fd::setResultDefault(t.list);
         fd::setFetchStatus(t.list, fd::kFetchStatusEmpty);
         EXPECT_FALSE(t.shown(t.image()));
         ASSERT_TRUE(t.shown(t.title()));
         const CGRect ti = t.title()->frame(), in = t.info()->frame();
         EXPECT_EQ(ti.origin.y, std::round((480 - (ti.size.height + in.size.height + 20)) / 2));
       }},
      {"5 without entries shows nothing, unless status 0 has some",
       [](FetchStatusTest& t) {
         fd::setResultDefault(t.list);
         fd::setFetchStatus(t.list, fd::kFetchStatusCustom);
         EXPECT_FALSE(t.shown(t.image()));
         EXPECT_FALSE(t.shown(t.title()));
         EXPECT_FALSE(t.shown(t.info()));
         fd::setResultTitle_forStatus(t.list, "fallback"_ns, 0);
         fd::setFetchStatus(t.list, fd::kFetchStatusCustom);
         EXPECT_TRUE(t.shown(t.title()));
         EXPECT_EQ(std::string(t.title()->text()->UTF8String()), "fallback");
       }},
      {"an empty title removes the entry",
       [](FetchStatusTest& t) {
         fd::setResultDefault(t.list);
         fd::setResultTitle_forStatus(t.list, ""_ns, fd::kFetchStatusEmpty);
         EXPECT_FALSE(fd::dictTitle(t.list)->objectForKey(box(NSInteger{2})));
         fd::setFetchStatus(t.list, fd::kFetchStatusEmpty);
         EXPECT_FALSE(t.shown(t.title())) << "no entry for 0 either";
       }},
      {"1 after 3 hides the failure view",
       [](FetchStatusTest& t) {
         fd::setResultDefault(t.list);
         fd::setFetchStatus(t.list, fd::kFetchStatusFailed);
         fd::setFetchStatus(t.list, fd::kFetchStatusLoaded);
         EXPECT_FALSE(t.shown(t.image()));
         EXPECT_FALSE(t.shown(t.title()));
         EXPECT_FALSE(t.shown(t.info()));
       }},
      {"7 and -1 change nothing",
       [](FetchStatusTest& t) {
         fd::setResultDefault(t.list);
         fd::setFetchStatus(t.list, 7);
         EXPECT_FALSE(t.image()) << "nothing made";
         fd::setFetchStatus(t.list, fd::kFetchStatusFailed);
         fd::setFetchStatus(t.list, -1);
         fd::setFetchStatus(t.list, 7);
         EXPECT_TRUE(t.shown(t.image()));
         EXPECT_EQ(std::string(t.title()->text()->UTF8String()), FailedTitle());
       }},
      {"insets move the group",
       [](FetchStatusTest& t) {
         EXPECT_EQ(fd::resultInsets(t.list), (UIEdgeInsets{0, 0, 0, 0}));
         fd::setResultInsets(t.list, UIEdgeInsets{100, 0, 0, 0});
         EXPECT_EQ(fd::resultInsets(t.list), (UIEdgeInsets{100, 0, 0, 0}));
         fd::setResultDefault(t.list);
         fd::setFetchStatus(t.list, fd::kFetchStatusEmpty);
         const CGRect ti = t.title()->frame(), in = t.info()->frame();
         EXPECT_EQ(ti.origin.y, std::round((380 - (ti.size.height + in.size.height + 20)) / 2) + 100);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    list = UIScrollView::new_()->initWithFrame(CGRectMake(0, 0, 320, 480));
    c.run(*this);
  }
}

TEST_F(FetchStatusTest, HeaderAndFooterSlots) {
  auto header = UIView::new_()->initWithFrame(CGRectMake(0, -60, 320, 60));
  fd::setRefreshHeader(list, header);
  fd::setRefreshHeader(list, header);
  int count = 0;
  for (const auto& v : list->subviewList()) count += v == header;
  EXPECT_EQ(count, 1);
  auto other = UIView::new_()->initWithFrame(CGRectMake(0, -60, 320, 60));
  fd::setRefreshHeader(list, other);
  EXPECT_FALSE(header->superview());
  EXPECT_EQ(other->superview().get(), list.get());
  EXPECT_EQ(fd::refreshHeader(list).get(), other.get());
  auto footer = UIView::new_()->initWithFrame(CGRectMake(0, 480, 320, 40));
  fd::setRefreshFooter(list, footer);
  fd::setRefreshFooter(list, nullptr);
  EXPECT_FALSE(footer->superview());
  EXPECT_FALSE(fd::refreshFooter(list));
}

// A list in the empty, failed and offline states, per profile.
TEST_F(FetchStatusTest, Pictures) {
  const std::string dir = std::string(SORVEL_BINARY_DIR) + "/snapshots/base";
  std::filesystem::create_directories(dir);
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    for (NSInteger status : {2, 3, 4}) {
      auto l = UIScrollView::new_()->initWithFrame(UIScreen::mainScreen()->bounds());
      l->setBackgroundColor(UIColor::whiteColor());
      fd::setResultDefault(l);
      fd::setFetchStatus(l, status);
      auto picture = renderView(l, UIScreen::mainScreen()->scale());
      ASSERT_TRUE(picture);
      UIImagePNGRepresentation(picture)->writeToFile_atomically(
          NSString::fromUTF8((dir + "/list-status" + std::to_string(status) + "-" + profile + ".png").c_str()), true);
    }
  }
}

}  // namespace

// Every stored property is heard by its observers under its own name, with
// the value before and after; a header set twice is heard once.
TEST_F(FetchStatusTest, PropertiesAnnounceTheirChanges) {
  struct Observer : NSObject {
    std::vector<std::string> heard;
    void observeValueForKeyPath_ofObject_change_context(const Ref<NSString>& key, const id&,
                                                        const Ref<NSDictionary>& change, void*) override {
      auto before = change->objectForKey(NSKeyValueChangeOldKey);
      auto after = change->objectForKey(NSKeyValueChangeNewKey);
      heard.push_back(key->utf8() + (before && before != NSNull::null() ? " old" : " -") +
                      (after && after != NSNull::null() ? " new" : " -"));
    }
  };
  const uint64_t faults = ProgrammingFaults::count();
  auto observer = std::make_shared<Observer>();
  const char* keys[] = {"refreshHeader", "refreshFooter", "resultInsets", "dictImage", "dictTitle", "dictInfo"};
  for (const char* k : keys)
    list->addObserver_forKeyPath_options_context(observer, NSString::fromUTF8(k),
                                                 NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld, nullptr);
  auto header = UIView::new_()->initWithFrame(CGRectMake(0, -60, 320, 60));
  fd::setRefreshHeader(list, header);
  fd::setRefreshHeader(list, header);
  fd::setRefreshFooter(list, UIView::new_()->initWithFrame(CGRectMake(0, 480, 320, 40)));
  fd::setRefreshFooter(list, nullptr);
  fd::setResultInsets(list, UIEdgeInsets{10, 0, 0, 0});
  fd::setResultTitle_forStatus(list, "Nothing here"_ns, 2);  // the map is made on first use
  fd::setDictImage(list, NSMutableDictionary::dictionary());
  fd::setDictInfo(list, nullptr);
  EXPECT_EQ(observer->heard, (std::vector<std::string>{"refreshHeader - new", "refreshFooter - new",
                                                       "refreshFooter old -", "resultInsets - new",
                                                       "dictTitle - new", "dictImage - new", "dictInfo - -"}));
  EXPECT_EQ(ProgrammingFaults::count(), faults) << "every getter answers by name";
  for (const char* k : keys) list->removeObserver_forKeyPath(observer, NSString::fromUTF8(k));
}
