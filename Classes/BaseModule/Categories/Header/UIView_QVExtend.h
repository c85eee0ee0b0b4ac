// Busy and self-hiding text messages on any view, carried by a
// QVProgressHUD over it (one per view). Main thread.
#pragma once

#include <functional>

#include "Platform/UIKit/Header/UIView.h"

// A view that draws its content below a top inset (the store's web view):
// messages on it sit lower by half the inset.
class QVTopInsetView {
 public:
  virtual ~QVTopInsetView() = default;
  virtual NSInteger qvTopInset() const = 0;
};

namespace UIView_QVExtend {

inline constexpr CGPoint kHUDDefaultOffset{0, -50};
inline constexpr float kHUDDefaultGraceTime = 0.5f;

// The full message: stopAnimating shows the texts alone, otherwise the
// loading picture (the texts are then not shown).
void qvShowHUD_detailText_stopAnimating_graceTime_offset(const Ref<UIView>& host, const Ref<NSString>& text,
                                                         const Ref<NSString>& detail, bool stopAnimating,
                                                         float graceTime, CGPoint offset);
void qvShowHUD_detailText_stopAnimating_graceTime(const Ref<UIView>& host, const Ref<NSString>& text,
                                                  const Ref<NSString>& detail, bool stopAnimating, float graceTime);
void qvShowHUD_stopAnimating_graceTime(const Ref<UIView>& host, const Ref<NSString>& text, bool stopAnimating,
                                       float graceTime);
void qvShowHUD_stopAnimating(const Ref<UIView>& host, const Ref<NSString>& text, bool stopAnimating);
void qvShowHUD(const Ref<UIView>& host, const Ref<NSString>& text);
void qvShowHUD_offset(const Ref<UIView>& host, const Ref<NSString>& text, CGPoint offset);
// A text message hidden after the duration (negative counts as 0), then
// the completion runs.
void qvShowStaticHUD_detail_duration_completion(const Ref<UIView>& host, const Ref<NSString>& text,
                                                const Ref<NSString>& detail, float duration,
                                                std::function<void()> completion);
void qvShowStaticHUD_duration_completion(const Ref<UIView>& host, const Ref<NSString>& text, float duration,
                                         std::function<void()> completion);
void qvShowStaticHUD_duration(const Ref<UIView>& host, const Ref<NSString>& text, float duration);
// Busy with the caller's view in the panel, shown at once.
void qvShowHUD_indicator(const Ref<UIView>& host, const Ref<NSString>& text, const Ref<UIView>& indicator);
// Each hides only its own form: a busy message, or a text message.
void qvHideHUD(const Ref<UIView>& host);
void qvHideStaticHUD(const Ref<UIView>& host);
// A message is attached (also one still fading out).
bool qvIsShowingHUD(const Ref<UIView>& host);

}  // namespace UIView_QVExtend
