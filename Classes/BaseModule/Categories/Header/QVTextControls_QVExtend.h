// The app's looks for text fields, text views and search bars, and a
// label's soft shadow. Main thread.
#pragma once

#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UISearchBar.h"
#include "Platform/UIKit/Header/UITextField.h"
#include "Platform/UIKit/Header/UITextView.h"

namespace UILabel_QVExtend {
// A black shadow on the label's layer, rasterised at the screen's scale.
void dropSoftShadowWithOpacity_radius_offset(const Ref<UILabel>& label, float opacity, float radius, CGSize offset);
}  // namespace UILabel_QVExtend

namespace UITextField_QVExtend {
// Same font at another size; a name the system lacks gives no font.
void changeFontSize(const Ref<UITextField>& field, CGFloat size);
void changeFontFzlth(const Ref<UITextField>& field);
// The framed look: no border, the input picture below the field in its
// superview, the field 8 points in from each side, the app's UI font.
void qvCustomStyle(const Ref<UITextField>& field);
// Hides or shows the framed look's picture.
void qvSetCustomStyleHidden(const Ref<UITextField>& field, bool hidden);
}  // namespace UITextField_QVExtend

namespace UITextView_QVExtend {
void changeFontFzlth(const Ref<UITextView>& view);
}  // namespace UITextView_QVExtend

namespace UISearchBar_QVExtend {
// The bar's first direct subview, unless that is a text field.
Ref<UIView> qvGetBackgroundView(const Ref<UISearchBar>& bar);
// Clear bar, the background view (if any) hidden at alpha 0.
void qvHideBackgroundView(const Ref<UISearchBar>& bar);
// The first direct subview that is a text field.
Ref<UITextField> qvGetTextField(const Ref<UISearchBar>& bar);
}  // namespace UISearchBar_QVExtend
