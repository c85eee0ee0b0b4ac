// Editing shared by the text field and the text view: the selection, its
// drawing, the gestures that set it, the keys that move it and the edit
// actions through the general pasteboard.
#include "Platform/UIKit/Header/UITextEditing.h"

#include <algorithm>
#include <cmath>

#include "Platform/Foundation/Header/NSCharacterSet.h"
#include "Platform/Graphics/Header/UIBezierPath.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/UIKit/Header/UIPasteboard.h"
#include "Platform/UIKit/Header/UIResponder.h"

namespace {

constexpr CGFloat kCaretWidth = 2;
constexpr CGFloat kKnob = 10;       // a handle's dot, across
constexpr CGFloat kHandleReach = 22;  // a finger this near a handle drags it

Ref<UIColor> Tint() { return UIColor::colorWithRed_green_blue_alpha(0, 122 / 255.0, 1, 1); }

// Paints the caret, or the selection with its two handles.
class TextSelectionOverlay : public UIView {
  NS_CLASS(TextSelectionOverlay, UIView)
 public:
  bool caret = false;
  CGRect caretRect{};
  std::vector<CGRect> rects;
  bool handles = false;
  void drawRect(CGRect) override {
    if (caret) {
      Tint()->setFill();
      UIBezierPath::bezierPathWithRect(caretRect)->fill();
      return;
    }
    if (rects.empty()) return;
    Tint()->colorWithAlphaComponent(0.2)->setFill();
    for (const CGRect& r : rects) UIBezierPath::bezierPathWithRect(r)->fill();
    if (!handles) return;
    Tint()->setFill();
    const CGRect first = rects.front(), last = rects.back();
    // The start handle: a bar down the first line with its dot above; the
    // end handle: a bar down the last line with its dot below.
    UIBezierPath::bezierPathWithRect(CGRectMake(first.origin.x - 1, first.origin.y, kCaretWidth, first.size.height))->fill();
    UIBezierPath::bezierPathWithOvalInRect(
        CGRectMake(first.origin.x - kKnob / 2, first.origin.y - kKnob + 1, kKnob, kKnob))->fill();
    const CGFloat ex = CGRectGetMaxX(last);
    UIBezierPath::bezierPathWithRect(CGRectMake(ex - 1, last.origin.y, kCaretWidth, last.size.height))->fill();
    UIBezierPath::bezierPathWithOvalInRect(CGRectMake(ex - kKnob / 2, CGRectGetMaxY(last) - 1, kKnob, kKnob))->fill();
  }
};

// The recognisers' target and the handle drag's gate.
class TextEditingTarget : public NSObject, public UIGestureRecognizerDelegate {
  NS_CLASS(TextEditingTarget, NSObject)
 public:
  UITextEditing* owner = nullptr;
  Weak<UIGestureRecognizer> handleDrag;
  TextEditingTarget() { implements(&UIGestureRecognizerDelegate::gestureRecognizerShouldBegin); }
  void doubleTapped(const Ref<UIGestureRecognizer>& g) { owner->editingDoubleTapped(g); }
  void longPressed(const Ref<UIGestureRecognizer>& g) { owner->editingLongPressed(g); }
  void dragged(const Ref<UIGestureRecognizer>& g) { owner->editingHandleDragged(g); }
  bool gestureRecognizerShouldBegin(const Ref<UIGestureRecognizer>& g) override {
    if (g != handleDrag.lock()) return true;
    auto pan = as<UIPanGestureRecognizer>(g);
    const CGPoint t = pan->translationInView(g->view());
    const CGPoint p = g->locationInView(g->view());
    return owner->editingHandleHit(CGPointMake(p.x - t.x, p.y - t.y));
  }
  static void registerMethods(NSMethodTable& t) {
    t.add("doubleTapped:", &TextEditingTarget::doubleTapped);
    t.add("longPressed:", &TextEditingTarget::longPressed);
    t.add("dragged:", &TextEditingTarget::dragged);
  }
};

bool IsWordChar(unichar c) {
  static Ref<NSCharacterSet> set = NSCharacterSet::alphanumericCharacterSet();
  if (c == '_' || c == '\'') return true;
  // Ideographs and kana stand alone: the phone's dictionary is not here.
  if (c >= 0x3040 && c <= 0x9FFF) return false;
  return set->characterIsMember(c);
}

NSUInteger Next(const Ref<NSString>& s, NSUInteger i) {
  if (i >= s->length()) return s->length();
  const NSRange r = s->rangeOfComposedCharacterSequenceAtIndex(i);
  return r.location + r.length;
}

NSUInteger Prev(const Ref<NSString>& s, NSUInteger i) {
  if (i == 0) return 0;
  return s->rangeOfComposedCharacterSequenceAtIndex(std::min(i, s->length()) - 1).location;
}

}  // namespace

