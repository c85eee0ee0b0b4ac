#include "Classes/SNS/Header/QVEvernoteHelper.h"

#include <libxml/HTMLparser.h>

#include <cctype>
#include <string>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSBundle_QvLocalized.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/SNS/Header/EvernoteSDK.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"

namespace {

using NSBundle_QvLocalized::Localized;

constexpr NSConstantString kEvernoteUserNameKey{"EvernoteUserName"};
constexpr const char* kENMLHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE en-note SYSTEM \"http://xml.evernote.com/pub/enml2.dtd\"><en-note>";
constexpr const char* kMarkerOpen =
    "<div style=\"text-align:right;margin-top:-37px;margin-right:auto;margin-left:auto;color:#EEEEEE;"
    "font-size:10px\">";
constexpr const char* kENMLTail = "</div></en-note>";

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The five characters markup gives meaning to, as references.
std::u16string EscapedXML(const std::u16string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (char16_t c : s) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case u'\'': out += u"&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// The id as markup can hold it: characters XML does not allow become blanks
// (in the marker and the search alike, so the two still meet).
std::u16string SafeId(const Ref<NSString>& bookId) {
  auto safe = bookId ? NSString_QvExtend::qvXmlSafeString(bookId) : nullptr;
  return safe ? safe->utf16() : std::u16string();
}

// The body's references as any XML reader takes them: named HTML entities
// (which ENML's DTD declares, but a reader without the DTD does not know)
// as numeric references, and an ampersand that starts no reference as one.
std::u16string WithNumericReferences(const std::u16string& body) {
  static constexpr size_t kMaxNameLength = 32;
  std::u16string out;
  out.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != u'&') {
      out += body[i];
      continue;
    }
    size_t end = i + 1;
    const bool numeric = end < body.size() && body[end] == u'#';
    if (numeric) ++end;
    const size_t nameStart = end;
    while (end < body.size() && end - nameStart <= kMaxNameLength && body[end] < 128 && std::isalnum(body[end])) ++end;
    const bool closed = end < body.size() && body[end] == u';' && end > nameStart;
    const std::string name(body.begin() + nameStart, body.begin() + end);
    if (closed && numeric) {
      bool digits = true;
      const bool hex = name[0] == 'x' || name[0] == 'X';
      for (size_t k = hex ? 1 : 0; k < name.size(); ++k) digits = digits && (hex ? std::isxdigit(name[k]) : std::isdigit(name[k]));
      if (digits && name.size() > (hex ? 1u : 0u)) {
        out += body.substr(i, end - i + 1);
        i = end;
        continue;
      }
    } else if (closed) {
      if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") {
        out += body.substr(i, end - i + 1);
        i = end;
        continue;
      }
      if (const htmlEntityDesc* e = htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.c_str()))) {
        for (char c : "&#" + std::to_string(e->value) + ";") out += static_cast<char16_t>(c);
        i = end;
        continue;
      }
    }
    out += u"&amp;";
  }
  return out;
}

Ref<UIView> ViewOf(const std::shared_ptr<UIViewController>& screen) { return screen ? screen->view() : nullptr; }

void StaticMessage(const Ref<UIView>& view, const char* key, float seconds) {
  if (view) UIView_QVExtend::qvShowStaticHUD_duration(view, Localized(key), seconds);
}

Ref<UserSettings> Settings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->userSetting() : nullptr;
}

}  // namespace

QVEvernoteHelperTexts& QVEvernoteHelperTexts::shared() {
  static QVEvernoteHelperTexts texts;
  return texts;
}

Ref<QVEvernoteHelper> QVEvernoteHelper::initWithBookId_title_author_andEditor(const Ref<NSString>& bookId,
                                                                              const Ref<NSString>& title,
                                                                              const Ref<NSString>& author,
                                                                              const Ref<NSString>& editor) {
  bookId_ = bookId;
  bookTitle_ = title;
  bookAuthor_ = author;
  bookEditor_ = editor;
  return self();
}

Ref<NSString> QVEvernoteHelper::digestSubject() const {
  auto& make = QVEvernoteHelperTexts::shared().subject;
  return make ? make(bookTitle_, bookAuthor_, bookEditor_) : bookTitle_;
}

Ref<NSString> QVEvernoteHelper::digestBody() const {
  auto& make = QVEvernoteHelperTexts::shared().body;
  auto body = make ? make(digests_, bookTitle_, bookAuthor_) : nullptr;
  return body ? body : NSString::string();
}

