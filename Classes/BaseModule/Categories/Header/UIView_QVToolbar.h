// Top bars drawn from plain views: the general and separate toolbars (white
// with a grey bottom line, or the dark style 1) and the numbered bar styles
// with their title looks. The caller makes and places the bar, its title
// and its buttons; these calls give them the app's look. Main thread.
#pragma once

#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"

namespace UIView_QVExtend {

// The styled background view is found again by this tag.
inline constexpr NSInteger kToolbarBackgroundTag = 86360;

void makeGeneralToolbar_title_backButton(const Ref<UIView>& bar, int32_t style, const Ref<UILabel>& title,
                                         const Ref<UIButton>& back);
void makeGeneralToolbar(const Ref<UIView>& bar, int32_t style);
void makeSeperateToolbarWithTitle_backButton_backWithClose_rightButton(const Ref<UIView>& bar,
                                                                       const Ref<UILabel>& title,
                                                                       const Ref<UIButton>& back, bool backWithClose,
                                                                       const Ref<UIButton>& right);
void makeSeperateToolbarWithTitle_backButton_backWithClose(const Ref<UIView>& bar, const Ref<UILabel>& title,
                                                           const Ref<UIButton>& back, bool backWithClose);
void makeSeperateToolbarWithTitle_leftBackButton(const Ref<UIView>& bar, const Ref<UILabel>& title,
                                                 const Ref<UIButton>& back);
void makeSeperateToolbarWithTitle_leftCloseButton(const Ref<UIView>& bar, const Ref<UILabel>& title,
                                                  const Ref<UIButton>& back);

// Bar styles 3..22 put their background behind the bar's content (7 and 15
// only clear the bar's colour; unknown styles do nothing). On the app's
// custom toolbar this restyles its controls too.
void makeToolbarWithStyle(const Ref<UIView>& bar, int32_t style);
void makeToolbarWithStyle_titleLabel(const Ref<UIView>& bar, int32_t style, const Ref<UILabel>& title);
// The background alone, whatever the view.
void paintToolbarBackgroundWithStyle(const Ref<UIView>& bar, int32_t style);

}  // namespace UIView_QVExtend

namespace UILabel_QVExtend {
// The title look of a bar style: 7 and 16..19 their palette colours at 16
// points on an iPhone 6 Plus and 14 elsewhere; others white at their size.
void makeToolbarTitle(const Ref<UILabel>& label, int32_t style);
}  // namespace UILabel_QVExtend
