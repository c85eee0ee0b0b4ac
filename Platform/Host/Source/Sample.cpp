#include "Platform/Host/Header/HostSample.h"

#include <cstdio>

#include "Platform/Host/Header/Host.h"

namespace {

// A grid of coloured squares: zooming shows plainly in a picture.
class SampleGrid : public UIView {
  NS_CLASS(SampleGrid, UIView)
 public:
  void drawRect(CGRect rect) override {
    const CGRect b = bounds();
    const double cell = 25;
    for (int row = 0; row * cell < b.size.height; ++row) {
      for (int col = 0; col * cell < b.size.width; ++col) {
        const bool dark = (row + col) % 2 == 0;
        UIColor::colorWithRed_green_blue_alpha(dark ? 0.2 : 0.95, dark ? 0.45 : 0.8, dark ? 0.75 : 0.3, 1)->setFill();
        const CGRect r = CGRectMake(col * cell, row * cell, cell, cell);
        if (CGRectIntersectsRect(r, rect)) UIRectFill(r);
      }
    }
  }
};

constexpr int kRows = 30;
constexpr double kRowHeight = 44;

}  // namespace

HostSampleDelegate::HostSampleDelegate() {
  using D = UIApplicationDelegate;
  implements(&D::application_didFinishLaunchingWithOptions, &D::applicationWillResignActive,
             &D::applicationDidEnterBackground, &D::applicationWillEnterForeground, &D::applicationDidBecomeActive,
             &D::applicationWillTerminate, &D::applicationDidReceiveMemoryWarning, &D::application_openURL_options);
  using S = UIScrollViewDelegate;
  implements(&S::viewForZoomingInScrollView, &S::scrollViewDidEndZooming_withView_atScale);
  implements(&UITableViewDelegate::tableView_didSelectRowAtIndexPath);
}

void HostSampleDelegate::registerMethods(NSMethodTable& t) { t.add("buttonTapped", &HostSampleDelegate::buttonTapped); }

void HostSampleDelegate::note(const std::string& s) {
  notes_.push_back(s);
  if (echo) {
    std::printf("app: %s\n", s.c_str());
    std::fflush(stdout);
  }
}

bool HostSampleDelegate::application_didFinishLaunchingWithOptions(const Ref<UIApplication>&,
                                                                   const Ref<NSDictionary>&) {
  note("didFinishLaunching");
  window_ = UIWindow::new_();
  window_->setBackgroundColor(UIColor::whiteColor());
  controller_ = UIViewController::new_();
  auto root = controller_->view();
  root->setFrame(window_->bounds());
  root->setBackgroundColor(UIColor::whiteColor());
  const CGRect b = root->bounds();

  label_ = UILabel::new_();
  label_->setFrame(CGRectMake(20, 30, b.size.width - 40, 30));
  label_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  label_->setTextAlignment(NSTextAlignmentCenter);
  label_->setFont(UIFont::systemFontOfSize(18));
  label_->setText("Taps: 0"_ns);
  root->addSubview(label_);

  button_ = UIButton::buttonWithType(UIButtonTypeCustom);
  button_->setFrame(CGRectMake(CGRectGetMidX(b) - 70, 68, 140, 44));
  button_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
  button_->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.1, 0.5, 0.3, 1));
  button_->setTitle_forState("Tap"_ns, UIControlStateNormal);
  button_->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
  button_->addTarget_action_forControlEvents(self(), "buttonTapped", UIControlEventTouchUpInside);
  root->addSubview(button_);

  zoomer_ = UIScrollView::new_();
  zoomer_->setFrame(CGRectMake(20, 124, b.size.width - 40, 220));
  zoomer_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  zoomer_->setBackgroundColor(UIColor::lightGrayColor());
  zoomer_->setScrollsToTop(false);
  grid_ = SampleGrid::new_();
  grid_->setFrame(CGRectMake(0, 0, 300, 200));
  zoomer_->addSubview(grid_);
  zoomer_->setContentSize(grid_->frame().size);
  zoomer_->setMinimumZoomScale(1);
  zoomer_->setMaximumZoomScale(4);
  zoomer_->setBouncesZoom(false);
  zoomer_->setDelegate(std::dynamic_pointer_cast<UIScrollViewDelegate>(self()));
  root->addSubview(zoomer_);

  table_ = UITableView::alloc()->initWithFrame_style(CGRectMake(0, 356, b.size.width, b.size.height - 356),
                                                     UITableViewStylePlain);
  table_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  table_->setRowHeight(kRowHeight);
  table_->setDataSource(std::dynamic_pointer_cast<UITableViewDataSource>(self()));
  table_->setDelegate(std::dynamic_pointer_cast<UIScrollViewDelegate>(self()));
  root->addSubview(table_);

  window_->setRootViewController(controller_);
  window_->makeKeyAndVisible();
  return true;
}

NSInteger HostSampleDelegate::tableView_numberOfRowsInSection(const Ref<UITableView>&, NSInteger) { return kRows; }

Ref<UITableViewCell> HostSampleDelegate::tableView_cellForRowAtIndexPath(const Ref<UITableView>& table,
                                                                         const Ref<NSIndexPath>& indexPath) {
  auto cell = table->dequeueReusableCellWithIdentifier("row"_ns);
  if (!cell) cell = UITableViewCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault, "row"_ns);
  cell->textLabel()->setText(NSString::stringWithFormat("Row %d", static_cast<int>(indexPath->row()) + 1));
  cell->setBackgroundColor(indexPath->row() % 2 ? UIColor::colorWithRed_green_blue_alpha(0.93, 0.93, 0.96, 1)
                                                : UIColor::whiteColor());
  return cell;
}

void HostSampleDelegate::tableView_didSelectRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>& p) {
  note("select row " + std::to_string(p->row() + 1));
}

void HostSampleDelegate::buttonTapped() {
  ++taps_;
  label_->setText(NSString::stringWithFormat("Taps: %d", taps_));
  note("tap " + std::to_string(taps_));
}

bool HostSampleDelegate::application_openURL_options(const Ref<UIApplication>&, const Ref<NSURL>& url,
                                                     const Ref<NSDictionary>&) {
  note("openURL " + (url && url->absoluteString() ? url->absoluteString()->utf8() : std::string()));
  return true;
}

void HostSampleDelegate::scrollViewDidEndZooming_withView_atScale(const Ref<UIScrollView>&, const Ref<UIView>&,
                                                                  CGFloat scale) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "zoom %.2f", scale);
  note(buf);
}