// --------------------------------------------------------------- lines

size_t UITextLines::lineOf(NSUInteger index) const {
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    const NSUInteger end = l.range.location + l.range.length;
    // An index at a wrapped line's end belongs to the next line, as the
    // phone draws the caret there; the last line keeps its end.
    if (index < end || (index == end && (i + 1 == lines.size() || lines[i + 1].range.location > end))) return i;
  }
  return lines.empty() ? 0 : lines.size() - 1;
}

CGRect UITextLines::caretRect(NSUInteger index) const {
  if (lines.empty()) return CGRectMake(emptyX, emptyTop, kCaretWidth, emptyHeight);
  index = std::min(index, length);
  if (endsWithNewline && index == length) {
    const Line& l = lines.back();
    const CGFloat h = l.bottom - l.top;
    return CGRectMake(emptyX, l.bottom, kCaretWidth, h);
  }
  const Line& l = lines[lineOf(index)];
  const size_t k = std::min<size_t>(index - std::min(index, l.range.location), l.offsets.size() - 1);
  return CGRectMake(l.x + l.offsets[k] - 1, l.top, kCaretWidth, l.bottom - l.top);
}

NSUInteger UITextLines::indexAt(CGPoint p) const {
  if (lines.empty()) return 0;
  if (endsWithNewline && p.y >= lines.back().bottom) return length;
  size_t li = 0;
  while (li + 1 < lines.size() && p.y >= lines[li].bottom) ++li;
  const Line& l = lines[li];
  // The nearest boundary; after a line's own new line is the next line's start.
  const size_t last = l.offsets.size() - 1 - (l.endsInBreak && l.offsets.size() > 1 ? 1 : 0);
  size_t best = 0;
  CGFloat bestD = 1e9;
  for (size_t k = 0; k <= last; ++k) {
    const CGFloat d = std::fabs(l.x + l.offsets[k] - p.x);
    if (d < bestD) {
      bestD = d;
      best = k;
    }
  }
  return std::min<NSUInteger>(l.range.location + best, length);
}

std::vector<CGRect> UITextLines::rectsFor(NSRange r) const {
  std::vector<CGRect> out;
  if (r.length == 0) return out;
  const NSUInteger end = std::min(length, r.location + r.length);
  for (const Line& l : lines) {
    const NSUInteger ls = l.range.location, le = l.range.location + l.range.length;
    const NSUInteger a = std::max(ls, r.location), b = std::min(le, end);
    if (a >= b) continue;
    const CGFloat x0 = l.x + l.offsets[a - ls], x1 = l.x + l.offsets[b - ls];
    if (x1 > x0) out.push_back(CGRectMake(x0, l.top, x1 - x0, l.bottom - l.top));
  }
  return out;
}

NSUInteger UITextLines::vertical(NSUInteger index, int direction) const {
  if (lines.empty()) return 0;
  const size_t li = (endsWithNewline && index >= length) ? lines.size() : lineOf(index);
  const CGRect c = caretRect(index);
  if (direction < 0) {
    if (li == 0) return 0;
    const Line& up = lines[li - 1];
    return indexAt(CGPointMake(c.origin.x + 1, (up.top + up.bottom) / 2));
  }
  if (li + 1 >= lines.size()) {
    if (endsWithNewline && li + 1 == lines.size()) return length;
    return length;
  }
  const Line& down = lines[li + 1];
  return indexAt(CGPointMake(c.origin.x + 1, (down.top + down.bottom) / 2));
}

