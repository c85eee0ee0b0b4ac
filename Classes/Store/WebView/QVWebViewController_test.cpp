#include "Classes/Store/WebView/Header/QVWebViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Data/Header/LibZipArchive.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Net/Header/LocalHTTPServer.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIPasteboard.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace fs = std::filesystem;

namespace {

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : std::string("(nil)"); }

class Closer : public UIViewController, public QVWebViewControllerDelegate {
  NS_CLASS(Closer, UIViewController)
 public:
  int calls = 0;
  void disimissQVWebViewController_animated_completion(const id&, bool animated,
                                                        std::function<void()> completion) override {
    ++calls;
    dismissViewControllerAnimated_completion(animated, std::move(completion));
  }
};

void WriteFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The shared corpus's EPUB folder, seen from the build folder; "" when absent.
std::string CorpusBook(const char* name) {
  for (const char* p : {"../shared/corpus/epub/", "../../shared/corpus/epub/", "../../../shared/corpus/epub/",
                        SORVEL_CORPUS "/epub/"})
    if (fs::exists(std::string(p) + name)) return fs::absolute(std::string(p) + name).string();
  return {};
}

class BrowserTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    dir = folder_.emplace("browser").path();
    server.route("GET", "/a", [](const LocalHTTPRequest&, LocalHTTPResponse& r) {
      r.contentType = "text/html; charset=utf-8";
      r.body = "<title>Page A</title><p id='p'>A</p><a id='tel' href='tel:5550100'>call</a>"
               "<a id='b' href='/b'>to b</a>";
    });
    server.route("GET", "/b", [](const LocalHTTPRequest&, LocalHTTPResponse& r) {
      r.contentType = "text/html; charset=utf-8";
      r.body = "<title>Page B</title><p id='p'>B</p>";
    });
    port = server.start();
    ASSERT_GT(port, 0);
  }
  void TearDown() override {
    if (root) root->dismissViewControllerAnimated_completion(false, nullptr);
    settle();
    if (window) window->setRootViewController(nullptr);
    server.stop();
    folder_.reset();
    UITestCase::TearDown();
  }
  std::string address(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port) + path; }
  void settle() {
    for (int i = 0; i < 40; ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
      if (!web || !web->webView() || !web->webView()->isLoading()) break;
    }
    TestKit::advance(0.5);
    TestKit::runUntilIdle();
  }
  Ref<QVWebViewController> present(const Ref<QVWebViewController>& browser, bool withDelegate = true) {
    web = browser;
    window = TestKit::makeKeyWindow();
    root = Closer::new_();
    window->setRootViewController(root);
    if (withDelegate) web->setDelegate(Weak<QVWebViewControllerDelegate>(root));
    root->presentViewController_animated_completion(web, true, nullptr);
    settle();
    return web;
  }
  std::string eval(const std::string& script) {
    return S(web->webView()->stringByEvaluatingJavaScriptFromString(NSString::fromUTF8(script)));
  }
  std::string shown() {
    auto r = web->webView()->request();
    return r && r->URL() ? S(r->URL()->absoluteString()) : "(none)";
  }
  void tapElement(const std::string& elementID) {
    const std::string r = eval("(function(){var e=document.getElementById('" + elementID +
                               "'); if(!e) return ''; var r=e.getBoundingClientRect();"
                               " return (r.left + r.width/2) + ',' + (r.top + r.height/2);})()");
    ASSERT_FALSE(r.empty()) << "no element " << elementID;
    const double x = std::stod(r.substr(0, r.find(','))), y = std::stod(r.substr(r.find(',') + 1));
    TestKit::tap(TestKit::pointIn(web->webView(), CGPointMake(x, y)));
    settle();
  }
  NSUInteger opened() {
    auto list = UIApplication::sharedApplication()->openedURLs();
    return list ? list->count() : 0;
  }
  std::string lastOpened() {
    auto list = UIApplication::sharedApplication()->openedURLs();
    auto u = list && list->count() ? as<NSURL>(list->lastObject()) : nullptr;
    return u ? S(u->absoluteString()) : "(none)";
  }

  LocalHTTPServer server;
  int port = 0;
  fs::path dir;
  std::optional<test_support::TestFolder> folder_;
  Ref<UIWindow> window;
  Ref<Closer> root;
  Ref<QVWebViewController> web;
};

