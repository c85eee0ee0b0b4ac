// What UITextField and UITextView share of editing: a selection (a caret
// when empty), placed by a tap, extended by its handles, moved by the arrow
// keys of a hardware keyboard (shift extends; up and down go a line), a word
// selected by a double tap or a long press, select all, and cut, copy and
// paste through the general pasteboard (also as ctrl or cmd + X, C, V, A).
// Typing and deleting replace the selection. The caret, the selection and
// its handles are drawn over the text in the system's tint blue; the caret
// does not blink. Positions are UTF-16 indexes; moves step over whole
// composed characters. Marked (input-method) text is not kept: text arrives
// committed. A text view scrolls to keep the caret in view while typing
// and moving it by keys.
#pragma once

#include <vector>

#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIFont.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UIView.h"

// Where the lines of a text lie in a view (kit-internal).
struct UITextLines {
  struct Line {
    NSRange range;
    CGFloat x = 0;  // where the line starts
    CGFloat top = 0, bottom = 0;
    std::vector<CGFloat> offsets;  // x of each index of the range and of its end
    bool endsInBreak = false;      // its last character is a new line
  };
  std::vector<Line> lines;
  CGFloat emptyTop = 0, emptyHeight = 0, emptyX = 0;  // the caret of an empty text
  NSUInteger length = 0;
  bool endsWithNewline = false;
  CGRect caretRect(NSUInteger index) const;
  NSUInteger indexAt(CGPoint p) const;
  std::vector<CGRect> rectsFor(NSRange r) const;
  // The index a line up (-1) or down (+1), keeping x; the ends past the first and last lines.
  NSUInteger vertical(NSUInteger index, int direction) const;
  size_t lineOf(NSUInteger index) const;
};

class UITextEditing {
 public:
  virtual ~UITextEditing();
  NSRange selectedRange() const { return selection_; }
  void setSelectedRange(NSRange r);
  bool showsSelectionHandles() const { return handles_; }
  // The caret's place for an index, and the index nearest a point, in the view.
  CGRect caretRectForPosition(NSUInteger index);
  NSUInteger closestPositionToPoint(CGPoint p);
  // The selection's rectangles (one a line).
  std::vector<CGRect> selectionRects();

  // The standard edit actions (also by selector: "select:", "selectAll:",
  // "cut:", "copy:", "paste:"); they do nothing where they cannot act.
  void select(const id& sender);
  void selectAll(const id& sender);
  void cut(const id& sender);
  void copy(const id& sender);
  void paste(const id& sender);
  bool canPerformEditAction(SEL action);

  // Kit-internal: a key of a hardware keyboard; answers whether it was taken.
  bool editingKey(const Ref<NSString>& input, UIKeyModifierFlags flags);
  // Kit-internal: a one-finger tap at a point of the view.
  void editingTapped(CGPoint p);

 protected:
  // What the view supplies.
  virtual Ref<NSString> editingText() const = 0;
  // Replaces through the delegate's gate; answers whether it was applied.
  virtual bool editingReplace(NSRange range, const Ref<NSString>& with) = 0;
  virtual UITextLines editingLines() = 0;
  virtual bool editingActive() const = 0;  // first responder
  virtual bool editingAllowed() const = 0;  // may change the text
  virtual bool editingSelectable() const { return true; }
  virtual bool editingCopyable() const { return true; }  // secure fields: no
  virtual bool editingBegin() = 0;  // becomes first responder
  virtual UIView* editingView() = 0;
  virtual CGRect editingOverlayFrame() = 0;
  // After typing or a key moved the caret: a view that scrolls brings it into view.
  virtual void editingRevealCaret(CGRect) {}

  // For the views: recognisers and the drawn overlay, made once.
  void installEditing();
  // After the text or the layout changed: the selection kept inside the text, redrawn.
  void editingDidChange();
  // After typing replaced the selection with n characters.
  void caretAfterInsert(NSUInteger location, NSUInteger n);
  void endEditingSelection();
  // Replaces the selection (typing, paste); answers whether it was applied.
  bool replaceSelection(const Ref<NSString>& with);
  void deleteSelectionOrBackward();

 public:
  // Kit-internal: the recognisers' actions.
  void editingDoubleTapped(const Ref<UIGestureRecognizer>& g);
  void editingLongPressed(const Ref<UIGestureRecognizer>& g);
  void editingHandleDragged(const Ref<UIGestureRecognizer>& g);
  bool editingHandleHit(CGPoint p);

 private:
  void selectWordAt(CGPoint p);
  void moveTo(NSUInteger index, bool extend);
  NSRange selection_{0, 0};
  NSUInteger anchor_ = 0;  // the end that stays when shift extends
  bool handles_ = false;
  int dragging_ = 0;  // -1 the start handle, +1 the end handle
  Ref<UIView> overlay_;
  id gate_;
};
