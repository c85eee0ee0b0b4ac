// The Wi-Fi transfer screen while someone on the network guesses its PIN:
// the screen says which address is refused and for how long.
#include "Classes/Reader/ChildScreens/Header/WiFiTransferViewController.h"

#include <gtest/gtest.h>

#include "Classes/TestSupport/WiFiTransfer/Header/WiFiUploadClient.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

std::string L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr)->utf8(); }

class WiFiTransferScreenTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    WiFiTransferViewController::setInterfacesForTesting({{"lo", "127.0.0.1"}});
  }
  void TearDown() override {
    if (wifi) wifi->stop();
    wifi = nullptr;
    WiFiTransferViewController::clearInterfacesForTesting();
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kWiFiTransferBookPortKey);
    window = nullptr;
    UITestCase::TearDown();
  }
  Ref<UIWindow> window;
  Ref<WiFiTransferViewController> wifi;
};

TEST_F(WiFiTransferScreenTest, GuessedPINsAreRefusedAndTheScreenSaysSo) {
  // A fixed port: the address is in the picture.
  NSUserDefaults::standardUserDefaults()->setInteger_forKey(12129, kWiFiTransferBookPortKey);
  window = TestKit::makeKeyWindow();
  wifi = WiFiTransferViewController::alloc()->initWithWifiTransferType(0);
  wifi->setNextPINForTesting("428193");
  wifi->view()->setFrame(window->bounds());
  window->addSubview(wifi->view());
  TestKit::runUntilIdle();
  if (!wifi->startOnInterface(0)) GTEST_SKIP() << "port 12129 is taken";
  const int port = wifi->server()->port();
  const std::string host = "127.0.0.1:" + std::to_string(port);
  for (const char* pin : {"000000", "111111", "123456", "654321", "999999"})
    EXPECT_EQ(wifi_test::Upload(port, host, std::string("?pin=") + pin, {{"file", "a.txt", "words"}}).status, 403);
  TestKit::runUntilIdle();
  const std::string expected =
      NSString::stringWithFormat(NSString::fromUTF8(L("STRING_WIFI_TRANSFER_TRIES_REFUSED")), "127.0.0.1"_ns, 30)->utf8();
  EXPECT_EQ(wifi->fileLabel()->text()->utf8(), expected);
  EXPECT_NE(expected.find("127.0.0.1"), std::string::npos) << expected;
  // The sixth try waits, the right PIN too; the screen still shows the PIN.
  EXPECT_EQ(wifi_test::Upload(port, host, "?pin=428193", {{"file", "a.txt", "words"}}).status, 429);
  EXPECT_EQ(wifi->pinLabel()->text()->utf8(), "428193");
  EXPECT_SNAPSHOT(wifi->view(), "wifi_transfer_tries_refused");
}

}  // namespace