// What each address becomes: a missing scheme is http, a web scheme in any
// case is kept, nothing loads without an address.
TEST_F(BrowserTest, AddressesLoadAsGiven) {
  struct Case {
    std::string given;
    std::string loaded;  // "(none)": nothing loads
  };
  const std::string hostPort = "127.0.0.1:" + std::to_string(port);
  const Case cases[] = {
      {hostPort + "/a", "http://" + hostPort + "/a"},
      {"http://" + hostPort + "/a", "http://" + hostPort + "/a"},
      {"HTTP://" + hostPort + "/b", "HTTP://" + hostPort + "/b"},
      {"HTTPS://127.0.0.1:1/x", "HTTPS://127.0.0.1:1/x"},
      {"", "(none)"},
      {"mailto:reader@example.org", "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    web = QVWebViewController::alloc()->initWithUrl(NSString::fromUTF8(c.given));
    web->view();  // loads
    EXPECT_EQ(web->dataType(), 0u);
    EXPECT_EQ(S(web->url()), c.given) << "the address is kept as given";
    EXPECT_EQ(shown(), c.loaded);
    web = nullptr;
    settle();
  }
  present(QVWebViewController::alloc()->initWithUrl(nullptr));
  EXPECT_EQ(shown(), "(none)");
  EXPECT_FALSE(web->isShowErrorPage());
}

// Which navigations load, which go to another application and which are
// refused outright, for a web page and for a local file.
TEST_F(BrowserTest, NavigationsByScheme) {
  WriteFile(dir / "book" / "OPS" / "ch1.html", "<p>one</p>");
  WriteFile(dir / "book" / "OPS" / "text" / "ch2.html", "<p>two</p>");
  WriteFile(dir / "secret.html", "<p>outside</p>");
  fs::create_directory_symlink(dir, dir / "book" / "OPS" / "up");
  const std::string folder = (dir / "book" / "OPS").string();
  struct Case {
    const char* url;
    bool webLoads, localLoads, toSystem;
  };
  const std::string inside = "file://" + folder + "/text/ch2.html", self = "file://" + folder + "/ch1.html",
                    outside = "file://" + (dir / "secret.html").string(),
                    dotted = "file://" + folder + "/../secret.html", linked = "file://" + folder + "/up/secret.html";
  const Case cases[] = {
      {"http://127.0.0.1:1/page", true, true, false},
      {"https://example.org/a", true, true, false},
      {"about:blank", true, true, false},
      {"tel:5550100", false, false, true},
      {"mailto:ahab@pequod.example", false, false, true},
      {"sms:5550100", false, false, true},
      {"https://itunes.apple.com/app/id1", false, false, true},
      {"HTTP://APPS.APPLE.COM/app/id1", false, false, true},
      {"javascript:alert(1)", false, false, false},
      {"JavaScript:void(0)", false, false, false},
      {"data:text/html,x", false, false, false},
      {self.c_str(), false, true, false},
      {inside.c_str(), false, true, false},
      {outside.c_str(), false, false, false},
      {dotted.c_str(), false, false, false},
      {linked.c_str(), false, false, false},
  };
  auto webBrowser = QVWebViewController::alloc()->initWithUrl(""_ns);
  auto local = QVWebViewController::alloc()->initWithLocalHtml(NSString::fromUTF8(folder + "/ch1.html"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto request = NSURLRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(c.url)));
    ASSERT_TRUE(request->URL());
    const NSUInteger before = opened();
    EXPECT_EQ(webBrowser->webView_shouldStartLoadWithRequest_navigationType(nullptr, request, 0), c.webLoads);
    EXPECT_EQ(opened() - before, c.toSystem ? 1u : 0u);
    if (c.toSystem) EXPECT_EQ(lastOpened(), c.url);
    EXPECT_EQ(local->webView_shouldStartLoadWithRequest_navigationType(nullptr, request, 0), c.localLoads);
    EXPECT_EQ(opened() - before, c.toSystem ? 2u : 0u);
  }
  EXPECT_FALSE(webBrowser->webView_shouldStartLoadWithRequest_navigationType(nullptr, nullptr, 0));
}

