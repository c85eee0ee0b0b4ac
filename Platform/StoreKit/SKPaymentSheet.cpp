#include "Platform/StoreKit/Header/SKPaymentSheet.h"

#include <cstdio>

#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIFont.h"
#include "Platform/UIKit/Header/CALayer.h"

namespace {

Ref<UILabel> label(const Ref<NSString>& text, const Ref<UIFont>& font, const Ref<UIColor>& color, CGRect frame) {
  auto l = std::static_pointer_cast<UILabel>(UILabel::alloc()->initWithFrame(frame));
  l->setText(text);
  l->setFont(font);
  l->setTextColor(color);
  l->setTextAlignment(NSTextAlignmentCenter);
  return l;
}

Ref<UIButton> button(const char* title, const Ref<UIColor>& fill, const Ref<UIColor>& text, CGRect frame) {
  auto b = UIButton::buttonWithType(UIButtonTypeCustom);
  b->setFrame(frame);
  b->setTitle_forState(NSString::fromUTF8(title), UIControlStateNormal);
  b->setTitleColor_forState(text, UIControlStateNormal);
  b->setBackgroundColor(fill);
  b->layer()->setCornerRadius(8);
  return b;
}

}  // namespace

Ref<SKPaymentSheet> SKPaymentSheet::sheetForProduct(const Ref<SKProduct>& product, CGFloat width) {
  auto sheet = SKPaymentSheet::alloc();
  sheet->initWithFrame(CGRectMake(0, 0, width, 220));
  sheet->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.97, 0.97, 0.97, 1));
  auto grey = UIColor::colorWithRed_green_blue_alpha(0.45, 0.45, 0.45, 1);
  auto black = UIColor::blackColor();
  sheet->store_ = label("App Store"_ns, UIFont::boldSystemFontOfSize(15), grey, CGRectMake(0, 14, width, 20));
  sheet->title_ = label(product && product->localizedTitle() ? product->localizedTitle() : NSString::string(),
                        UIFont::boldSystemFontOfSize(19), black, CGRectMake(16, 48, width - 32, 26));
  char price[64] = "";
  if (product)
    std::snprintf(price, sizeof price, "%.2f %s", product->price(),
                  product->currencyCode() ? product->currencyCode()->utf8().c_str() : "");
  sheet->price_ = label(NSString::fromUTF8(price), UIFont::systemFontOfSize(17), grey, CGRectMake(16, 80, width - 32, 24));
  CGFloat half = (width - 48) / 2;
  sheet->cancel_ = button("Cancel", UIColor::colorWithRed_green_blue_alpha(0.9, 0.9, 0.9, 1),
                          UIColor::colorWithRed_green_blue_alpha(0.0, 0.48, 1.0, 1), CGRectMake(16, 150, half, 48));
  sheet->buy_ = button("Buy", UIColor::colorWithRed_green_blue_alpha(0.0, 0.48, 1.0, 1), UIColor::whiteColor(),
                       CGRectMake(32 + half, 150, half, 48));
  for (const auto& v : std::initializer_list<Ref<UIView>>{sheet->store_, sheet->title_, sheet->price_, sheet->cancel_,
                                                          sheet->buy_})
    sheet->addSubview(v);
  return sheet;
}
