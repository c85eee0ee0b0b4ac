// A page's command arguments are outside input: any bytes go into every
// action of the store page screen that reads one. Nothing crashes, the
// toolbar stays consistent, and every answer block runs at most once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "Classes/Store/Header/ContentInputView.h"
#include "Classes/Store/Header/WebPageViewController.h"
#include "Platform/Foundation/Header/Sandbox.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const std::string root =
      (std::filesystem::temp_directory_path() / ("store-page-fuzz-" + std::to_string(::getpid()))).string();
  Sandbox::setRoot(root);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto text = NSString::alloc()->initWithBytes_length_encoding(data, size, NSUTF8StringEncoding);
  if (!text) return 0;
  // A screen with its views and no navigator or library: what a page asks
  // is read and checked, and nothing leaves the screen.
  auto page = WebPageViewController::alloc()->init();
  page->view();
  auto api = page->jsApi();
  int answers = 0;
  auto once = [&answers](const Ref<NSDictionary>&) { ++answers; };

  page->javaScriptApi_button(api, text);
  auto add = as<NSNumber>(page->rightButtonParams()->objectForKey("add"_ns));
  check(page->rightButton()->isHidden() == !(add && add->boolValue()));
  page->javaScriptApi_dropdownButton(api, text);
  for (const id& item : *page->dropdownItems()) check(isKind<NSString>(item));
  check(page->dropDownButton()->isHidden() || page->dropdownItems()->count() > 0);
  page->javaScriptApi_setTitle(api, text);
  page->javaScriptApi_open(api, text);
  page->javaScriptApi_openMultiPages(api, text);
  page->javaScriptApi_readBook(api, text);
  check(!page->javaScriptApi_addBookToShelf(api, text));
  page->javaScriptApi_share(api, text);
  page->javaScriptApi_requestFinish(api, text);
  page->javaScriptApi_beginEditFeed(api, text);
  page->javaScriptApi_endEditFeed(api, text);
  page->javaScriptApi_retryEditFeed(api, text);
  page->javaScriptApi_publishComment_withCompletion(api, text, once);
  check(answers == 1 && !page->presentedViewController());  // off screen: no composer, answered at once
  page->matchUserInfoUrl(text);
  page->matchFictionDetailUrl(text);
  page->resolvedURL(text);

  // The quick reply bar both ways: the one-off answer comes once, on the
  // next input at the latest.
  page->javaScriptApi_openInputView_withCompletion(api, text, once);
  check(page->quickReplyView() && page->hasQuickReplyCallback());
  page->javaScriptApi_requestInputVisible(api, text);
  check(answers == 2 && !page->hasQuickReplyCallback());
  if (auto bar = page->quickReplyView()) {
    check(bar->inputBgView()->frame().size.height >= ContentInputView::kStripHeight);
    check(bar->inputBgView()->frame().size.height <= ContentInputView::kStripHeight + 2 * ContentInputView::kLineHeight);
  }
  page->onQuickReplySend(nullptr);
  page->hideQuickReply();
  check(answers == 2);
  return 0;
}
