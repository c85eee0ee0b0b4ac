// Opening the margin-trimming view over a fixed page and showing its menu.
// The crop it hands back is stored by the answers in
// ReadingViewControllerOptions.cpp.
#include "Classes/BaseModule/Header/QVPopoverStyle.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Platform/Foundation/Header/Dispatch.h"

void ReadingViewController::onTrimMarginsClicked() {
  clearAll();
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(0.2 * NSEC_PER_SEC)), dispatch_get_main_queue(),
                 [weak] {
                   auto me = weak.lock();
                   // One trimming view at a time; a closed screen opens none.
                   if (!me || me->curTrimMarginView_ || !me->isViewLoaded()) return;
                   // Below the dimming view, so the brightness still covers it.
                   auto dim = me->blackView_;
                   auto host = dim && dim->superview() ? dim->superview() : me->view();
                   auto trim = std::static_pointer_cast<QVTrimMarginView>(
                       QVTrimMarginView::alloc()->initWithFrame(me->view()->bounds()));
                   trim->setFrame(host->bounds());
                   trim->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
                   trim->setDelegate(Weak<QVTrimMarginViewDelegate>(me));
                   auto setting = me->readingViewBookSetting();
                   const CGRect stored = setting ? setting->pageCropRect() : CGRectMake(0, 0, 1, 1);
                   const bool mirror = setting && setting->pageCropMirror();
                   // The same swap turns a mirrored page's stored crop back.
                   const CGRect crop = me->trimMarginCropForCurrentPage(stored, mirror);
                   me->curTrimMarginView_ = trim;
                   if (dim && dim->superview() == host)
                     host->insertSubview_belowSubview(trim, dim);
                   else
                     host->addSubview(trim);
                   trim->beginTrimMargins_pageCropMirror(crop, mirror);
                 });
}

void ReadingViewController::trimMarginViewShowMenu_toArea_useImagePointer(const Ref<QVTrimMarginView>& view,
                                                                          CGRect area, bool useImagePointer) {
  if (!view || !view->menubar()) return;
  auto bar = view->menubar();
  bar->reLayoutViews();
  auto style = QVPopoverStyle::alloc()->init();
  style->radius = 10;
  style->mainColor = UIColor::clearColor();
  style->secondColor = UIColor::clearColor();
  style->splitPointer = true;
  style->useImagePointer = useImagePointer;
  style->atPopverController = false;
  popoverController_withSize_toRect_inView_andStyle_borderType(bar, bar->view()->bounds().size, area, view, style, 0);
}
