#include "Classes/BaseModule/Header/QVMenubar.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSValue.h"

namespace {

constexpr UIViewAutoresizing kFill = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;

// name_normal, _pressed and _focus when the first exists, else name itself.
void SetImages(const Ref<UIButton>& button, const Ref<NSString>& name) {
  if (!name) return;
  auto named = [&](const char* suffix) {
    return QVResourceObjects::imageForName(NSString::stringWithFormat("%@%s", name, suffix));
  };
  if (auto normal = named("_normal")) {
    button->setImage_forState(normal, UIControlStateNormal);
    if (auto pressed = named("_pressed")) button->setImage_forState(pressed, UIControlStateHighlighted);
    if (auto focus = named("_focus")) button->setImage_forState(focus, UIControlStateSelected);
  } else if (auto plain = QVResourceObjects::imageForName(name)) {
    button->setImage_forState(plain, UIControlStateNormal);
  }
}

}  // namespace

// ------------------------------------------------------------------ items

Ref<QVPrivateMenuBarItem> QVPrivateMenuBarItem::initWithFrame(CGRect frame) {
  UIView::initWithFrame(frame);
  const CGRect inside = CGRectMake(0, 0, frame.size.width, frame.size.height);
  bgView_ = UIView::alloc()->initWithFrame(inside);
  bgView_->setBackgroundColor(UIColor::clearColor());
  bgView_->setAutoresizingMask(kFill);
  addSubview(bgView_);
  button_ = UIButton::buttonWithType(UIButtonTypeCustom);
  button_->setFrame(inside);
  button_->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(14));
  button_->setAutoresizingMask(kFill);
  button_->setAdjustsImageWhenHighlighted(false);
  addSubview(button_);
  return self();
}

void QVPrivateMenuBarItem::setFirstColumn(bool first) {
  firstColumn_ = first;
  if (borderLeft_) borderLeft_->setHidden(first);
}

Ref<QVPrivateMenuBarRedioButton> QVPrivateMenuBarRedioButton::initWithFrame(CGRect frame) {
  QVPrivateMenuBarItem::initWithFrame(frame);
  setChecked(false);
  const UIEdgeInsets image = button()->imageEdgeInsets(), title = button()->titleEdgeInsets();
  button()->setImageEdgeInsets(UIEdgeInsetsMake(image.top, image.left - 3, image.bottom, image.right + 3));
  button()->setTitleEdgeInsets(UIEdgeInsetsMake(title.top, title.left + 3, title.bottom, title.right - 3));
  return self();
}

void QVPrivateMenuBarRedioButton::setChecked(bool checked) {
  checked_ = checked;
  button()->setImage_forState(QVResourceObjects::imageForName(checked ? "v3_sj_xuan"_ns : "v3_sj_quxiao"_ns),
                              UIControlStateNormal);
}

// -------------------------------------------------------------------- bar

void QVMenubar::registerMethods(NSMethodTable& t) { t.add("didItemClick:", &QVMenubar::didItemClick); }

Ref<QVMenubar> QVMenubar::initWithObject_width_rowCount(const id& object, double width, NSInteger rowCount) {
  QVViewController::init();
  width_ = width;
  rowCount_ = static_cast<double>(rowCount);
  object_ = object;
  itemsSpaceX_ = 9;
  itemsSpaceY_ = 9;
  mainArray_ = NSMutableArray::array();
  for (NSInteger i = 0; i < rowCount; ++i) mainArray_->addObject(NSMutableArray::array());
  return self();
}

void QVMenubar::viewDidLoad() {
  QVViewController::viewDidLoad();
  const NSInteger rows = static_cast<NSInteger>(rowCount_);
  double height;
  if (rowsHeight_) {
    double sum = 0;
    for (NSUInteger i = 0; i < rowsHeight_->count(); ++i)
      if (auto n = as<NSNumber>(rowsHeight_->objectAtIndex(i))) sum += n->doubleValue();
    height = std::trunc(sum + static_cast<double>(itemsSpaceY_) * (rows + 1));
  } else {
    height = rows * 30.0 + (rows + 1) * static_cast<double>(itemsSpaceY_);
  }
  view()->setBounds(CGRectMake(0, 0, width_, height));
  view()->setUserInteractionEnabled(true);
  backgroundView()->setBorderType(0);
  backgroundView()->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(68 / 255.0, 68 / 255.0, 68 / 255.0, 1));
}

void QVMenubar::setMenuWidth(double width) {
  width_ = width;
  if (isViewLoaded()) {
    CGRect b = view()->bounds();
    b.size.width = width;
    view()->setBounds(b);
  }
}

