// The Wi-Fi transfer screen: books (type 0) or fonts (type 1) sent from a
// browser on the same network. The user picks the interface to receive on;
// the screen shows the address and the PIN the page asks for, then each
// file as it arrives and whether it was kept.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Reader/SettingBase/Header/SettingViewDelegate.h"
#include "Classes/WiFiTransfer/Header/WiFiTransferServer.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"

// The user defaults that hold the ports and the size cap.
inline constexpr NSConstantString kWiFiTransferBookPortKey{"WiFiTransferBookPort"};          // 12121
inline constexpr NSConstantString kWiFiTransferFontPortKey{"WiFiTransferFontPort"};          // 23232
inline constexpr NSConstantString kWiFiTransferMaxUploadKey{"WiFiTransferMaxUploadBytes"};  // 1 GiB

class WiFiTransferViewController : public QVViewController {
  NS_CLASS(WiFiTransferViewController, QVViewController)
 public:
  enum State { kUnbound, kBound, kReceiving };
  Ref<WiFiTransferViewController> initWithWifiTransferType(int32_t type);
  Ref<WiFiTransferViewController> initWithTransferType_delegate(int32_t type, const Weak<SettingViewDelegate>& delegate);
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  int32_t transferType() const { return transferType_; }
  Ref<SettingViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<SettingViewDelegate>& d) { delegate_ = d; }

  // Starts receiving on the interface picked last; without one the screen
  // waits for the user's pick.
  void start();
  void stop();
  bool isRunning() const { return server_ && server_->isRunning(); }
  // Binds to one interface (an index of interfaces()).
  bool startOnInterface(size_t index);
  State state() const { return state_; }
  const std::vector<WiFiInterface>& interfaces() const { return interfaces_; }
  WiFiTransferServer* server() const { return server_.get(); }

  // Closes the screen where it has no delegate and is not pushed.
  void setCloseBlock(std::function<void()> block) { closeBlock_ = std::move(block); }
  // The quit button: the server stops and the delegate closes the panel.
  void onQuit(const id& sender);
  void onInterfaceClick(const id& sender);
  void onStopClick(const id& sender);

  const Ref<UILabel>& statusLabel() const { return statusLabel_; }
  const Ref<UILabel>& addressLabel() const { return addressLabel_; }
  const Ref<UILabel>& pinLabel() const { return pinLabel_; }
  const Ref<UILabel>& fileLabel() const { return fileLabel_; }
  const std::vector<Ref<UIButton>>& interfaceRows() const { return rows_; }
  const Ref<UIButton>& stopButton() const { return stopButton_; }

  // Tests: the interfaces offered instead of the machine's, and the PIN of
  // the next start.
  static void setInterfacesForTesting(std::vector<WiFiInterface> list);
  static void clearInterfacesForTesting();
  void setNextPINForTesting(const std::string& pin) { nextPIN_ = pin; }
  // Shows an upload's progress as events do (for pictures of the screen).
  void showEvent(const WiFiTransferEvent& event);
  static void registerMethods(NSMethodTable& t);

 private:
  void layout();
  std::string keep(const std::string& temp, const std::string& name);
  int32_t transferType_ = 0;
  Weak<SettingViewDelegate> delegate_;
  std::unique_ptr<WiFiTransferServer> server_;
  std::vector<WiFiInterface> interfaces_;
  int picked_ = -1;
  State state_ = kUnbound;
  std::string nextPIN_;
  std::function<void()> closeBlock_;
  Ref<UILabel> titleLabel_, statusLabel_, addressLabel_, pinLabel_, fileLabel_;
  Ref<UIView> content_, progressTrack_, progressBar_;
  std::vector<Ref<UIButton>> rows_;
  Ref<UIButton> stopButton_;
};
