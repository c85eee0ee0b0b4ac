#include "Classes/Reader/ChildScreens/Header/WiFiTransferViewController.h"

#include "Platform/UIKit/Header/UIApplication.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Fonts/Header/FontManager.h"
#include "Classes/Library/Header/BookManager.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/Sandbox.h"

namespace {

Ref<NSString> text(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }
Ref<NSString> ns(const std::string& s) { return NSString::fromUTF8(s); }

std::mutex gTestMutex;
bool gHasTestInterfaces = false;
std::vector<WiFiInterface> gTestInterfaces;

long long defaultOr(const Ref<NSString>& key, long long fallback) {
  auto value = as<NSNumber>(NSUserDefaults::standardUserDefaults()->objectForKey(key));
  return value ? value->longLongValue() : fallback;
}

constexpr CGFloat kWidth = 320, kHeight = 360;

}  // namespace

void WiFiTransferViewController::setInterfacesForTesting(std::vector<WiFiInterface> list) {
  std::lock_guard<std::mutex> lock(gTestMutex);
  gHasTestInterfaces = true;
  gTestInterfaces = std::move(list);
}

void WiFiTransferViewController::clearInterfacesForTesting() {
  std::lock_guard<std::mutex> lock(gTestMutex);
  gHasTestInterfaces = false;
  gTestInterfaces.clear();
}

Ref<WiFiTransferViewController> WiFiTransferViewController::initWithWifiTransferType(int32_t type) {
  init();
  transferType_ = type;
  return self();
}

Ref<WiFiTransferViewController> WiFiTransferViewController::initWithTransferType_delegate(
    int32_t type, const Weak<SettingViewDelegate>& delegate) {
  initWithWifiTransferType(type);
  delegate_ = delegate;
  return self();
}

void WiFiTransferViewController::registerMethods(NSMethodTable& t) {
  t.add("onQuit:", &WiFiTransferViewController::onQuit);
  t.add("onInterfaceClick:", &WiFiTransferViewController::onInterfaceClick);
  t.add("onStopClick:", &WiFiTransferViewController::onStopClick);
}

void WiFiTransferViewController::viewDidLoad() {
  super::viewDidLoad();
  {
    std::lock_guard<std::mutex> lock(gTestMutex);
    interfaces_ = gHasTestInterfaces ? gTestInterfaces : WiFiTransferServer::interfaces();
  }
  auto v = view();
  v->setFrame(CGRectMake(0, 0, kWidth, kHeight));
  v->setBackgroundColor(UIColor::whiteColor());
  // The design size, centred where the screen is wider (pushed full screen).
  content_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, kWidth, kHeight));
  content_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                UIViewAutoresizingFlexibleBottomMargin);
  v->addSubview(content_);
  auto font = QVResourceObjects::createFontNamedFzlthWithSize(15);
  auto small = QVResourceObjects::createFontNamedFzlthWithSize(13);
  auto grey = UIColor::colorWithWhite_alpha(0.45, 1);

  titleLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(70, 0, kWidth - 140, 44));
  titleLabel_->setTextAlignment(NSTextAlignmentCenter);
  titleLabel_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(17));
  titleLabel_->setText(text(transferType_ == 1 ? "STRING_WIFI_TRANSFER_FONTS_TITLE" : "STRING_WIFI_TRANSFER_BOOKS_TITLE"));
  content_->addSubview(titleLabel_);
  auto quit = UIButton::buttonWithType(UIButtonTypeCustom);
  quit->setFrame(CGRectMake(kWidth - 70, 0, 70, 44));
  quit->setTitle_forState(text("STRING_CLOSE"), UIControlStateNormal);
  quit->setTitleColor_forState(UIColor::colorWithWhite_alpha(0.25, 1), UIControlStateNormal);
  quit->addTarget_action_forControlEvents(self(), "onQuit:", UIControlEventTouchUpInside);
  content_->addSubview(quit);
  auto line = UIView::alloc()->initWithFrame(CGRectMake(0, 44, kWidth, 1));
  line->setBackgroundColor(UIColor::colorWithWhite_alpha(0.85, 1));
  content_->addSubview(line);

  statusLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(20, 56, kWidth - 40, 40));
  statusLabel_->setFont(small);
  statusLabel_->setTextColor(grey);
  statusLabel_->setNumberOfLines(2);
  content_->addSubview(statusLabel_);

  for (size_t i = 0; i < interfaces_.size() && i < 4; ++i) {
    auto row = UIButton::buttonWithType(UIButtonTypeCustom);
    row->setFrame(CGRectMake(20, 104 + 50 * static_cast<CGFloat>(i), kWidth - 40, 44));
    row->setBackgroundColor(UIColor::colorWithWhite_alpha(0.95, 1));
    row->setTag(static_cast<NSInteger>(i));
    row->setTitle_forState(ns(interfaces_[i].name + "   " + interfaces_[i].address), UIControlStateNormal);
    row->setTitleColor_forState(UIColor::colorWithWhite_alpha(0.2, 1), UIControlStateNormal);
    row->addTarget_action_forControlEvents(self(), "onInterfaceClick:", UIControlEventTouchUpInside);
    content_->addSubview(row);
    rows_.push_back(row);
  }

  addressLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(20, 100, kWidth - 40, 30));
  addressLabel_->setFont(font);
  addressLabel_->setTextAlignment(NSTextAlignmentCenter);
  addressLabel_->setAdjustsFontSizeToFitWidth(true);
  content_->addSubview(addressLabel_);
  pinLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(20, 140, kWidth - 40, 50));
  pinLabel_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(34));
  pinLabel_->setTextAlignment(NSTextAlignmentCenter);
  content_->addSubview(pinLabel_);
  fileLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(20, 210, kWidth - 40, 40));
  fileLabel_->setFont(small);
  fileLabel_->setTextColor(grey);
  fileLabel_->setNumberOfLines(2);
  fileLabel_->setTextAlignment(NSTextAlignmentCenter);
  content_->addSubview(fileLabel_);
  progressTrack_ = UIView::alloc()->initWithFrame(CGRectMake(40, 258, kWidth - 80, 4));
  progressTrack_->setBackgroundColor(UIColor::colorWithWhite_alpha(0.88, 1));
  content_->addSubview(progressTrack_);
  progressBar_ = UIView::alloc()->initWithFrame(CGRectMake(40, 258, 0, 4));
  progressBar_->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.2, 0.55, 0.3, 1));
  content_->addSubview(progressBar_);

  stopButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  stopButton_->setFrame(CGRectMake(100, kHeight - 64, kWidth - 200, 40));
  stopButton_->setBackgroundColor(UIColor::colorWithWhite_alpha(0.93, 1));
  stopButton_->setTitle_forState(text("STRING_WIFI_TRANSFER_STOP"), UIControlStateNormal);
  stopButton_->setTitleColor_forState(UIColor::colorWithWhite_alpha(0.2, 1), UIControlStateNormal);
  stopButton_->addTarget_action_forControlEvents(self(), "onStopClick:", UIControlEventTouchUpInside);
  content_->addSubview(stopButton_);
  layout();
}

