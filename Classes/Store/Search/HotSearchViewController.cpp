#include "Classes/Store/Search/Header/HotSearchViewController.h"

#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/BaseModule/Views/Header/QVCustomBackgroundView.h"
#include "Platform/Graphics/Header/CGContext.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIGraphics.h"

Ref<HotSearchViewController> HotSearchViewController::initWithHotWords(const Ref<NSArray>& words) {
  QVViewController::init();
  implements(&UITableViewDelegate::tableView_heightForRowAtIndexPath,
             &UITableViewDelegate::tableView_didSelectRowAtIndexPath);
  // The popover stays under the search bar while the keyboard is up.
  setDoNotMoveWhenShowKeyborad(true);
  hotWords_ = words;
  return self();
}

void HotSearchViewController::setHotWords(const Ref<NSArray>& words) {
  hotWords_ = words;
  if (!tableView_) return;
  tableView_->reloadData();
  tableView_->layoutIfNeeded();
  CGRect f = view()->frame();
  const CGRect t = tableView_->frame();
  f.size.height = t.origin.y + t.size.height;
  view()->setFrame(f);
}

void HotSearchViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  if (auto bg = backgroundView()) bg->setBackgroundColor(UIColor::colorWithWhite_alpha(1, 0.9));
  view()->layer()->setCornerRadius(5);
  view()->setClipsToBounds(true);
  tableView_ = UITableView::alloc()->initWithFrame(view()->bounds());
  tableView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  tableView_->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  tableView_->setBackgroundColor(UIColor::clearColor());
  tableView_->setDataSource(Weak<UITableViewDataSource>(self()));
  tableView_->setDelegate(Weak<UIScrollViewDelegate>(self()));
  view()->addSubview(tableView_);
}

NSInteger HotSearchViewController::tableView_numberOfRowsInSection(const Ref<UITableView>&, NSInteger) {
  return hotWords_ ? static_cast<NSInteger>(hotWords_->count()) : 0;
}

Ref<UITableViewCell> HotSearchViewController::makeLinedCell(const Ref<NSString>& identifier) {
  auto cell = UITableViewCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault, identifier);
  cell->setBackgroundColor(UIColor::clearColor());
  auto line = QVCustomBackgroundView::alloc();
  line->initWithFrame(cell->bounds());
  line->setBackgroundColor(UIColor::clearColor());
  line->setDrawingBlock([](CGRect b, CGRect) {
    auto c = UIGraphicsGetCurrentContext();
    if (!c) return;
    CGContextSetFillColorWithColor(
        c, UIColor::colorWithRed_green_blue_alpha(182 / 255.0, 183 / 255.0, 185 / 255.0, 1)->CGColor());
    CGContextFillRect(c, CGRectMake(8, b.size.height - 1, b.size.width - 16, 1));
  });
  cell->setBackgroundView(line);
  cell->textLabel()->setBackgroundColor(UIColor::clearColor());
  cell->textLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(14));
  cell->textLabel()->setTextColor(UIColor::colorWithWhite_alpha(85 / 255.0, 1));
  return cell;
}

Ref<UITableViewCell> HotSearchViewController::tableView_cellForRowAtIndexPath(const Ref<UITableView>& tv,
                                                                            const Ref<NSIndexPath>& p) {
  auto cell = tv->dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) cell = makeLinedCell(kCellIdentifier);
  Ref<NSString> word;
  if (hotWords_ && p->row() >= 0 && static_cast<NSUInteger>(p->row()) < hotWords_->count())
    word = as<NSString>(hotWords_->objectAtIndex(static_cast<NSUInteger>(p->row())));
  cell->textLabel()->setText(word);
  return cell;
}

void HotSearchViewController::tableView_didSelectRowAtIndexPath(const Ref<UITableView>& tv, const Ref<NSIndexPath>& p) {
  if (!hotWords_ || p->row() < 0 || static_cast<NSUInteger>(p->row()) >= hotWords_->count()) return;
  auto word = as<NSString>(hotWords_->objectAtIndex(static_cast<NSUInteger>(p->row())));
  if (tv) tv->deselectRowAtIndexPath_animated(p, false);
  if (auto d = delegate(); d && word) d->hotSearchViewController_didSelectHotWord(self(), word);
}
