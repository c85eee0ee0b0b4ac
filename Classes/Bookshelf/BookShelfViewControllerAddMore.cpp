// The add-more button, its hint arrows and the menu it opens.
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Bookshelf/Header/BookShelfAddMoreViewController.h"
#include "Classes/Bookshelf/Header/BookShelfViewController.h"
#include "Platform/Foundation/Header/Dispatch.h"

namespace {
std::function<Ref<QVViewController>()>& WiFiMaker() {
  static std::function<Ref<QVViewController>()> make;
  return make;
}
constexpr double kPi = 3.14159265358979323846;
}  // namespace

void BookShelfViewController::setWiFiTransferMaker(std::function<Ref<QVViewController>()> make) {
  WiFiMaker() = std::move(make);
}

void BookShelfViewController::checkBookShelfHelp() {
  auto settings = AccountManager::sharedManager()->userSetting();
  if (settings && !settings->helpBookShelf()) startAddMoreButtonAnimation();
}

void BookShelfViewController::startAddMoreButtonAnimation() {
  if (addMoreButtonAnimation_ || !addMoreButton_) return;
  addMoreButtonAnimation_ = true;
  addMoreButton_->setImage_forState(nullptr, UIControlStateNormal);
  auto image = UIImage::imageNamed("v4_bookshelf_menu_arrow"_ns);
  arrow1_ = UIImageView::alloc()->initWithImage(image);
  arrow2_ = UIImageView::alloc()->initWithImage(image);
  addMoreButton_->addSubview(arrow1_);
  addMoreButton_->addSubview(arrow2_);
  doAddMoreButtonAnimation();
}

void BookShelfViewController::doAddMoreButtonAnimation() {
  if (!arrow1_ || !arrow2_) return;
  const CGRect B = addMoreButton_->bounds();
  auto image = arrow1_->image();
  const CGSize s = image ? image->size() : CGSizeMake(20, 20);
  const CGRect centred = CGRectMake(std::round((B.size.width - s.width) / 2), std::round((B.size.height - s.height) / 2),
                                    s.width, s.height);
  auto a1 = arrow1_, a2 = arrow2_;
  a1->setFrame(centred);
  a1->setAlpha(1);
  a2->setFrame(CGRectMake(std::round(B.size.width / 2), B.size.height, 0, 0));
  a2->setAlpha(0);
  Weak<BookShelfViewController> weak = self();
  UIView::animateWithDuration_delay_options_animations_completion(
      1.0, 0, UIViewAnimationOptionCurveEaseOut,
      [a2, centred] {
        a2->setAlpha(1);
        a2->setFrame(centred);
      },
      [weak](bool) {
        auto me = weak.lock();
        if (!me) return;
        if (me->addMoreButtonAnimation_) {
          me->doAddMoreButtonAnimation();
          return;
        }
        if (me->arrow1_) me->arrow1_->removeFromSuperview();
        if (me->arrow2_) me->arrow2_->removeFromSuperview();
        me->arrow1_ = nullptr;
        me->arrow2_ = nullptr;
        me->addMoreButton_->setImage_forState(UIImage::imageNamed("v4_bookshelf_menu_arrow"_ns), UIControlStateNormal);
      });
  const CGRect up = CGRectMake(centred.origin.x, 10, s.width, s.height);
  UIView::animateWithDuration_delay_options_animations_completion(
      0.6, 0.3, UIViewAnimationOptionCurveEaseIn,
      [a1, up] {
        a1->setAlpha(0);
        a1->setFrame(up);
      },
      nullptr);
}

void BookShelfViewController::stopAddMoreButtonAnimation() { addMoreButtonAnimation_ = false; }

