#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"

#include <algorithm>

#include "Classes/BaseModule/Controls/Header/QVActivityIndicator.h"
#include "Classes/BaseModule/Controls/Header/QVProgressHUD.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/Dispatch.h"

namespace UIView_QVExtend {

namespace {
constexpr float kPanelOpacity = 0.7f;
constexpr float kMinShowTime = 0.5f;
constexpr CGFloat kFontSize = 14;

Ref<UIFont> AppFont() { return QVResourceObjects::createFontNamedFzlthWithSize(kFontSize); }
}  // namespace

void qvShowHUD_detailText_stopAnimating_graceTime_offset(const Ref<UIView>& host, const Ref<NSString>& text,
                                                         const Ref<NSString>& detail, bool stopAnimating,
                                                         float graceTime, CGPoint offset) {
  if (!host) return;
  Ref<QVProgressHUD> hud = QVProgressHUD::HUDForView(host);
  const bool created = !hud;
  if (created) {
    hud = QVProgressHUD::hudWithView(host);
    host->addSubview(hud);
    hud->setAnimationType(0);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->setXOffset(static_cast<float>(offset.x));
    float y = static_cast<float>(offset.y);
    if (auto* inset = dynamic_cast<const QVTopInsetView*>(host.get())) y += static_cast<float>(inset->qvTopInset() / 2);
    hud->setYOffset(y);
    hud->setOpacity(kPanelOpacity);
    hud->setGraceTime(graceTime);
    hud->setMinShowTime(kMinShowTime);
    hud->setDetailsLabelFont(AppFont());
    hud->setLabelFont(AppFont());
    hud->setMarginX(20);
    hud->setMarginY(12);
  }
  hud->setTaskInProgress(true);
  if (stopAnimating) {
    hud->setCustomView(nullptr);
    hud->setLabelText(text);
    hud->setDetailsLabelText(detail);
  } else if (!hud->customView()) {
    Ref<UIImage> back = QVResourceObjects::imageForName("loading_background"_ns);
    const CGFloat w = back ? back->size().width : 0;
    hud->setCustomView(QVActivityIndicator::indicatorWithFrame(CGRectMake(0, 0, w, w)));
  }
  // Through mode 0, so the content is re-installed even in mode 3.
  hud->setMode(QVProgressHUDModeIndeterminate);
  hud->setMode(QVProgressHUDModeCustomView);
  if (created) hud->show(true);
}

void qvShowHUD_detailText_stopAnimating_graceTime(const Ref<UIView>& host, const Ref<NSString>& text,
                                                  const Ref<NSString>& detail, bool stopAnimating, float graceTime) {
  qvShowHUD_detailText_stopAnimating_graceTime_offset(host, text, detail, stopAnimating, graceTime, kHUDDefaultOffset);
}
void qvShowHUD_stopAnimating_graceTime(const Ref<UIView>& host, const Ref<NSString>& text, bool stopAnimating,
                                       float graceTime) {
  qvShowHUD_detailText_stopAnimating_graceTime(host, text, nullptr, stopAnimating, graceTime);
}
void qvShowHUD_stopAnimating(const Ref<UIView>& host, const Ref<NSString>& text, bool stopAnimating) {
  qvShowHUD_stopAnimating_graceTime(host, text, stopAnimating, kHUDDefaultGraceTime);
}
void qvShowHUD(const Ref<UIView>& host, const Ref<NSString>& text) {
  qvShowHUD_offset(host, text, kHUDDefaultOffset);
}
void qvShowHUD_offset(const Ref<UIView>& host, const Ref<NSString>& text, CGPoint offset) {
  qvShowHUD_detailText_stopAnimating_graceTime_offset(host, text, nullptr, false, kHUDDefaultGraceTime, offset);
}

void qvShowStaticHUD_detail_duration_completion(const Ref<UIView>& host, const Ref<NSString>& text,
                                                const Ref<NSString>& detail, float duration,
                                                std::function<void()> completion) {
  if (!host) return;
  qvShowHUD_detailText_stopAnimating_graceTime(host, text, detail, true, kHUDDefaultGraceTime);
  const auto nanos = static_cast<int64_t>(std::max(duration, 0.0f) * 1000000000.0f);
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, nanos), dispatch_get_main_queue(),
                 [host, completion = std::move(completion)] {
                   qvHideStaticHUD(host);
                   if (completion) completion();
                 });
}
void qvShowStaticHUD_duration_completion(const Ref<UIView>& host, const Ref<NSString>& text, float duration,
                                         std::function<void()> completion) {
  qvShowStaticHUD_detail_duration_completion(host, text, nullptr, duration, std::move(completion));
}
void qvShowStaticHUD_duration(const Ref<UIView>& host, const Ref<NSString>& text, float duration) {
  qvShowStaticHUD_duration_completion(host, text, duration, nullptr);
}

void qvShowHUD_indicator(const Ref<UIView>& host, const Ref<NSString>& text, const Ref<UIView>& indicator) {
  if (!host) return;
  Ref<QVProgressHUD> hud = QVProgressHUD::HUDForView(host);
  const bool created = !hud;
  if (created) {
    hud = QVProgressHUD::hudWithView(host);
    host->addSubview(hud);
    hud->setCustomView(indicator);
    hud->setMode(QVProgressHUDModeCustomView);
    hud->setAnimationType(0);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->setOpacity(kPanelOpacity);
    hud->setGraceTime(0);
    hud->setMinShowTime(kMinShowTime);
    hud->setLabelFont(AppFont());
  }
  hud->setLabelText(text);
  hud->setTaskInProgress(true);
  if (created) hud->show(true);
}

void qvHideHUD(const Ref<UIView>& host) {
  Ref<QVProgressHUD> hud = QVProgressHUD::HUDForView(host);
  if (!hud || !hud->customView()) return;
  hud->setTaskInProgress(false);
  hud->hide(true);
}

void qvHideStaticHUD(const Ref<UIView>& host) {
  Ref<QVProgressHUD> hud = QVProgressHUD::HUDForView(host);
  if (!hud || hud->customView()) return;
  hud->setTaskInProgress(false);
  hud->hide(true);
}

bool qvIsShowingHUD(const Ref<UIView>& host) { return QVProgressHUD::HUDForView(host) != nullptr; }

}  // namespace UIView_QVExtend
