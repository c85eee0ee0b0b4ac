#include "Classes/BaseModule/Categories/Header/QVTextControls_QVExtend.h"

#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {
// The framed look's picture, kept on its field.
const char kFrameKey = 0;

CGFloat SizeOf(const Ref<UIFont>& font) { return font ? font->pointSize() : UIFont::systemFontSize(); }
}  // namespace

namespace UILabel_QVExtend {

void dropSoftShadowWithOpacity_radius_offset(const Ref<UILabel>& label, float opacity, float radius, CGSize offset) {
  if (!label) return;
  const auto& layer = label->layer();
  layer->setShadowColor(UIColor::blackColor()->CGColor());
  layer->setShadowOpacity(opacity);
  layer->setShadowRadius(radius);
  layer->setShadowOffset(offset);
  layer->setShouldRasterize(true);
  layer->setRasterizationScale(UIScreen::mainScreen()->scale());
}

}  // namespace UILabel_QVExtend

namespace UITextField_QVExtend {

void changeFontSize(const Ref<UITextField>& field, CGFloat size) {
  if (field && field->font()) field->setFont(UIFont::fontWithName_size(field->font()->fontName(), size));
}

void changeFontFzlth(const Ref<UITextField>& field) {
  if (field) field->setFont(QVResourceObjects::createFontNamedFzlthWithSize(SizeOf(field->font())));
}

void qvCustomStyle(const Ref<UITextField>& field) {
  if (!field) return;
  field->setBorderStyle(UITextBorderStyleNone);
  auto frame = UIImageView::alloc()->initWithFrame(field->frame());
  frame->setAutoresizingMask(field->autoresizingMask());
  frame->setContentMode(UIViewContentModeScaleToFill);
  frame->setImage(QVResourceObjects::shareObject()->textFieldBgImage());
  if (auto parent = field->superview()) parent->insertSubview_belowSubview(frame, field);
  CGRect f = field->frame();
  f.origin.x += 8;
  f.size.width -= 16;
  field->setFrame(f);
  changeFontFzlth(field);
  field->setAssociatedObject(&kFrameKey, frame);
}

void qvSetCustomStyleHidden(const Ref<UITextField>& field, bool hidden) {
  if (!field) return;
  if (auto frame = as<UIView>(field->associatedObject(&kFrameKey))) frame->setHidden(hidden);
}

}  // namespace UITextField_QVExtend

namespace UITextView_QVExtend {

void changeFontFzlth(const Ref<UITextView>& view) {
  if (view) view->setFont(QVResourceObjects::createFontNamedFzlthWithSize(SizeOf(view->font())));
}

}  // namespace UITextView_QVExtend

namespace UISearchBar_QVExtend {

Ref<UIView> qvGetBackgroundView(const Ref<UISearchBar>& bar) {
  if (!bar || bar->subviewList().empty()) return nullptr;
  const Ref<UIView>& first = bar->subviewList().front();
  return as<UITextField>(first) ? nullptr : first;
}

void qvHideBackgroundView(const Ref<UISearchBar>& bar) {
  if (!bar) return;
  bar->setBackgroundColor(UIColor::clearColor());
  if (auto background = qvGetBackgroundView(bar)) {
    background->setAlpha(0);
    background->setHidden(true);
  }
}

Ref<UITextField> qvGetTextField(const Ref<UISearchBar>& bar) {
  if (!bar) return nullptr;
  for (const auto& v : bar->subviewList())
    if (auto field = as<UITextField>(v)) return field;
  return nullptr;
}

}  // namespace UISearchBar_QVExtend