// ------------------------------------------------------------- editing

UITextEditing::~UITextEditing() = default;

void UITextEditing::installEditing() {
  if (gate_) return;
  UIView* view = editingView();
  auto target = TextEditingTarget::new_();
  target->owner = this;
  gate_ = target;
  auto twice = UITapGestureRecognizer::alloc()->initWithTarget_action(target, "doubleTapped:");
  std::static_pointer_cast<UITapGestureRecognizer>(twice)->setNumberOfTapsRequired(2);
  // A single tap places the caret at once, not after the double tap failed.
  twice->setDelaysTouchesEnded(false);
  view->addGestureRecognizer(twice);
  auto press = UILongPressGestureRecognizer::alloc()->initWithTarget_action(target, "longPressed:");
  view->addGestureRecognizer(press);
  auto drag = UIPanGestureRecognizer::alloc()->initWithTarget_action(target, "dragged:");
  drag->setDelegate(target);
  target->handleDrag = drag;
  view->addGestureRecognizer(drag);
  auto overlay = TextSelectionOverlay::new_();
  overlay->setUserInteractionEnabled(false);
  overlay->setOpaque(false);
  overlay->setBackgroundColor(UIColor::clearColor());
  overlay->setContentMode(UIViewContentModeRedraw);
  overlay_ = overlay;
  view->addSubview(overlay);
  editingDidChange();
}

void UITextEditing::editingDidChange() {
  const NSUInteger n = editingText()->length();
  if (selection_.location > n) selection_ = NSMakeRange(n, 0);
  if (selection_.location + selection_.length > n) selection_.length = n - selection_.location;
  if (selection_.length == 0) handles_ = false;
  auto overlay = std::static_pointer_cast<TextSelectionOverlay>(overlay_);
  if (!overlay) return;
  const bool active = editingActive();
  overlay->setFrame(editingOverlayFrame());
  overlay->setHidden(!active && selection_.length == 0);
  UITextLines lines = editingLines();
  const CGPoint o = overlay->frame().origin;
  overlay->caret = active && selection_.length == 0;
  overlay->caretRect = CGRectOffset(lines.caretRect(selection_.location), -o.x, -o.y);
  overlay->rects.clear();
  for (const CGRect& r : lines.rectsFor(selection_)) overlay->rects.push_back(CGRectOffset(r, -o.x, -o.y));
  overlay->handles = handles_;
  if (auto v = editingView(); v->subviews()->lastObject() != id(overlay_)) v->bringSubviewToFront(overlay_);
  overlay->setNeedsDisplay();
}

void UITextEditing::setSelectedRange(NSRange r) {
  const NSUInteger n = editingText()->length();
  r.location = std::min(r.location, n);
  r.length = std::min(r.length, n - r.location);
  selection_ = r;
  anchor_ = r.location;
  editingDidChange();
}

CGRect UITextEditing::caretRectForPosition(NSUInteger index) { return editingLines().caretRect(index); }

NSUInteger UITextEditing::closestPositionToPoint(CGPoint p) { return editingLines().indexAt(p); }

std::vector<CGRect> UITextEditing::selectionRects() { return editingLines().rectsFor(selection_); }

void UITextEditing::caretAfterInsert(NSUInteger location, NSUInteger n) {
  selection_ = NSMakeRange(location + n, 0);
  anchor_ = selection_.location;
  handles_ = false;
  editingDidChange();
  editingRevealCaret(caretRectForPosition(selection_.location));
}

void UITextEditing::endEditingSelection() {
  // Out of editing the caret and the selection go (the place is kept).
  handles_ = false;
  selection_.length = 0;
  anchor_ = selection_.location;
  editingDidChange();
}

bool UITextEditing::replaceSelection(const Ref<NSString>& with) {
  const NSRange r = selection_;
  if (!editingReplace(r, with)) return false;
  caretAfterInsert(r.location, with->length());
  return true;
}

void UITextEditing::deleteSelectionOrBackward() {
  auto text = editingText();
  if (selection_.length > 0) {
    replaceSelection(""_ns);
    return;
  }
  if (selection_.location == 0) return;
  // A whole character, surrogate pairs and all.
  const NSRange r = text->rangeOfComposedCharacterSequenceAtIndex(selection_.location - 1);
  if (editingReplace(r, ""_ns)) caretAfterInsert(r.location, 0);
}