Ref<NSMutableArray> QVMenubar::arrForIndex(NSInteger row) const {
  if (!hasRow(row) || static_cast<NSUInteger>(row) >= mainArray_->count()) return nullptr;
  return as<NSMutableArray>(mainArray_->objectAtIndex(static_cast<NSUInteger>(row)));
}

void QVMenubar::append(const Ref<QVPrivateMenuBarItem>& item, NSInteger row, bool clickable) {
  if (clickable)
    item->button()->addTarget_action_forControlEvents(self(), SEL("didItemClick:"), UIControlEventTouchUpInside);
  arrForIndex(row)->addObject(item);
  view()->addSubview(item);
}

Ref<QVPrivateMenuBarItem> QVMenubar::addItemByTarget_sel_atRowIndex_fixedWidth(const id& target, SEL sel,
                                                                                NSInteger row, double width) {
  if (!hasRow(row)) return nullptr;
  auto item = QVPrivateMenuBarItem::alloc()->initWithFrame(CGRectMake(0, 0, 100, 100));
  item->setTarget(target);
  item->setSel(sel);
  item->setFixedWidth(width);
  append(item, row, true);
  return item;
}

Ref<QVPrivateMenuBarRedioButton> QVMenubar::addRedioButtonTarget_sel_atRowIndex_fixedWidth(const id& target, SEL sel,
                                                                                           NSInteger row,
                                                                                           double width) {
  if (!hasRow(row)) return nullptr;
  auto item = QVPrivateMenuBarRedioButton::alloc()->initWithFrame(CGRectMake(0, 0, 100, 100));
  item->setTarget(target);
  item->setSel(sel);
  item->setFixedWidth(width);
  append(item, row, true);
  return item;
}

Ref<QVPrivateMenuBarCustomView> QVMenubar::addCustomViewAtRowIndex_fixedWidth(NSInteger row, double width) {
  if (!hasRow(row)) return nullptr;
  auto item = QVPrivateMenuBarCustomView::alloc()->initWithFrame(CGRectMake(0, 0, 100, 100));
  item->setFixedWidth(width);
  append(item, row, false);
  return item;
}

Ref<QVPrivateMenuBarItem> QVMenubar::addMenuByTitle_target_sel_atRowIndex(const Ref<NSString>& title, const id& target,
                                                                          SEL sel, NSInteger row) {
  return addMenuByTitle_target_sel_atRowIndex_fixedWidth(title, target, sel, row, 0);
}

Ref<QVPrivateMenuBarItem> QVMenubar::addMenuByTitle_target_sel_atRowIndex_fixedWidth(const Ref<NSString>& title,
                                                                                     const id& target, SEL sel,
                                                                                     NSInteger row, double width) {
  return addMenuByTitle_imageName_target_sel_atRowIndex_fixedWidth(title, nullptr, target, sel, row, width);
}

Ref<QVPrivateMenuBarItem> QVMenubar::addMenuByTitle_imageName_target_sel_atRowIndex_fixedWidth(
    const Ref<NSString>& title, const Ref<NSString>& imageName, const id& target, SEL sel, NSInteger row,
    double width) {
  auto item = addItemByTarget_sel_atRowIndex_fixedWidth(target, sel, row, width);
  if (!item) return nullptr;
  UIButton_QVExtend::makeFlatButtonWithStyle(item->button(), 6);
  item->button()->setTitle_forState(title, UIControlStateNormal);
  item->button()->setTitleEdgeInsets(UIEdgeInsetsMake(2, 0, 0, 0));
  SetImages(item->button(), imageName);
  return item;
}

Ref<QVPrivateMenuBarItem> QVMenubar::addMenuByImageName_target_sel_atRowIndex_selected(const Ref<NSString>& imageName,
                                                                                       const id& target, SEL sel,
                                                                                       NSInteger row, bool selected) {
  return addMenuByImageName_target_sel_atRowIndex_selected_fixedWidth(imageName, target, sel, row, selected, 0);
}

Ref<QVPrivateMenuBarItem> QVMenubar::addMenuByImageName_target_sel_atRowIndex_selected_fixedWidth(
    const Ref<NSString>& imageName, const id& target, SEL sel, NSInteger row, bool selected, double width) {
  auto item = addItemByTarget_sel_atRowIndex_fixedWidth(target, sel, row, width);
  if (!item) return nullptr;
  SetImages(item->button(), imageName);
  item->button()->setSelected(selected);
  return item;
}

