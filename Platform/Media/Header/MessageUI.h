// The mail composer as a recorder: the app fills it as it would the
// system's, the recorder keeps every composer made, and a test picks how
// the user finished it (finishLast), which the composer's delegate hears.
// canSendMail answers what the test set (YES unless told otherwise).
//
// The system's composer is a navigation controller the app presents; here
// it is a plain object, so nothing shows it and presenting it is the app's
// call that is not recorded.
#pragma once

#include <vector>

#include "Platform/Foundation/Header/Foundation.h"

using MFMailComposeResult = NSInteger;
constexpr MFMailComposeResult MFMailComposeResultCancelled = 0;
constexpr MFMailComposeResult MFMailComposeResultSaved = 1;
constexpr MFMailComposeResult MFMailComposeResultSent = 2;
constexpr MFMailComposeResult MFMailComposeResultFailed = 3;

class MFMailComposeViewController;

class MFMailComposeViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void mailComposeController_didFinishWithResult_error(const Ref<MFMailComposeViewController>&,
                                                               MFMailComposeResult, const Ref<NSError>&) {}
};

struct MFMailAttachment {
  Ref<NSData> data;
  Ref<NSString> mimeType;
  Ref<NSString> fileName;
};

class MFMailComposeViewController : public NSObject {
  NS_CLASS(MFMailComposeViewController, NSObject)
 public:
  static bool canSendMail();
  // Nil while mail cannot be sent, as the system's is.
  Ref<MFMailComposeViewController> init();

  Weak<MFMailComposeViewControllerDelegate> mailComposeDelegate() const { return delegate_; }
  void setMailComposeDelegate(const Weak<MFMailComposeViewControllerDelegate>& d) { delegate_ = d; }
  void setSubject(const Ref<NSString>& subject) { subject_ = subject; }
  void setToRecipients(const Ref<NSArray>& to) { to_ = to; }
  void setCcRecipients(const Ref<NSArray>& cc) { cc_ = cc; }
  void setBccRecipients(const Ref<NSArray>& bcc) { bcc_ = bcc; }
  void setMessageBody_isHTML(const Ref<NSString>& body, bool html);
  void addAttachmentData_mimeType_fileName(const Ref<NSData>& data, const Ref<NSString>& mime,
                                           const Ref<NSString>& name);

  // What was filled in.
  Ref<NSString> subject() const { return subject_; }
  Ref<NSArray> toRecipients() const { return to_; }
  Ref<NSArray> ccRecipients() const { return cc_; }
  Ref<NSArray> bccRecipients() const { return bcc_; }
  Ref<NSString> messageBody() const { return body_; }
  bool isHTML() const { return html_; }
  const std::vector<MFMailAttachment>& attachments() const { return attachments_; }
  bool isFinished() const { return finished_; }

  // The user's answer: the delegate hears it once; later calls do nothing.
  void finishWithResult(MFMailComposeResult result, const Ref<NSError>& error = nullptr);

 private:
  Weak<MFMailComposeViewControllerDelegate> delegate_;
  Ref<NSString> subject_, body_;
  Ref<NSArray> to_, cc_, bcc_;
  bool html_ = false;
  bool finished_ = false;
  std::vector<MFMailAttachment> attachments_;
};

// What tests set and read.
namespace MailRecorder {
void setCanSendMail(bool can);
// Composers made since the last reset, oldest first.
std::vector<Ref<MFMailComposeViewController>> composers();
Ref<MFMailComposeViewController> last();
// finishWithResult on the newest unfinished composer; false without one.
bool finishLast(MFMailComposeResult result);
void reset();
}  // namespace MailRecorder