void UITextEditing::moveTo(NSUInteger index, bool extend) {
  const NSUInteger n = editingText()->length();
  index = std::min(index, n);
  if (extend) {
    selection_ = index < anchor_ ? NSMakeRange(index, anchor_ - index) : NSMakeRange(anchor_, index - anchor_);
  } else {
    selection_ = NSMakeRange(index, 0);
    anchor_ = index;
  }
  handles_ = selection_.length > 0 && handles_;
  editingDidChange();
  editingRevealCaret(caretRectForPosition(index));
}

void UITextEditing::editingTapped(CGPoint p) {
  if (!editingActive()) return;
  handles_ = false;
  moveTo(closestPositionToPoint(p), false);
}

void UITextEditing::selectWordAt(CGPoint p) {
  auto text = editingText();
  if (text->length() == 0) return;
  const NSUInteger at = closestPositionToPoint(p);
  // The word the point is in (or ends), else the character after it.
  NSUInteger i = at < text->length() && IsWordChar(text->characterAtIndex(at)) ? at
                 : (at > 0 && IsWordChar(text->characterAtIndex(at - 1)) ? at - 1 : at);
  NSRange r;
  if (i < text->length() && IsWordChar(text->characterAtIndex(i))) {
    NSUInteger a = i, b = i + 1;
    while (a > 0 && IsWordChar(text->characterAtIndex(a - 1))) --a;
    while (b < text->length() && IsWordChar(text->characterAtIndex(b))) ++b;
    r = NSMakeRange(a, b - a);
  } else {
    const NSUInteger c = std::min(i, text->length() - 1);
    r = text->rangeOfComposedCharacterSequenceAtIndex(c);
    if (text->characterAtIndex(r.location) == '\n' || text->characterAtIndex(r.location) == ' ') r.length = 0;
  }
  selection_ = r;
  anchor_ = r.location;
  handles_ = r.length > 0;
  editingDidChange();
}

void UITextEditing::editingDoubleTapped(const Ref<UIGestureRecognizer>& g) {
  if (g->state() != UIGestureRecognizerStateEnded || !editingSelectable()) return;
  if (editingAllowed() && !editingActive() && !editingBegin()) return;
  selectWordAt(g->locationInView(editingView()->ref()));
}

void UITextEditing::editingLongPressed(const Ref<UIGestureRecognizer>& g) {
  if (g->state() != UIGestureRecognizerStateBegan || !editingSelectable()) return;
  if (editingAllowed() && !editingActive() && !editingBegin()) return;
  selectWordAt(g->locationInView(editingView()->ref()));
}

bool UITextEditing::editingHandleHit(CGPoint p) {
  dragging_ = 0;
  if (!handles_ || selection_.length == 0) return false;
  UITextLines lines = editingLines();
  const auto rects = lines.rectsFor(selection_);
  if (rects.empty()) return false;
  const CGPoint start = CGPointMake(rects.front().origin.x, CGRectGetMidY(rects.front()));
  const CGPoint end = CGPointMake(CGRectGetMaxX(rects.back()), CGRectGetMidY(rects.back()));
  const CGFloat ds = std::hypot(p.x - start.x, p.y - start.y), de = std::hypot(p.x - end.x, p.y - end.y);
  if (std::min(ds, de) > kHandleReach) return false;
  dragging_ = ds <= de ? -1 : 1;
  return true;
}

void UITextEditing::editingHandleDragged(const Ref<UIGestureRecognizer>& g) {
  if (!dragging_) return;
  const NSUInteger at = closestPositionToPoint(g->locationInView(editingView()->ref()));
  const NSUInteger a = selection_.location, b = selection_.location + selection_.length;
  // A handle stops one character short of the other.
  if (dragging_ < 0) {
    const NSUInteger s = std::min(at, Prev(editingText(), b));
    selection_ = NSMakeRange(s, b - s);
    anchor_ = b;
  } else {
    const NSUInteger e = std::max(at, Next(editingText(), a));
    selection_ = NSMakeRange(a, e - a);
    anchor_ = a;
  }
  if (g->state() == UIGestureRecognizerStateEnded || g->state() == UIGestureRecognizerStateCancelled) dragging_ = 0;
  editingDidChange();
}