void BookShelfViewController::toggleAddMoreMenu() {
  auto settings = AccountManager::sharedManager()->userSetting();
  if (settings && !settings->helpBookShelf()) {
    settings->setHelpBookShelf(true);
    settings->save();
    stopAddMoreButtonAnimation();
  }
  auto V = mainView();
  const CGFloat H = V->bounds().size.height;
  const bool pad = QVLayoutBase::isPadIdiom();
  const CGFloat M = QVLayoutBase::getValuebyIPhone_iPad(12, 20);
  auto corner = [this](const Ref<UIView>& host) { return bottomRightSquare(host->bounds()); };
  if (!addMoreViewController_) {
    auto menu = BookShelfAddMoreViewController::new_();
    menu->setDelegate(Weak<BookShelfAddMoreViewControllerDelegate>(self()));
    addMoreViewController_ = menu;
    menu->view()->setFrame(V->bounds());
    menu->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    V->addSubview(menu->view());
    CGRect r = menu->containerView()->frame();
    r.size.width = pad ? 320 : V->bounds().size.width;
    r.origin.x = menu->view()->bounds().size.width - r.size.width;
    if (pad) r.origin.x -= M;
    else r.size.height += 2 * M;
    r.origin.y = H;
    menu->preShowAnimation();
    bottomBar_->removeFromSuperview();
    bottomBar_->setFrame(corner(V));
    V->addSubview(bottomBar_);
    menu->containerView()->setFrame(pad ? bottomBar_->frame() : r);
    menu->containerView()->setAlpha(0);
    menu->blackView()->setAlpha(0);
    auto more = addMoreButton_;
    const CGFloat menuH = menu->view()->bounds().size.height;
    Weak<BookShelfAddMoreViewController> weakMenu = menu;
    UIView::animateWithDuration_delay_options_animations_completion(
        0.3, 0, UIViewAnimationOptionCurveEaseOut,
        [menu, more, r, menuH, pad, M] {
          CGRect to = r;
          to.origin.y = menuH - r.size.height - (pad ? M : 0);
          menu->containerView()->setFrame(to);
          menu->containerView()->setAlpha(1);
          menu->blackView()->setAlpha(1);
          more->setTransform(CGAffineTransformMakeRotation(kPi));
        },
        [weakMenu](bool) {
          if (auto m = weakMenu.lock()) m->postShowAnimation();
        });
    return;
  }
  auto menu = addMoreViewController_;
  menu->preShowAnimation();
  auto more = addMoreButton_;
  const CGRect cornerRect = corner(V);
  const CGFloat menuH = menu->view()->bounds().size.height;
  Weak<BookShelfViewController> weak = self();
  UIView::animateWithDuration_delay_options_animations_completion(
      0.3, 0, UIViewAnimationOptionCurveEaseIn,
      [menu, more, cornerRect, menuH, pad] {
        menu->blackView()->setAlpha(0);
        menu->containerView()->setAlpha(0);
        if (pad) {
          menu->containerView()->setFrame(cornerRect);
        } else {
          CGRect f = menu->containerView()->frame();
          f.origin.y = menuH;
          menu->containerView()->setFrame(f);
        }
        more->setTransform(CGAffineTransformIdentity);
      },
      [weak, menu](bool) {
        menu->view()->removeFromSuperview();
        auto me = weak.lock();
        if (!me) return;
        if (me->addMoreViewController_ == menu) me->addMoreViewController_ = nullptr;
        me->bottomBar_->removeFromSuperview();
        me->bottomBar_->setFrame(me->bottomRightSquare(me->view()->bounds()));
        me->view()->addSubview(me->bottomBar_);
      });
}

void BookShelfViewController::addMoreControllerDidClickShowLocalBooksOnlyButton() {
  toggleAddMoreMenu();
  Weak<BookShelfViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto me = weak.lock();
    if (!me) return;
    if (me->shelfDataSource_) me->shelfDataSource_->loadBooks();
    me->reloadRecentBooks();
  });
}

void BookShelfViewController::addMoreControllerDidClickPurchasedButton() {
  toggleAddMoreMenu();
  const auto& shell = BookShelfViewController::shell();
  if (shell.pushOnMainNavigation) shell.pushOnMainNavigation(QVUserBooksViewController::new_());
}

void BookShelfViewController::presentFromMenu(const Ref<QVViewController>& controller, CGFloat padWidth,
                                              bool customBackground) {
  auto main = as<QVViewController>(shell().mainViewController ? shell().mainViewController() : nullptr);
  Ref<QVViewController> presenter = main ? main : Ref<QVViewController>(self());
  auto V = mainView();
  presenter->dismissQVModalControllerWithAnimated(true);
  const CGRect own = controller->view()->frame();
  if (QVLayoutBase::isPadIdiom()) {
    const CGFloat w = padWidth, h = own.size.height;
    const CGRect b = view()->bounds();
    const CGRect r = CGRectMake(std::trunc((b.size.width - w) / 2), std::trunc((b.size.height - h) / 2), w, h);
    presenter->modalController_withRect_roundRect_inView_canTapDismissModal(controller, r, true, V, false);
    return;
  }
  if (shell().hideAllPopControllers) shell().hideAllPopControllers(false);
  controller->setQvModalPresentStyle(kQVModalPresentSlide);
  const CGRect r = CGRectMake(0, std::trunc(V->bounds().size.height - own.size.height), V->bounds().size.width,
                              own.size.height);
  presenter->modalController_withRect_roundRect_inView_from_autoresizingMask_canTapDismissModal_customBackground_moveWhenShowKeyborad(
      controller, r, false, V, kQVSlideBottom,
      UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin,
      false, customBackground, false);
}

void BookShelfViewController::addMoreControllerDidClickWifiTransferButton() {
  toggleAddMoreMenu();
  auto wifi = WiFiMaker() ? WiFiMaker()() : nullptr;
  if (!wifi) return;
  presentFromMenu(wifi, 1.3 * wifi->view()->frame().size.width, false);
}

void BookShelfViewController::addMoreControllerDidClickSettingButton() {
  toggleAddMoreMenu();
  auto prefs = BookShelfPreferenceViewController::new_();
  prefs->view();
  presentFromMenu(prefs, 500, true);
}

void BookShelfViewController::addMoreControllerDidClickCloseButton() { toggleAddMoreMenu(); }
