// The system share sheet (Social framework) and account store (Accounts
// framework) over a recorder: tests say which services are available and
// which accounts the device holds, read what each sheet was filled with,
// and finish a sheet as its user would. Nothing leaves the process.
#pragma once

#include <functional>
#include <vector>

#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/UIKit/Header/UIViewController.h"

class UIImage;
class UILabel;
class UIImageView;

inline constexpr NSConstantString SLServiceTypeFacebook{"com.apple.social.facebook"};
inline constexpr NSConstantString SLServiceTypeTwitter{"com.apple.social.twitter"};
inline constexpr NSConstantString SLServiceTypeSinaWeibo{"com.apple.social.sinaweibo"};

using SLComposeViewControllerResult = NSInteger;
constexpr SLComposeViewControllerResult SLComposeViewControllerResultCancelled = 0;
constexpr SLComposeViewControllerResult SLComposeViewControllerResultDone = 1;

class SLComposeViewController : public UIViewController {
  NS_CLASS(SLComposeViewController, UIViewController)
 public:
  static bool isAvailableForServiceType(const Ref<NSString>& serviceType);
  // Nil for a service that is not available, as the system's is.
  static Ref<SLComposeViewController> composeViewControllerForServiceType(
      const Ref<NSString>& serviceType);

  // Each answers whether the sheet took it (not once it is shown or done).
  bool setInitialText(const Ref<NSString>& text);
  bool addImage(const Ref<UIImage>& image);
  bool addURL(const Ref<NSURL>& url);
  bool removeAllImages();
  using CompletionHandler = std::function<void(SLComposeViewControllerResult)>;
  void setCompletionHandler(CompletionHandler handler) { completion_ = std::move(handler); }

  // What was filled in.
  Ref<NSString> serviceType() const { return service_; }
  Ref<NSString> initialText() const { return text_; }
  const std::vector<Ref<UIImage>>& images() const { return images_; }
  const std::vector<Ref<NSURL>>& urls() const { return urls_; }
  bool isFinished() const { return finished_; }

  // The user's answer: the handler hears it once, then the sheet goes.
  void finishWithResult(SLComposeViewControllerResult result);

  // A card with the text and the first image over a dimmed screen.
  void loadView() override;
  void viewWillAppear(bool animated) override;

 private:
  Ref<NSString> service_;
  Ref<NSString> text_;
  std::vector<Ref<UIImage>> images_;
  std::vector<Ref<NSURL>> urls_;
  CompletionHandler completion_;
  bool shown_ = false;
  bool finished_ = false;
  Ref<UILabel> textLabel_;
  Ref<UIImageView> imageView_;
};

inline constexpr NSConstantString ACAccountTypeIdentifierFacebook{"com.apple.facebook"};
inline constexpr NSConstantString ACAccountTypeIdentifierTwitter{"com.apple.twitter"};
inline constexpr NSConstantString ACAccountTypeIdentifierSinaWeibo{"com.apple.sinaweibo"};

class ACAccountType : public NSObject {
  NS_CLASS(ACAccountType, NSObject)
 public:
  Ref<NSString> identifier() const { return identifier_; }
  void setIdentifier(const Ref<NSString>& v) { identifier_ = v; }

 private:
  Ref<NSString> identifier_;
};

class ACAccount : public NSObject {
  NS_CLASS(ACAccount, NSObject)
 public:
  Ref<NSString> accountDescription() const { return description_; }
  void setAccountDescription(const Ref<NSString>& v) { description_ = v; }
  Ref<NSString> username() const { return username_; }
  void setUsername(const Ref<NSString>& v) { username_ = v; }
  Ref<ACAccountType> accountType() const { return type_; }
  void setAccountType(const Ref<ACAccountType>& v) { type_ = v; }

 private:
  Ref<NSString> description_, username_;
  Ref<ACAccountType> type_;
};

class ACAccountStore : public NSObject {
  NS_CLASS(ACAccountStore, NSObject)
 public:
  Ref<ACAccountStore> init() { return self(); }
  Ref<ACAccountType> accountTypeWithAccountTypeIdentifier(const Ref<NSString>& identifier);
  // The device's accounts of the type (empty for none), once access is granted.
  Ref<NSArray> accountsWithAccountType(const Ref<ACAccountType>& type);
  // Answers on the main queue whether the app may read the accounts.
  void requestAccessToAccountsWithType_options_completion(
      const Ref<ACAccountType>& type, const Ref<NSDictionary>& options,
      std::function<void(bool granted, const Ref<NSError>& error)> completion);
};

// What tests set and read. No service is available and no account held
// until a test says so.
namespace SocialRecorder {
void setAvailable(const Ref<NSString>& serviceType, bool available);
// An account of the type (an ACAccountTypeIdentifier...) on the device.
void addAccount(const Ref<NSString>& typeIdentifier, const Ref<NSString>& description,
                const Ref<NSString>& username);
void setAccessGranted(bool granted);
// Sheets made since the last reset, oldest first.
std::vector<Ref<SLComposeViewController>> composers();
Ref<SLComposeViewController> last();
// finishWithResult on the newest unfinished sheet; false without one.
bool finishLast(SLComposeViewControllerResult result);
void reset();
}  // namespace SocialRecorder