// -------------------------------------------------------------- actions

bool UITextEditing::canPerformEditAction(SEL action) {
  const std::string name = action ? action.name() : "";
  auto text = editingText();
  if (name == "select:") return editingSelectable() && selection_.length == 0 && text->length() > 0;
  if (name == "selectAll:") return editingSelectable() && selection_.length < text->length();
  if (name == "copy:") return selection_.length > 0 && editingCopyable();
  if (name == "cut:") return selection_.length > 0 && editingAllowed() && editingCopyable();
  if (name == "paste:") return editingAllowed() && editingActive() && UIPasteboard::generalPasteboard()->string();
  return false;
}

void UITextEditing::select(const id&) {
  if (!canPerformEditAction("select:")) return;
  const CGRect c = caretRectForPosition(selection_.location);
  selectWordAt(CGPointMake(c.origin.x, CGRectGetMidY(c)));
  if (selection_.length == 0 && selection_.location > 0) {
    // Between words: the word before.
    const CGRect b = caretRectForPosition(Prev(editingText(), selection_.location));
    selectWordAt(CGPointMake(b.origin.x + 1, CGRectGetMidY(b)));
  }
}

void UITextEditing::selectAll(const id&) {
  if (!editingSelectable()) return;
  selection_ = NSMakeRange(0, editingText()->length());
  anchor_ = 0;
  handles_ = selection_.length > 0;
  editingDidChange();
}

void UITextEditing::copy(const id&) {
  if (!canPerformEditAction("copy:")) return;
  UIPasteboard::generalPasteboard()->setString(editingText()->substringWithRange(selection_));
}

void UITextEditing::cut(const id& sender) {
  if (!canPerformEditAction("cut:")) return;
  copy(sender);
  replaceSelection(""_ns);
}

void UITextEditing::paste(const id&) {
  if (!editingAllowed() || !editingActive()) return;
  auto s = UIPasteboard::generalPasteboard()->string();
  if (s && s->length() > 0) replaceSelection(s);
}

bool UITextEditing::editingKey(const Ref<NSString>& input, UIKeyModifierFlags flags) {
  if (!editingActive() || !input) return false;
  const bool shift = flags & UIKeyModifierShift;
  const UIKeyModifierFlags command = flags & (UIKeyModifierControl | UIKeyModifierCommand);
  auto text = editingText();
  const NSUInteger a = selection_.location, b = selection_.location + selection_.length;
  // The moving end of the selection: the one that is not the anchor.
  const NSUInteger head = (selection_.length > 0 && a == anchor_) ? b : a;
  if (input->isEqualToString(UIKeyInputLeftArrow) || input->isEqualToString(UIKeyInputRightArrow)) {
    const bool left = input->isEqualToString(UIKeyInputLeftArrow);
      if (command) {
      moveTo(left ? 0 : text->length(), shift);
    } else if (!shift && selection_.length > 0) {
      moveTo(left ? a : b, false);  // a selection collapses to its side
    } else {
      moveTo(left ? Prev(text, head) : Next(text, head), shift);
    }
    return true;
  }
  if (input->isEqualToString(UIKeyInputUpArrow) || input->isEqualToString(UIKeyInputDownArrow)) {
    const int dir = input->isEqualToString(UIKeyInputUpArrow) ? -1 : 1;
    UITextLines lines = editingLines();
    const NSUInteger from = (!shift && selection_.length > 0) ? (dir < 0 ? a : b) : head;
    moveTo(command ? (dir < 0 ? 0 : text->length()) : lines.vertical(from, dir), shift);
    return true;
  }
  if (!command) return false;
  const std::string key = input->lowercaseString()->utf8();
  if (key == "a") selectAll(nullptr);
  else if (key == "c") copy(nullptr);
  else if (key == "x") cut(nullptr);
  else if (key == "v") paste(nullptr);
  else return false;
  return true;
}
