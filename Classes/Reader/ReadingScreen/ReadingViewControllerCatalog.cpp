// The catalog panel's questions, the generated contents of a plain-text
// book, the notes export choice and mail, and closing the child screens
// that call back.
#include "Classes/Account/Header/AccountManager.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Reader/CatalogPanel/Header/CatalogListViewController.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Media/Header/MessageUI.h"
#include "Platform/UIKit/Header/UIScreen.h"

#include <cmath>

namespace {
Ref<NSString> text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(NSString::stringWithUTF8String(key), ""_ns, nullptr);
}
}  // namespace

void ReadingViewController::catalogListViewController_didSelectPageNumber(const Ref<UIViewController>&,
                                                                         const ReadingIndex& index) {
  // The slide-in catalog goes back out before the jump.
  if (showCatalogList_) setShowCatalogList(false);
  showCatalogList_ = false;
  showMenus_ = false;
  dismissQVPopoverController();
  jumpToPage(index);
}

bool ReadingViewController::catalogListViewController_deleteCatalogByIndex(const Ref<UIViewController>&, int64_t index) {
  return readingDataSource_ && readingDataSource_->deleteCatalogByIndex(index);
}

void ReadingViewController::catalogListViewControllerCreateCatalogClick(const Ref<UIViewController>& catalog) {
  if (!readingDataSource_) return;
  if (catalog) UIView_QVExtend::qvShowHUD(catalog->view(), text("STRING_CREATE_CATALOG_CREATING"));
  auto source = readingDataSource_;
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [source, weak, catalog] {
    if (QVEngineWork work; work) source->autoCreateCatalog();
    // Back on main: the view and the alert live there.
    dispatch_async(dispatch_get_main_queue(), [weak, catalog] {
      if (auto me = weak.lock()) me->didFinishAutoCreateCatalog(catalog);
    });
  });
}

void ReadingViewController::didFinishAutoCreateCatalog(const Ref<UIViewController>& catalog) {
  if (catalog) UIView_QVExtend::qvHideHUD(catalog->view());
  if (readingDataSource_ && readingDataSource_->getChapterCount() == 0)
    QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle(
        text("STRING_CREATE_CATALOG_FAIL_TITLE"), text("STRING_CREATE_CATALOG_FAIL_CONTENT"), text("STRING_OK"));
}

Ref<UIColor> ReadingViewController::catalogListViewControllerBackgroundColor(const Ref<UIViewController>&) {
  return QVResourceObjects::shareObject()->currentReadingBgColor();
}

Ref<UIImage> ReadingViewController::catalogListViewControllerBackgroundBorderImage(const Ref<UIViewController>&) {
  return QVResourceObjects::shareObject()->currentReadingBgBorderImage();
}

void ReadingViewController::catalogListViewController_sendMailWithSubject_mailBody(const Ref<UIViewController>&,
                                                                                  const Ref<NSString>& subject,
                                                                                  const Ref<NSString>& body) {
  if (!MFMailComposeViewController::canSendMail()) return;
  auto mail = MFMailComposeViewController::new_();
  mail->setMailComposeDelegate(std::static_pointer_cast<MFMailComposeViewControllerDelegate>(
      std::static_pointer_cast<ReadingViewController>(self())));
  mail->setSubject(subject);
  mail->setMessageBody_isHTML(body, true);
  // The composer shows over the screen; the mail kit holds it until it finishes.
}

void ReadingViewController::catalogListViewControllerdidClickExportButton(const Ref<UIViewController>&) {
  clearAll();
  const bool pad = QVLayoutBase::isPadIdiom();
  auto panel = ExportNotesViewController::alloc()->init();
  panel->setDelegate(std::dynamic_pointer_cast<ExportNotesViewControllerDelegate>(catalogAnswers_));
  panel->setQvModalPresentStyle(pad ? 0 : 2);
  exportNotesViewController_ = panel;
  const CGSize screen = view()->bounds().size;
  // A sheet at the bottom of an upright phone, a floating panel otherwise.
  double f = 1;
  if (pad || screen.width > screen.height) {
    panel->setIsPopStyle(true);
    f = 0.4;
  }
  const CGSize size = panel->view()->bounds().size;
  modalController_withRect_roundRect_inView_canTapDismissModal_customBackground(
      panel,
      CGRectMake(std::trunc((screen.width - size.width) / 2), std::trunc(f * (screen.height - size.height)),
                 size.width, size.height),
      false, view(), false, true);
}

void ReadingViewController::exportNotesViewControllerDidSelectEmail() {
  dismissQVModalControllerWithAnimated(false);
  exportNotesViewController_ = nullptr;
  if (catalogController_) catalogController_->exportByEmail();
}

void ReadingViewController::exportNotesViewControllerDidSelectEvernote() {
  dismissQVModalControllerWithAnimated(false);
  exportNotesViewController_ = nullptr;
  if (catalogController_) catalogController_->exprotByEverNote();
}

void ReadingViewController::exportNotesViewControllerDidCancel() {
  dismissQVModalControllerWithAnimated(true);
  exportNotesViewController_ = nullptr;
}

bool ReadingViewController::catalogListViewController_matchReadingView(const Ref<UIViewController>&,
                                                                      const Ref<UIView>& view) {
  return view && view == readingView_;
}