// History through the buttons; refresh and the menu use the address the
// browser was made with; a link to another app leaves the page as it was.
TEST_F(BrowserTest, BackForwardRefreshAndMenu) {
  present(QVWebViewController::alloc()->initWithUrl(NSString::fromUTF8(address("/a"))));
  EXPECT_EQ(eval("document.getElementById('p').textContent"), "A");
  EXPECT_FALSE(web->indicatorView()->isAnimating());
  for (auto& b : {web->backButton(), web->forwardButton()}) {
    EXPECT_FALSE(b->isEnabled());
    EXPECT_NEAR(b->alpha(), 0.3, 1e-6);
  }
  const NSUInteger before = opened();
  tapElement("tel");
  EXPECT_EQ(opened() - before, 1u);
  EXPECT_EQ(lastOpened(), "tel:5550100");
  EXPECT_EQ(shown(), address("/a"));
  EXPECT_EQ(eval("document.getElementById('p').textContent"), "A") << "the page stays";

  tapElement("b");
  EXPECT_EQ(eval("document.getElementById('p').textContent"), "B");
  EXPECT_TRUE(web->backButton()->isEnabled());
  EXPECT_DOUBLE_EQ(web->backButton()->alpha(), 1.0);
  EXPECT_FALSE(web->forwardButton()->isEnabled());
  TestKit::tap(web->backButton());
  settle();
  EXPECT_EQ(eval("document.getElementById('p').textContent"), "A");
  EXPECT_TRUE(web->forwardButton()->isEnabled());
  EXPECT_DOUBLE_EQ(web->forwardButton()->alpha(), 1.0);
  TestKit::tap(web->forwardButton());
  settle();
  EXPECT_EQ(eval("document.getElementById('p').textContent"), "B");
  TestKit::tap(web->refreshButton());
  settle();
  EXPECT_EQ(shown(), address("/a")) << "refresh loads the address set at creation";

  // The menu opens and closes on its button, and closes on a tap outside it.
  TestKit::tap(web->funcButton());
  TestKit::advance(0.5);
  ASSERT_TRUE(as<QVWebViewSetting>(web->popController()));
  EXPECT_TRUE(web->funcIsPopover());
  EXPECT_FALSE(web->maskPanel()->isHidden());
  EXPECT_TRUE(CGSizeEqualToSize(web->popController()->view()->bounds().size, QVWebViewSetting::kPanelSize));
  TestKit::tap(web->funcButton());
  TestKit::advance(0.5);
  EXPECT_FALSE(web->popController());
  EXPECT_FALSE(web->funcIsPopover());
  EXPECT_TRUE(web->maskPanel()->isHidden());
  TestKit::tap(web->funcButton());
  TestKit::advance(0.5);
  TestKit::tap(TestKit::pointIn(web->view(), CGPointMake(20, 300)));
  TestKit::advance(0.5);
  EXPECT_FALSE(web->popController());
  EXPECT_TRUE(web->maskPanel()->isHidden());

  tapElement("b");
  // Each entry closes the menu and uses the address the browser was made with.
  struct Entry {
    const char* name;
    bool canMail;
  };
  for (const Entry& e : {Entry{"copy", true}, Entry{"mail", true}, Entry{"mail", false}, Entry{"open", true}}) {
    SCOPED_TRACE(std::string(e.name) + (e.canMail ? "" : " without mail"));
    MailRecorder::reset();
    MailRecorder::setCanSendMail(e.canMail);
    TestKit::tap(web->funcButton());
    TestKit::advance(0.5);
    auto menu = as<QVWebViewSetting>(web->popController());
    ASSERT_TRUE(menu);
    const NSUInteger opens = opened();
    const std::string entry = e.name;
    if (entry == "copy") TestKit::tap(menu->linkCopyButton());
    if (entry == "mail") TestKit::tap(menu->mailLinkButton());
    // The last button reaches past its clear area: tapped in its upper part.
    if (entry == "open") TestKit::tap(TestKit::pointIn(menu->safariButton(), CGPointMake(90, 10)));
    TestKit::advance(0.5);
    EXPECT_FALSE(web->popController());
    EXPECT_FALSE(web->funcIsPopover());
    if (entry == "copy") EXPECT_EQ(S(UIPasteboard::generalPasteboard()->string()), address("/a"));
    if (entry == "open") {
      EXPECT_EQ(opened() - opens, 1u);
      EXPECT_EQ(lastOpened(), address("/a"));
    }
    if (entry == "mail" && !e.canMail) {
      EXPECT_TRUE(MailRecorder::composers().empty());
      EXPECT_FALSE(web->mailComposer());
    }
    if (entry == "mail" && e.canMail) {
      auto mail = MailRecorder::last();
      ASSERT_TRUE(mail);
      EXPECT_EQ(web->mailComposer(), mail);
      EXPECT_EQ(S(mail->subject()), "Page B") << "the title of the page shown";
      EXPECT_EQ(S(mail->messageBody()), address("/a"));
      EXPECT_FALSE(mail->isHTML());
      ASSERT_TRUE(MailRecorder::finishLast(MFMailComposeResultSent));
      EXPECT_FALSE(mail->mailComposeDelegate().lock());
      EXPECT_FALSE(web->mailComposer());
    }
  }
  MailRecorder::setCanSendMail(true);

  // Close: through the delegate; without one the browser dismisses itself.
  TestKit::tap(web->closeButton());
  TestKit::advance(0.5);
  EXPECT_EQ(root->calls, 1);
  EXPECT_FALSE(root->presentedViewController());
  present(QVWebViewController::alloc()->initWithUrl(NSString::fromUTF8(address("/b"))), false);
  TestKit::tap(web->closeButton());
  TestKit::advance(0.5);
  EXPECT_EQ(root->calls, 0);
  EXPECT_FALSE(root->presentedViewController());
}