void WiFiTransferViewController::viewDidLayoutSubviews() {
  super::viewDidLayoutSubviews();
  if (!content_) return;
  // Pushed under a navigation bar, the page starts below it.
  auto nav = navigationController();
  CGFloat top = 0;
  if (nav && !nav->isNavigationBarHidden()) {
    CGRect bar = nav->navigationBar()->frame();
    top = bar.origin.y + bar.size.height;
  } else if (view()->window() && !UIApplication::sharedApplication()->isStatusBarHidden()) {
    // Full screen without a bar: the title starts under the status bar.
    const CGFloat y = view()->convertRect_toView(view()->bounds(), nullptr).origin.y;
    top = std::max<CGFloat>(0, 20 - y);
  }
  const CGFloat W = view()->bounds().size.width;
  content_->setFrame(CGRectMake(std::floor(std::max(0.0, W - kWidth) / 2), top, kWidth, kHeight));
}

void WiFiTransferViewController::layout() {
  if (!statusLabel_) return;
  const bool unbound = state_ == kUnbound;
  for (auto& r : rows_) r->setHidden(!unbound);
  addressLabel_->setHidden(unbound);
  pinLabel_->setHidden(unbound);
  stopButton_->setHidden(unbound);
  fileLabel_->setHidden(unbound);
  progressTrack_->setHidden(state_ != kReceiving);
  progressBar_->setHidden(state_ != kReceiving);
  if (unbound) {
    statusLabel_->setText(text(interfaces_.empty() ? "STRING_WIFI_TRANSFER_NO_NETWORK" : "STRING_WIFI_TRANSFER_PICK_NETWORK"));
    return;
  }
  statusLabel_->setText(text("STRING_WIFI_TRANSFER_OPEN_ADDRESS"));
  addressLabel_->setText(ns(server_ ? server_->url() : std::string()));
  pinLabel_->setText(ns(server_ ? server_->pin() : std::string()));
}

bool WiFiTransferViewController::startOnInterface(size_t index) {
  if (index >= interfaces_.size()) return false;
  stop();
  picked_ = static_cast<int>(index);
  start();
  return isRunning();
}