Ref<NSString> QVEvernoteHelper::nomalizedString_maxLenght(const Ref<NSString>& text, NSUInteger maxLength) {
  auto trimmed = text ? NSString_QvExtend::stringByTrimmingWhitespaces(text) : nullptr;
  if (!trimmed || trimmed->length() == 0) return nullptr;
  std::u16string u = trimmed->utf16();
  // [\p{Cc}\p{Zl}\p{Zp}]: C0 and C1 controls, line and paragraph separators.
  for (char16_t& c : u)
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) c = u' ';
  if (u.size() > maxLength && maxLength > 0) {
    size_t lastLength = u.size() >= 2 && IsLow(u.back()) && IsHigh(u[u.size() - 2]) ? 2 : 1;
    // A last character longer than the limit is left out.
    if (lastLength > maxLength) lastLength = 0;
    size_t keep = maxLength - lastLength;
    // The cut never leaves half of a pair behind.
    if (keep > 0 && IsHigh(u[keep - 1]) && IsLow(u[keep])) --keep;
    u = u.substr(0, keep) + u.substr(u.size() - lastLength);
    if (u.empty()) return nullptr;
  }
  return NSString::fromUTF16(u);
}

Ref<NSString> QVEvernoteHelper::bookMarkerText(const Ref<NSString>& bookId) {
  std::u16string marker = u"sorvelbookid:";
  marker += SafeId(bookId);
  return NSString::fromUTF16(marker);
}

Ref<NSString> QVEvernoteHelper::bookMarkerSearch(const Ref<NSString>& bookId) {
  // One quoted phrase: blanks and "*" in an id are words and letters of it,
  // not more terms or a wildcard. A phrase cannot hold a quote; the search
  // takes quotes as word breaks, so a blank stands in for it.
  std::u16string phrase = bookMarkerText(bookId)->utf16();
  for (char16_t& c : phrase)
    if (c == u'"') c = u' ';
  return NSString::fromUTF16(u"\"" + phrase + u"\"");
}

Ref<NSString> QVEvernoteHelper::enmlContent() const {
  std::u16string enml = NSString::fromUTF8(kENMLHead)->utf16();
  enml += WithNumericReferences(digestBody()->utf16());
  enml += NSString::fromUTF8(kMarkerOpen)->utf16();
  enml += EscapedXML(bookMarkerText(bookId_)->utf16());
  enml += NSString::fromUTF8(kENMLTail)->utf16();
  return NSString::fromUTF16(enml);
}

void QVEvernoteHelper::exprotByEverNoteWithViewController(const std::shared_ptr<UIViewController>& controller) {
  viewController_ = controller;
  auto session = EvernoteSession::sharedSession();
  auto me = self();
  if (!session->isAuthenticated()) {
    session->authenticateWithViewController_completionHandler(controller, [me, controller](const Ref<NSError>& error) {
      auto session = EvernoteSession::sharedSession();
      auto settings = Settings();
      if (!error && session->isAuthenticated()) {
        if (settings) settings->setBindEvernote(true);
        Ref<NSError> userError;
        auto user = session->userStore()->getUser_error(session->authenticationToken(), &userError);
        auto defaults = NSUserDefaults::standardUserDefaults();
        if (user && user->username()) defaults->setObject_forKey(user->username(), kEvernoteUserNameKey);
        defaults->synchronize();
        me->exprotByEverNoteWithViewController(controller);
      } else {
        if (settings) settings->setBindEvernote(false);
        Weak<UIView> view = ViewOf(controller);
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(3 * NSEC_PER_SEC)), dispatch_get_main_queue(),
                       [view] {
                         if (auto v = view.lock()) UIView_QVExtend::qvHideHUD(v);
                       });
      }
      if (auto screen = std::dynamic_pointer_cast<QVViewController>(controller))
        screen->dismissQVModalControllerWithAnimated(true);
      if (settings) settings->save();
    });
    return;
  }
  auto view = ViewOf(controller);
  if (view) UIView_QVExtend::qvShowHUD(view, Localized("STRING_EVERNOTE_EXPORTING"));
  // The listing's completions keep the export alive until they have run.
  session->noteStore()->listNotebooksWithSuccess_failure(
      [me, view](const Ref<NSArray>& notebooks) {
        auto name = Localized("STRING_SORVEL_DIGEST");
        const NSUInteger count = notebooks ? notebooks->count() : 0;
        for (NSUInteger i = 0; i < count; ++i) {
          auto nb = as<EDAMNotebook>(notebooks->objectAtIndex(i));
          if (nb && nb->name() && nb->name()->isEqualToString(name)) {
            me->createNoteWithNoteBookId_infoInView(nb->guid(), view);
            return;
          }
        }
        auto notebook = EDAMNotebook::new_();
        notebook->setName(name);
        Weak<QVEvernoteHelper> weak = me;
        EvernoteSession::sharedSession()->noteStore()->createNotebook_success_failure(
            notebook,
            [weak, view](const Ref<EDAMNotebook>& made) {
              if (auto helper = weak.lock()) helper->createNoteWithNoteBookId_infoInView(made->guid(), view);
            },
            [weak](const Ref<NSError>& error) {
              if (auto helper = weak.lock()) helper->handleEvernoteError(error);
            });
      },
      [me](const Ref<NSError>& error) { me->handleEvernoteError(error); });
}