// A refused port shows the problem view; refresh of a web address hides
// it while it loads again; a cancelled load shows nothing; a local file's
// failure stays shown across refresh.
TEST_F(BrowserTest, ErrorPage) {
  int closed = 0;
  {
    LocalHTTPServer gone;
    closed = gone.start();
    gone.stop();
  }
  ASSERT_GT(closed, 0);
  present(QVWebViewController::alloc()->initWithUrl(
      NSString::fromUTF8("http://127.0.0.1:" + std::to_string(closed) + "/whale")));
  ASSERT_TRUE(web->isShowErrorPage());
  auto problem = web->networkProblemView();
  ASSERT_TRUE(problem);
  EXPECT_FALSE(problem->isHidden());
  EXPECT_EQ(problem->superview(), web->webView()->scrollView());
  const CGRect b = web->webView()->bounds();
  EXPECT_TRUE(CGRectEqualToRect(problem->frame(), CGRectMake(std::round((b.size.width - 300) / 2),
                                                             std::round((b.size.height - 300) / 2), 300, 300)));
  EXPECT_FALSE(web->indicatorView()->isAnimating());
  web->loadPage();
  EXPECT_FALSE(web->isShowErrorPage()) << "hidden while the address loads again";
  EXPECT_TRUE(problem->isHidden());
  settle();
  EXPECT_TRUE(web->isShowErrorPage());
  EXPECT_EQ(web->networkProblemView(), problem) << "made once";

  // A cancelled load (a refused redirect, a stop) is no error.
  web->setIsShowErrorPage(false);
  web->webView_didFailLoadWithError(web->webView(), NSError::errorWithDomain_code_userInfo(
                                                        "NSURLErrorDomain"_ns, NSURLErrorCancelled, nullptr));
  EXPECT_FALSE(web->isShowErrorPage());
  EXPECT_TRUE(problem->isHidden());

  root->dismissViewControllerAnimated_completion(false, nullptr);
  settle();
  present(QVWebViewController::alloc()->initWithLocalHtml(NSString::fromUTF8((dir / "missing.html").string())));
  EXPECT_EQ(web->dataType(), 1u);
  EXPECT_TRUE(web->isShowErrorPage());
  TestKit::tap(web->refreshButton());
  EXPECT_TRUE(web->isShowErrorPage()) << "a file's refresh leaves the view shown";
  settle();
  EXPECT_TRUE(web->isShowErrorPage());
}