void WiFiTransferViewController::start() {
  if (isRunning() || picked_ < 0 || picked_ >= static_cast<int>(interfaces_.size())) return;
  const bool fonts = transferType_ == 1;
  auto server = std::make_unique<WiFiTransferServer>(fonts ? WiFiTransferServer::kFonts : WiFiTransferServer::kBooks);
  server->setMaxUploadBytes(static_cast<uint64_t>(defaultOr(kWiFiTransferMaxUploadKey, 1ll << 30)));
  if (!nextPIN_.empty()) server->setNextPIN(std::exchange(nextPIN_, {}));
  Weak<WiFiTransferViewController> weak = std::static_pointer_cast<WiFiTransferViewController>(self());
  server->setKeeper([weak](const std::string& temp, const std::string& name) {
    auto me = weak.lock();
    if (!me) {
      ::unlink(temp.c_str());
      return std::string("the transfer stopped");
    }
    return me->keep(temp, name);
  });
  server->setObserver([weak](const WiFiTransferEvent& e) {
    if (auto me = weak.lock()) me->showEvent(e);
  });
  const int port = static_cast<int>(defaultOr(fonts ? kWiFiTransferFontPortKey : kWiFiTransferBookPortKey,
                                              fonts ? 23232 : 12121));
  if (!server->start(interfaces_[static_cast<size_t>(picked_)].address, port)) {
    if (statusLabel_) statusLabel_->setText(text("STRING_WIFI_TRANSFER_CANNOT_START"));
    return;
  }
  server_ = std::move(server);
  state_ = kBound;
  if (fileLabel_) fileLabel_->setText(NSString::string());
  layout();
}

void WiFiTransferViewController::stop() {
  if (server_) server_->stop();
  server_.reset();
  state_ = kUnbound;
  layout();
}

std::string WiFiTransferViewController::keep(const std::string& temp, const std::string& name) {
  if (transferType_ == 1) {
    Ref<NSString> error;
    auto family = app_fonts::FontManager::installFontFile(ns(temp), ns(name), {}, &error);
    return family ? std::string() : (error ? error->utf8() : std::string("not a font"));
  }
  std::error_code ec;
  if (!WiFiTransferServer::looksLikeBook(temp, name)) {
    std::filesystem::remove(temp, ec);
    return text("STRING_WIFI_TRANSFER_NOT_A_BOOK")->utf8();
  }
  auto lib = AccountManager::sharedManager()->bookManager();
  // The library names the book after the file it is given.
  auto folder = temp + ".d";
  std::filesystem::create_directory(folder, ec);
  auto named = folder + "/" + name;
  std::filesystem::rename(temp, named, ec);
  Ref<BookInfo> book;
  if (!ec && lib) {
    auto probe = BookManager::bookFileProbe();
    const auto format = BookInfo::fileFormatFromFilename(ns(name));
    if (!probe || probe->metadataForFile(ns(named), format))
      book = lib->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(ns(named)), false);
  }
  std::filesystem::remove_all(folder, ec);
  std::filesystem::remove(temp, ec);
  return book ? std::string() : text("STRING_WIFI_TRANSFER_NOT_A_BOOK")->utf8();
}

void WiFiTransferViewController::showEvent(const WiFiTransferEvent& e) {
  if (!isViewLoaded()) return;
  if (e.kind == WiFiTransferEvent::kTriesRefused) {
    // Someone on the network is guessing the PIN: the user sees from where.
    const bool minutes = e.pauseSeconds >= 120;
    fileLabel_->setText(NSString::stringWithFormat(
        text(minutes ? "STRING_WIFI_TRANSFER_TRIES_REFUSED_MINUTES" : "STRING_WIFI_TRANSFER_TRIES_REFUSED"),
        ns(e.address), minutes ? e.pauseSeconds / 60 : e.pauseSeconds));
    return;
  }
  if (e.kind == WiFiTransferEvent::kFinished) {
    state_ = isRunning() ? kBound : kUnbound;
    layout();
    auto format = text(e.kept ? "STRING_WIFI_TRANSFER_KEPT" : "STRING_WIFI_TRANSFER_REFUSED");
    fileLabel_->setText(NSString::stringWithFormat(format, ns(e.fileName), ns(e.message)));
    return;
  }
  state_ = kReceiving;
  layout();
  double part = e.expected > 0 ? std::min(1.0, static_cast<double>(e.received) / static_cast<double>(e.expected)) : 0;
  fileLabel_->setText(NSString::stringWithFormat(text("STRING_WIFI_TRANSFER_RECEIVING"), ns(e.fileName),
                                                 static_cast<int>(part * 100)));
  CGRect track = progressTrack_->frame();
  progressBar_->setFrame(CGRectMake(track.origin.x, track.origin.y, track.size.width * part, track.size.height));
}

void WiFiTransferViewController::onInterfaceClick(const id& sender) {
  auto row = as<UIView>(sender);
  if (row) startOnInterface(static_cast<size_t>(row->tag()));
}

void WiFiTransferViewController::onStopClick(const id&) { stop(); }

void WiFiTransferViewController::onQuit(const id&) {
  stop();
  if (auto d = delegate())
    d->settingViewControllerCloseWifiTransferViewController(self());
  else if (auto nav = navigationController())
    nav->popViewControllerAnimated(true);
  else if (closeBlock_)
    closeBlock_();
}