Ref<QVPrivateMenuBarRedioButton> QVMenubar::addMenuByRadioButton_target_sel_atRowIndex_selected(
    const Ref<NSString>& title, const id& target, SEL sel, NSInteger row, bool checked) {
  return addMenuByRadioButton_target_sel_atRowIndex_selected_fixedWidth(title, target, sel, row, checked, 0);
}

Ref<QVPrivateMenuBarRedioButton> QVMenubar::addMenuByRadioButton_target_sel_atRowIndex_selected_fixedWidth(
    const Ref<NSString>& title, const id& target, SEL sel, NSInteger row, bool checked, double width) {
  auto item = addRedioButtonTarget_sel_atRowIndex_fixedWidth(target, sel, row, width);
  if (!item) return nullptr;
  item->button()->setTitle_forState(title, UIControlStateNormal);
  item->button()->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
  item->setChecked(checked);
  return item;
}

Ref<QVPrivateMenuBarItem> QVMenubar::addSubView_atRowIndex(const Ref<UIView>& content, NSInteger row) {
  auto item = addItemByTarget_sel_atRowIndex_fixedWidth(nullptr, SEL(), row, 0);
  if (!item || !content) return item;
  content->setFrame(item->bounds());
  content->setAutoresizingMask(kFill);
  item->addSubview(content);
  return item;
}

Ref<QVPrivateMenuBarCustomView> QVMenubar::addCustomView_atRowIndex_withFixedWidth(const Ref<UIView>& content,
                                                                                   NSInteger row, NSInteger width) {
  auto item = addCustomViewAtRowIndex_fixedWidth(row, static_cast<double>(width));
  if (!item || !content) return item;
  content->setFrame(item->bounds());
  content->setAutoresizingMask(kFill);
  item->addSubview(content);
  return item;
}

void QVMenubar::reLayoutViews() {
  const NSInteger rows = static_cast<NSInteger>(rowCount_);
  if (rows <= 0) return;
  const double sx = static_cast<double>(itemsSpaceX_), sy = static_cast<double>(itemsSpaceY_);
  double y = 0;
  for (NSInteger i = 0; i < rows; ++i) {
    auto items = arrForIndex(i);
    const NSUInteger n = items ? items->count() : 0;
    if (n == 0) continue;
    double h;
    if (rowsHeight_) {
      auto entry = static_cast<NSUInteger>(i) < rowsHeight_->count() ? as<NSNumber>(rowsHeight_->objectAtIndex(i)) : nullptr;
      h = entry ? static_cast<double>(entry->integerValue()) : 0;
    } else {
      // The gaps are part of the bar's height; whole-height rows would run
      // past its bottom edge.
      h = std::trunc((view()->bounds().size.height - sy * (rows + 1)) / rows);
    }
    auto first = as<QVPrivateMenuBarItem>(items->objectAtIndex(0));
    if (n == 1 && as<QVPrivateMenuBarCustomView>(first)) {
      y += sy;
      const double fw = first->fixedWidth();
      first->setFrame(CGRectMake(std::trunc((width_ - fw) * 0.5), y, fw, h));
      y += h;
      continue;
    }
    double free = width_;
    NSUInteger automatic = 0;
    for (NSUInteger k = 0; k < n; ++k) {
      auto item = as<QVPrivateMenuBarItem>(items->objectAtIndex(k));
      if (item->fixedWidth() > 0)
        free -= item->fixedWidth();
      else
        ++automatic;
    }
    const double share = automatic >= 1 && free > 0 ? (free - sx * (n + 1)) / automatic : 0;
    double x = sx;
    const double top = y + sy;
    for (NSUInteger k = 0; k < n; ++k) {
      auto item = as<QVPrivateMenuBarItem>(items->objectAtIndex(k));
      const double w = item->fixedWidth() > 0 ? item->fixedWidth() : share;
      item->setFrame(CGRectMake(x, top, w, h));
      item->setFirstColumn(k == 0 || (i == 0 && firstRowNoSplit_));
      x = std::trunc(x + w + sx);
    }
    y = top + h;
  }
}

void QVMenubar::didItemClick(const Ref<UIButton>& button) {
  auto item = button ? as<QVPrivateMenuBarItem>(button->superview()) : nullptr;
  if (!item) return;
  auto target = item->target();
  const SEL sel = item->sel();
  if (!target || !sel) return;
  if (auto radio = as<QVPrivateMenuBarRedioButton>(item)) {
    radio->setChecked(!radio->checked());
    target->performSelector_withObject_afterDelay(sel, NSNumber::numberWithBool(radio->checked()), 0);
  } else {
    target->performSelector_withObject_afterDelay(sel, self(), 0);
  }
}
