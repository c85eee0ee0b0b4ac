#include "Classes/Reader/ReadingPage/Header/ReadingPageFactory.h"

#include "Classes/Reader/ReadingPage/Header/ReadingPage.h"
#include "Classes/Reader/View/Header/ReadingView.h"

namespace {

// Answers a panel's pages for its reading view; held by the panel.
class ReadingPagePanelOwner : public NSObject, public ReadingPageDelegate {
  NS_CLASS(ReadingPagePanelOwner, NSObject)
 public:
  Weak<ReadingPanel> panel;
  Ref<ReadingView> view() const {
    auto p = panel.lock();
    return p ? std::dynamic_pointer_cast<ReadingView>(p->delegate()) : nullptr;
  }
  bool readingPageIsReflow() override {
    auto v = view();
    auto ds = v ? v->dataSourceDelegate() : nullptr;
    auto setting = ds ? ds->readingViewBookSetting() : nullptr;
    return setting && setting->isReflow();
  }
  bool readingPageIsVerticalWritingMode() override {
    auto v = view();
    return v && v->readingPanelIsVerticalWritingMode();
  }
  double readingPageCurrentLineGap() override {
    auto v = view();
    return v ? v->readingPanelCurrentLineGap() : 0;
  }
  // A failed page loses its shadow.
  void readingPageLoadFail(const Ref<ReadingPage>&) override {
    if (auto p = panel.lock(); p && !readingPageIsReflow()) p->refreshPageShadows();
  }
  bool isFullscreenSpread(const Ref<ReadingPanelPage>& page) override {
    auto v = view();
    return v && v->isFullscreenSpread(page);
  }
};

const void* kOwnerKey = &kOwnerKey;

}  // namespace

namespace ReadingPageFactory {

void install() {
  ReadingPanel::setPageFactory([](const Ref<ReadingPanel>& panel) -> Ref<ReadingPanelPage> {
    auto owner = std::dynamic_pointer_cast<ReadingPagePanelOwner>(objc_getAssociatedObject(panel, kOwnerKey));
    if (!owner) {
      owner = ReadingPagePanelOwner::new_();
      owner->panel = panel;
      objc_setAssociatedObject(panel, kOwnerKey, owner, OBJC_ASSOCIATION_RETAIN_NONATOMIC);
    }
    return ReadingPage::alloc()->initWithDelegate(owner);
  });
  // A digest-style drag draws the same underline as a saved digest.
  ReadingView::setDigestLineMaker([](bool vertical, double lineGap) -> Ref<UIView> {
    return ReadingDigestView::alloc()->initWithFrame_scale_digestModel_isLastLine_isVertical_currentLineGap(
        CGRectZero, 1.0, nullptr, false, vertical, lineGap);
  });
}

void uninstall() {
  ReadingPanel::setPageFactory(nullptr);
  ReadingView::setDigestLineMaker(nullptr);
}

}  // namespace ReadingPageFactory