void QVEvernoteHelper::createNoteWithNoteBookId_infoInView(const Ref<NSString>& notebookGuid, const Ref<UIView>& view) {
  auto filter = EDAMNoteFilter::new_();
  filter->setInactive(false);
  filter->setNotebookGuid(notebookGuid);
  filter->setWords(bookMarkerSearch(bookId_));
  auto fields = EDAMNotesMetadataResultSpec::new_();
  auto me = self();
  auto store = EvernoteSession::sharedSession()->noteStore();
  store->findNotesMetadataWithFilter_offset_maxNotes_resultSpec_success_failure(
      filter, 0, 1, fields,
      [me, notebookGuid, view](const Ref<EDAMNotesMetadataList>& list) {
        auto found = list && list->notes() && list->notes()->count() > 0 ? as<EDAMNoteMetadata>(list->notes()->objectAtIndex(0))
                                                                          : nullptr;
        const NSUInteger k = me->digests() ? me->digests()->count() : 0;
        Weak<QVEvernoteHelper> weak = me;
        auto failed = [weak](const Ref<NSError>& error) {
          if (auto helper = weak.lock()) helper->handleEvernoteError(error);
        };
        auto store = EvernoteSession::sharedSession()->noteStore();
        if (k == 0) {
          if (found) {
            store->deleteNoteWithGuid_success_failure(
                found->guid(), [view](int32_t) { StaticMessage(view, "STRING_EVERNOTE_DELETE_SUCCEED", 2.5); }, failed);
          } else if (view) {
            // Nothing to send: the progress indicator goes.
            UIView_QVExtend::qvHideHUD(view);
          }
          return;
        }
        auto note = EDAMNote::new_();
        note->setNotebookGuid(notebookGuid);
        note->setTitle(nomalizedString_maxLenght(me->digestSubject(), kTitleMaxLength));
        note->setContent(me->enmlContent());
        note->setActive(true);
        note->setTagNames(NSArray::arrayWithObject(Localized("STRING_SORVEL_DIGEST_TAG")));
        if (found) {
          note->setGuid(found->guid());
          store->updateNote_success_failure(
              note, [view](const Ref<EDAMNote>&) { StaticMessage(view, "STRING_EVERNOTE_UPDATE_SUCCEED", 2.5); }, failed);
        } else {
          store->createNote_success_failure(
              note, [view](const Ref<EDAMNote>&) { StaticMessage(view, "STRING_EVERNOTE_EXPORT_SUCCEED", 2.5); }, failed);
        }
      },
      [view](const Ref<NSError>&) { StaticMessage(view, "STRING_EVERNOTE_EXPORT_FAILED", 1.5); });
}

void QVEvernoteHelper::handleEvernoteError(const Ref<NSError>& error) {
  // The retry keeps the export until the alert that holds it closes.
  auto me = self();
  handleEvernoteError_retryBlock(error, [me] { me->exprotByEverNoteWithViewController(me->viewController()); });
}

void QVEvernoteHelper::handleEvernoteError_retryBlock(const Ref<NSError>& error, std::function<void()> retry) {
  auto view = ViewOf(viewController());
  switch (error ? error->code() : 0) {
    case EDAMErrorCode_LIMIT_REACHED:
      StaticMessage(view, "STRING_EVERNOTE_LIMIT_REACHED", 1.5);
      break;
    case EDAMErrorCode_QUOTA_REACHED:
      StaticMessage(view, "STRING_EVERNOTE_QUOTA_REACHED", 1.5);
      break;
    case EDAMErrorCode_AUTH_EXPIRED:
      // Logged out first, so the retry goes through the sign-in.
      EvernoteSession::sharedSession()->logout();
      if (view) UIView_QVExtend::qvHideHUD(view);
      QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
          Localized("STRING_EVERNOTE_REVOKED_TITLE"), Localized("STRING_EVERNOTE_REVOKED_MSG"), Localized("STRING_OK"), nullptr, nullptr,
          [retry] {
            if (retry) retry();
          });
      break;
    default:
      StaticMessage(view, "STRING_EVERNOTE_EXPORT_FAILED", 1.5);
  }
}
