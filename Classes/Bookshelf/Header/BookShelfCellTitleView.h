// The caption under a shelf cover: a title of at most two lines and an
// optional one-line subtitle, the last visible line ending in "…" when the
// text goes on. Setting the texts does not redraw by itself. Main thread.
#pragma once

#include <string>
#include <vector>

#include "Platform/Graphics/Header/CoreText.h"
#include "Platform/Graphics/Header/CGContext.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/UIKit/Header/UIView.h"

class BookShelfCellTitleView : public UIView {
  NS_CLASS(BookShelfCellTitleView, UIView)
 public:
  const Ref<NSAttributedString>& titleAttrString() const { return title_; }
  void setTitleAttrString(const Ref<NSAttributedString>& s) { title_ = s; }
  const Ref<NSAttributedString>& subTitleAttrString() const { return subTitle_; }
  void setSubTitleAttrString(const Ref<NSAttributedString>& s) { subTitle_ = s; }

  void drawRect(CGRect rect) override;
  // Draws at most maxLines lines (0: all that fit) into the rectangle, in
  // view coordinates of a context flipped to y up; answers the size the
  // whole text needs there.
  virtual CGSize drawAttringString_toRect_maxLines_context(const Ref<NSAttributedString>& text, CGRect rect,
                                                           NSInteger maxLines, const CGContextRef& context);
  // The texts of the lines that call would draw, in order.
  std::vector<std::string> lineTextsForAttringString_toRect_maxLines(const Ref<NSAttributedString>& text, CGRect rect,
                                                                     NSInteger maxLines);

 private:
  struct Placed {
    CTLineRef line;
    CGPoint position;
  };
  std::vector<Placed> layoutText(const Ref<NSAttributedString>& text, CGRect rect, NSInteger maxLines, CGSize* need);

  Ref<NSAttributedString> title_, subTitle_;
};
