#include "Classes/Bookshelf/Header/BookShelfCellTitleView.h"

#include <cmath>

#include "Platform/Graphics/Header/CoreText.h"
#include "Platform/Graphics/Header/UIGraphics.h"

void BookShelfCellTitleView::drawRect(CGRect rect) {
  UIView::drawRect(rect);
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c || !title_) return;
  CGContextSetTextMatrix(c, CGAffineTransformIdentity);
  CGContextTranslateCTM(c, 0, bounds().size.height);
  CGContextScaleCTM(c, 1, -1);
  if (!subTitle_) {
    drawAttringString_toRect_maxLines_context(title_, rect, 2, c);
    return;
  }
  const CGFloat h = std::round(static_cast<float>(rect.size.height * 0.66));
  const CGSize need = drawAttringString_toRect_maxLines_context(
      title_, CGRectMake(rect.origin.x, rect.origin.y, rect.size.width, h), 2, c);
  const CGFloat h2 = std::min(h, need.height + 2);
  drawAttringString_toRect_maxLines_context(
      subTitle_, CGRectMake(rect.origin.x, rect.origin.y + h2, rect.size.width, rect.size.height - h2), 1, c);
}

std::vector<BookShelfCellTitleView::Placed> BookShelfCellTitleView::layoutText(const Ref<NSAttributedString>& text,
                                                                              CGRect rect, NSInteger maxLines,
                                                                              CGSize* need) {
  std::vector<Placed> out;
  *need = CGSizeZero;
  if (!text || text->length() == 0) return out;
  auto setter = CTFramesetterCreateWithAttributedString(text);
  auto path = CGPathCreateWithRect(CGRectMake(0, 0, rect.size.width, rect.size.height), nullptr);
  auto frame = CTFramesetterCreateFrame(setter, CFRangeMake(0, 0), path, nullptr);
  *need = CTFramesetterSuggestFrameSizeWithConstraints(setter, CFRangeMake(0, 0), nullptr, rect.size, nullptr);
  auto lines = CTFrameGetLines(frame);
  const NSInteger count = lines ? static_cast<NSInteger>(lines->count()) : 0;
  if (count == 0) return out;
  std::vector<CGPoint> origins(count);
  CTFrameGetLineOrigins(frame, CFRangeMake(0, 0), origins.data());
  const NSInteger drawn = maxLines != 0 ? std::min(maxLines, count) : count;
  const CGFloat shift = bounds().size.height - rect.origin.y - rect.size.height;
  const NSInteger textLength = static_cast<NSInteger>(text->length());
  auto spaces = NSCharacterSet::whitespaceAndNewlineCharacterSet();
  for (NSInteger i = 0; i < drawn; ++i) {
    auto line = as<CTLine>(lines->objectAtIndex(i));
    const CGPoint at = CGPointMake(rect.origin.x + origins[i].x, origins[i].y + shift);
    const CFRange range = CTLineGetStringRange(line);
    if (i < drawn - 1 || range.location + range.length >= textLength) {
      out.push_back({line, at});
      continue;
    }
    // The text goes on past the last line: end it with an ellipsis.
    const NSUInteger last = static_cast<NSUInteger>(std::max<CFIndex>(range.location + range.length - 1, 0));
    auto attributes = text->attributesAtIndex_effectiveRange(last, nullptr);
    auto token = NSAttributedString::alloc()->initWithString_attributes("\u2026"_ns, attributes);
    auto part = NSMutableAttributedString::alloc()->initWithAttributedString(
        text->attributedSubstringFromRange(NSMakeRange(range.location, range.length)));
    if (part->length() > 0 && spaces->characterIsMember(part->string()->characterAtIndex(part->length() - 1)))
      part->deleteCharactersInRange(NSMakeRange(part->length() - 1, 1));
    part->appendAttributedString(token);
    auto tokenLine = CTLineCreateWithAttributedString(token);
    auto cut = CTLineCreateTruncatedLine(CTLineCreateWithAttributedString(part), bounds().size.width,
                                         kCTLineTruncationEnd, tokenLine);
    out.push_back({cut ? cut : tokenLine, at});
  }
  return out;
}

CGSize BookShelfCellTitleView::drawAttringString_toRect_maxLines_context(const Ref<NSAttributedString>& text,
                                                                         CGRect rect, NSInteger maxLines,
                                                                         const CGContextRef& context) {
  CGSize need;
  auto placed = layoutText(text, rect, maxLines, &need);
  if (!context) return need;
  for (const auto& p : placed) {
    CGContextSetTextPosition(context, p.position.x, p.position.y);
    CTLineDraw(p.line, context);
  }
  return need;
}

std::vector<std::string> BookShelfCellTitleView::lineTextsForAttringString_toRect_maxLines(
    const Ref<NSAttributedString>& text, CGRect rect, NSInteger maxLines) {
  CGSize need;
  std::vector<std::string> out;
  for (const auto& p : layoutText(text, rect, maxLines, &need)) {
    auto t = p.line->text();
    out.push_back(t && t->string() ? t->string()->utf8() : "");
  }
  return out;
}