// A file with "#" and spaces in its folder's name loads with its pictures;
// a link inside its folder loads, one leaving it is refused with the page
// kept.
TEST_F(BrowserTest, LocalFileStaysInItsFolder) {
  const fs::path folder = dir / "a #1 b?";
  WriteFile(folder / "page.html",
            "<title>Local</title><p id='p'>here</p><a id='in' href='next%20one.html'>next</a>"
            "<a id='out' href='../outside.html'>out</a><a id='js' href='data:text/html,x'>data</a>");
  WriteFile(folder / "next one.html", "<p id='p'>next</p>");
  WriteFile(dir / "outside.html", "<p id='p'>outside</p>");
  present(QVWebViewController::alloc()->initWithLocalHtml(NSString::fromUTF8((folder / "page.html").string())));
  EXPECT_FALSE(web->isShowErrorPage());
  EXPECT_EQ(eval("document.getElementById('p').textContent"), "here");
  tapElement("out");
  EXPECT_EQ(eval("document.getElementById('p').textContent"), "here");
  EXPECT_FALSE(web->isShowErrorPage());
  tapElement("js");
  EXPECT_EQ(eval("document.getElementById('p').textContent"), "here");
  eval("location.href = 'file://" + (dir / "outside.html").string() + "'");
  settle();
  EXPECT_EQ(eval("document.getElementById('p').textContent"), "here");
  tapElement("in");
  EXPECT_EQ(eval("document.getElementById('p').textContent"), "next");
  EXPECT_TRUE(web->backButton()->isEnabled());
}

// A chapter of a real book unpacked to a folder: its pictures show and it
// can go to the book's other pages but not out of the folder.
TEST_F(BrowserTest, BookChapterFromTheCorpus) {
  const std::string book = CorpusBook("moby-dick.epub");
  if (book.empty()) GTEST_SKIP() << "corpus absent";
  auto zip = LibZipArchive::new_();
  ASSERT_TRUE(zip->UnzipOpenFile(NSString::fromUTF8(book)));
  ASSERT_TRUE(zip->UnzipFileTo_overWrite(NSString::fromUTF8((dir / "moby").string()), true));
  zip->UnzipCloseFile();
  const fs::path ops = dir / "moby" / "OPS";
  ASSERT_TRUE(fs::exists(ops / "titlepage.xhtml"));

  // The same page with its picture gone is short: the picture gives the height.
  fs::copy_file(ops / "titlepage.xhtml", ops / "bare.xhtml");
  std::string bare;
  {
    std::ifstream in(ops / "bare.xhtml");
    bare.assign(std::istreambuf_iterator<char>(in), {});
  }
  bare.replace(bare.find("images/"), 7, "missing/");
  WriteFile(ops / "bare.xhtml", bare);
  present(QVWebViewController::alloc()->initWithLocalHtml(NSString::fromUTF8((ops / "bare.xhtml").string())));
  const CGFloat without = web->webView()->contentSize().height;
  root->dismissViewControllerAnimated_completion(false, nullptr);
  settle();

  present(QVWebViewController::alloc()->initWithLocalHtml(NSString::fromUTF8((ops / "titlepage.xhtml").string())));
  EXPECT_FALSE(web->isShowErrorPage());
  EXPECT_GT(web->webView()->contentSize().height, without + 100) << "the title page's picture shows";

  WriteFile(dir / "moby" / "outside.xhtml", "<p id='p'>outside</p>");
  eval("location.href = '../outside.xhtml'");
  settle();
  EXPECT_NE(shown().find("titlepage.xhtml"), std::string::npos) << "leaving the folder is refused";
  eval("location.href = 'chapter_001.xhtml'");
  settle();
  EXPECT_NE(shown().find("chapter_001.xhtml"), std::string::npos);
  EXPECT_NE(eval("document.body.textContent").find("Ishmael"), std::string::npos);
}