// ------------------------------------------------------- leaving, children

void ReadingViewController::backButtonClicked(const id&) {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void ReadingViewController::closeButtonClicked(const id&) { clearAll(); }

void ReadingViewController::onCloseButtonClicked(const id&) {
  if (QVLayoutBase::isPadIdiom()) {
    clearAll();
    return;
  }
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void ReadingViewController::readingSettingViewControllerCloseClick(const id& sender) { onCloseButtonClicked(sender); }

void ReadingViewController::settingViewControllerCloseWifiTransferViewController(const Ref<UIViewController>&) {
  dismissOnlyQVModalControllerAnimated_withCompletion(true, nullptr);
  wifiTransfer_ = nullptr;
}

void ReadingViewController::showWifiTransferViewController(const Ref<UIViewController>& fontChooser) {
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  auto make = [weak]() -> Ref<WiFiTransferViewController> {
    auto me = weak.lock();
    if (!me) return nullptr;
    auto panel = WiFiTransferViewController::alloc()->initWithTransferType_delegate(
        1, std::static_pointer_cast<SettingViewDelegate>(std::static_pointer_cast<QVForSettingViewController>(me)));
    me->wifiTransfer_ = panel;
    return panel;
  };
  if (QVLayoutBase::isPadIdiom()) {
    // The font chooser goes first; the panel comes up centred in the reader.
    dismissOnlyQVModalControllerAnimated_withCompletion(true, [weak, make] {
      auto me = weak.lock();
      if (!me) return;
      auto panel = make();
      me->clearAll();
      CGRect f = panel->view()->frame(), b = me->view()->bounds();
      CGFloat w = f.size.width * 1.3, h = f.size.height;
      me->modalController_withRect_roundRect_inView_canTapDismissModal(
          panel, CGRectMake(std::floor((b.size.width - w) * 0.5), std::floor((b.size.height - h) * 0.5), w, h), true,
          me->view(), false);
    });
    return;
  }
  auto panel = make();
  auto chooser = fontChooser;
  if (!panel || !chooser) return;
  panel->setQvModalPresentStyle(2);
  CGRect b = chooser->view()->bounds();
  CGFloat h = panel->view()->bounds().size.height;
  // Slides up from the bottom of the font chooser.
  modalController_withRect_roundRect_inView_canTapDismissModal_customBackground(
      panel, CGRectMake(0, std::round(b.size.height - h), b.size.width, h), false, chooser->view(), false, true);
}

void ReadingViewController::disimissQVWebViewController_animated_completion(const id&, bool animated,
                                                                           std::function<void()> completion) {
  dismissViewControllerAnimated_completion(animated, std::move(completion));
}

void ReadingViewController::disimissQVReferenceLibraryViewController_animated_completion(
    const id&, bool animated, std::function<void()> completion) {
  dismissViewControllerAnimated_completion(animated, std::move(completion));
}

// -------------------------------------------------------------- styles

bool ReadingViewController::enableFirstLineIndent() {
  return readingDataSource_ && readingDataSource_->supportFirstLineIndent();
}

void ReadingViewController::storeStyle(const std::function<void(const Ref<UserSettings>&)>& set) {
  auto settings = AccountManager::sharedManager()->userSetting();
  set(settings);
  // Any single value changed by hand makes the style the custom one.
  settings->setReadingStyle(4);
  settings->save();
  autoPageDuration_ = 0;
  ++styleRelayouts_;
  if (!readingView_ || !readingDataSource_ || curDeviceOrientation_ == 0) return;
  // Paginate again for the same page size and come back to the same place.
  ReadingIndex at = readingView_->curReadingIndex();
  if (at.type != kReadingIndexNone) readingDataSource_->saveReadingIndex(at);
  CGSize page = readingView_->bounds().size;
  if (readingView_->pageViewDoubleColumn() || readingView_->doubleColumn()) page.width = std::floor(page.width / 2);
  const CGFloat scale = UIScreen::mainScreen()->scale();
  readingDataSource_->layoutWithRect(CGRect{{0, 0}, {page.width * scale, page.height * scale}});
  readingView_->reloadDataAtPageNumber_isAsync_fadeStyle(readingDataSource_->getSaveReadingIndex(), true, 0);
}

void ReadingViewController::didChangeLineGap(double v) {
  storeStyle([v](const Ref<UserSettings>& s) { s->setLineGap(v); });
}
void ReadingViewController::didChangeParaSpacing(double v) {
  storeStyle([v](const Ref<UserSettings>& s) { s->setParaSpacing(v); });
}
void ReadingViewController::didChangeFirstLineIndent(double v) {
  storeStyle([v](const Ref<UserSettings>& s) { s->setFirstLineIndent(v); });
}
void ReadingViewController::didChangeTopMargin_bottomMargin(double top, double bottom) {
  storeStyle([top, bottom](const Ref<UserSettings>& s) { s->setVerticalInsetsWithTopInset_bottomInset(top, bottom); });
}
void ReadingViewController::didChangeLeftMargin_rightMargin(double left, double right) {
  storeStyle([left, right](const Ref<UserSettings>& s) { s->setHorizontalInsetsWithLeftInset_rightInset(left, right); });
}