// The two layouts and the orientation answers.
TEST_F(BrowserTest, PhoneAndPadLayouts) {
  struct Case {
    const char* profile;
    bool pad;
  };
  for (const Case& c : {Case{"iphone6plus", false}, Case{"iphone6", false}, Case{"ipad", true}}) {
    SCOPED_TRACE(c.profile);
    TestKit::useProfile(c.profile);
    present(QVWebViewController::alloc()->initWithUrl(""_ns));
    const CGRect v = web->view()->bounds();
    const CGFloat W = v.size.width, H = v.size.height;
    EXPECT_TRUE(web->view()->clipsToBounds());
    EXPECT_TRUE(CGRectEqualToRect(web->topPanelView()->frame(), CGRectMake(0, 0, W, 64)));
    EXPECT_TRUE(CGRectEqualToRect(web->webView()->frame(), CGRectMake(0, 64, W, c.pad ? H - 64 : H - 108)));
    EXPECT_TRUE(CGRectEqualToRect(web->closeButton()->frame(), CGRectMake(10, 26, 20, 32)));
    EXPECT_TRUE(CGRectEqualToRect(web->indicatorView()->frame(), CGRectMake(c.pad ? W - 300 : W - 30, 32, 20, 20)));
    EXPECT_TRUE(web->indicatorView()->isHidden());
    EXPECT_EQ(web->bottomPanelView() != nullptr, !c.pad);
    const CGFloat xs[2][4] = {{10, 70, 140, W - 70}, {W - 270, W - 210, W - 140, W - 70}};
    const Ref<UIButton> buttons[] = {web->backButton(), web->forwardButton(), web->refreshButton(), web->funcButton()};
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(CGRectEqualToRect(buttons[i]->frame(), CGRectMake(xs[c.pad][i], c.pad ? 26 : 6, 60, 32))) << i;
      EXPECT_EQ(buttons[i]->superview(), c.pad ? web->topPanelView() : Ref<UIView>(web->bottomPanelView())) << i;
    }
    if (!c.pad)
      EXPECT_TRUE(CGRectEqualToRect(web->bottomPanelView()->frame(), CGRectMake(0, H - 44, W, 44)));
    EXPECT_EQ(web->preferredStatusBarStyle(), UIStatusBarStyleLightContent);
    for (auto o : {UIInterfaceOrientationPortrait, UIInterfaceOrientationPortraitUpsideDown,
                   UIInterfaceOrientationLandscapeLeft, UIInterfaceOrientationLandscapeRight})
      EXPECT_EQ(web->shouldAutorotateToInterfaceOrientation(o), c.pad || o == UIInterfaceOrientationPortrait) << o;
    root->dismissViewControllerAnimated_completion(false, nullptr);
    settle();
  }
}

TEST_F(BrowserTest, Snapshots) {
  const fs::path page = dir / "etymology.html";
  WriteFile(page,
            "<title>Etymology</title><body style='font-size:18px;margin:16px;background:#fff'>"
            "<h2>Etymology</h2><p>(Supplied by a late consumptive usher to a grammar school.)</p>"
            "<p>The pale Usher&mdash;threadbare in coat, heart, body, and brain; I see him now.</p>"
            "<p><a href='http://127.0.0.1:1/'>A link out</a></p></body>");
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    present(QVWebViewController::alloc()->initWithLocalHtml(NSString::fromUTF8(page.string())));
    EXPECT_SNAPSHOT(window, "store_browser_page");
    TestKit::tap(web->funcButton());
    TestKit::advance(0.5);
    EXPECT_SNAPSHOT(window, "store_browser_menu");
    TestKit::tap(web->funcButton());
    TestKit::advance(0.5);
    web->webView_didFailLoadWithError(web->webView(), nullptr);
    settle();
    EXPECT_SNAPSHOT(window, "store_browser_error");
    root->dismissViewControllerAnimated_completion(false, nullptr);
    settle();
  }
}

}  // namespace
