// The web view in-process: the footnote page from load to did-finish, and a
// 100 KB article parsed and laid out at a phone's width beside litehtml
// doing the same (parse and render at 375 px, text measured with FreeType
// on the same face), and to its first frame drawn; 1,000 frame sources set
// by one script, each asked of the delegate and answered by a script it
// evaluates inside the ask, beside bare Duktape making the same 1,000
// native calls that each evaluate the same answer. Peak memory is each
// benchmark's own high-water mark (reset before it runs). Each page is let
// go outside the timing, for both engines.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <litehtml.h>

#include <duktape.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/Web/Header/UIWebView.h"

namespace {

constexpr const char* kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double PeakMiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

const std::string& FootnotePage() {
  static const std::string page =
      "<!DOCTYPE html><html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">"
      "<style>body { margin:0px; padding:0px;font-size:16px;word-break:break-all; text-align:justify;}"
      "a { color:#00f; text-decoration: underline; }#container { float:left }</style></head><body>"
      "<div id='container'>A note with <a href=\"http://example.com/x\">http://example.com/x</a> in it, long "
      "enough to take more than one line.</div><script type=\"text/javascript\">"
      "var container = document.getElementById('container');var pressTimer;"
      "container.addEventListener('touchend', function() { clearTimeout(pressTimer); return false; });"
      "container.addEventListener('touchstart', function(event) { if (event.targetTouches.length > 1) return;"
      " var touch = event.targetTouches[0]; var x = touch.pageX; var y = touch.pageY;"
      " pressTimer = window.setTimeout(function() { location='__longpress_' + x + '_' + y + '__'},1000); return false; });"
      "function getContainerWith() { return container.clientWidth; }</script></body></html>";
  return page;
}

const std::string& Article() {
  static const std::string html = [] {
    std::string s = "<!DOCTYPE html><html><head><style>body { margin: 8px; font-size: 16px; line-height: 1.4 }"
                    "h2 { font-size: 22px } p { margin: 0 0 10px 0; text-align: justify }</style></head><body>";
    const std::string words =
        "The harbour lay still under a pale sky, and the boats rocked gently against the pier while the "
        "men mended their nets and talked of the weather that was coming from the west. ";
    int n = 0;
    while (s.size() < 100 * 1024) {
      if (n % 8 == 0) s += "<h2>Part " + std::to_string(n / 8 + 1) + "</h2>";
      s += "<p>" + words + "<em>" + words.substr(0, 60) + "</em> " + words + "<b>" + words.substr(20, 50) +
           "</b> " + words + "</p>";
      ++n;
    }
    return s + "</body></html>";
  }();
  return html;
}

// Loads until the delegate hears did-finish.
class Done : public NSObject, public UIWebViewDelegate {
  NS_CLASS(Done, NSObject)
 public:
  Done() { implements(&UIWebViewDelegate::webViewDidFinishLoad); }
  bool finished = false;
  void webViewDidFinishLoad(const Ref<UIWebView>&) override { finished = true; }
};

void LoadPage(benchmark::State& state, const std::string& html, double width, bool draw = false) {
  RunLoop::main().useWallClock(false);
  ResetPeak();
  double height = 0;
  for (auto _ : state) {
    auto view = UIWebView::alloc()->initWithFrame(CGRectMake(0, 0, width, 667));
    auto done = Done::new_();
    view->setDelegate(done);
    view->loadHTMLString_baseURL(NSString::stringWithUTF8String(html.c_str()), nullptr);
    RunLoop::main().runUntilIdle();
    if (!done->finished) {
      state.SkipWithError("the page did not finish");
      return;
    }
    height = view->contentSize().height;
    if (draw) {
      // The frame the screen would show: the page drawn, then composed.
      view->layoutIfNeeded();
      view->contentView()->layer()->displayIfNeeded();
      if (!view->contentView()->layer()->contents() || !renderView(view, 2)) {
        state.SkipWithError("the first frame was not drawn");
        return;
      }
    }
    // Letting the page go is not part of loading it.
    state.PauseTiming();
    view.reset();
    done.reset();
    state.ResumeTiming();
  }
  state.counters["height_px"] = height;
  state.counters["peak_MiB"] = PeakMiB();
}

void BM_FootnotePageLoadToFinish(benchmark::State& state) { LoadPage(state, FootnotePage(), 260); }
BENCHMARK(BM_FootnotePageLoadToFinish)->Unit(benchmark::kMillisecond);

void BM_Article100K_WebView(benchmark::State& state) { LoadPage(state, Article(), 375); }
BENCHMARK(BM_Article100K_WebView)->Unit(benchmark::kMillisecond);

void BM_Article100K_WebViewToFirstFrame(benchmark::State& state) { LoadPage(state, Article(), 375, true); }
BENCHMARK(BM_Article100K_WebViewToFirstFrame)->Unit(benchmark::kMillisecond);

// Answers every frame source from inside the ask, as the store's bridge
// does: the answer is a script evaluated in the page.
class Answerer : public NSObject, public UIWebViewDelegate {
  NS_CLASS(Answerer, NSObject)
 public:
  Answerer() { implements(&UIWebViewDelegate::webView_shouldStartLoadWithRequest_navigationType); }
  int asked = 0;
  bool webView_shouldStartLoadWithRequest_navigationType(const Ref<UIWebView>& v, const Ref<NSURLRequest>&,
                                                         UIWebViewNavigationType) override {
    char js[64];
    std::snprintf(js, sizeof js, "window.answer = 'r' + %d", asked++);
    v->stringByEvaluatingJavaScriptFromString(NSString::stringWithUTF8String(js));
    return false;
  }
};

constexpr const char* kAskLoop =
    "var seen = 0; for (var i = 0; i < 1000; i++) { f.src = 'bridge://call/' + i; if (window.answer === 'r' + i) seen++; } seen";

void BM_FrameAsks1000_WebView(benchmark::State& state) {
  RunLoop::main().useWallClock(false);
  auto view = UIWebView::alloc()->initWithFrame(CGRectMake(0, 0, 375, 667));
  auto answers = Answerer::new_();
  view->loadHTMLString_baseURL("<body><p>store</p></body>"_ns, nullptr);
  RunLoop::main().runUntilIdle();
  view->setDelegate(answers);
  view->stringByEvaluatingJavaScriptFromString("var f = document.createElement('iframe'); document.body.appendChild(f);"_ns);
  const auto loop = NSString::stringWithUTF8String(kAskLoop);
  ResetPeak();
  std::string seen;
  for (auto _ : state) {
    answers->asked = 0;
    seen = view->stringByEvaluatingJavaScriptFromString(loop)->UTF8String();
  }
  if (seen != "1000") state.SkipWithError(("answers out of order: " + seen).c_str());
  state.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK(BM_FrameAsks1000_WebView)->Unit(benchmark::kMillisecond);

// The same count of native calls on bare Duktape, each evaluating the same
// answer inside the call.
int gAsked = 0;
duk_ret_t AskNative(duk_context* ctx) {
  char js[64];
  std::snprintf(js, sizeof js, "answer = 'r' + %d", gAsked++);
  duk_peval_string_noresult(ctx, js);
  return 0;
}

void BM_DuktapeNativeCalls1000(benchmark::State& state) {
  duk_context* ctx = duk_create_heap_default();
  duk_push_c_function(ctx, AskNative, 1);
  duk_put_global_string(ctx, "ask");
  const std::string loop =
      "var seen = 0; for (var i = 0; i < 1000; i++) { ask('bridge://call/' + i); if (answer === 'r' + i) seen++; } seen";
  ResetPeak();
  int seen = 0;
  for (auto _ : state) {
    gAsked = 0;
    duk_peval_string(ctx, loop.c_str());
    seen = duk_get_int(ctx, -1);
    duk_pop(ctx);
  }
  duk_destroy_heap(ctx);
  if (seen != 1000) state.SkipWithError("answers out of order");
  state.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK(BM_DuktapeNativeCalls1000)->Unit(benchmark::kMillisecond);

// litehtml's side: a container that measures text with FreeType on the
// same serif and draws nothing.
class Container : public litehtml::document_container {
 public:
  Container() {
    FT_Init_FreeType(&lib_);
    if (FT_New_Face(lib_, kSerif, 0, &face_) != 0) face_ = nullptr;
  }
  ~Container() {
    if (face_) FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
  }
  bool ok() const { return face_ != nullptr; }

  litehtml::uint_ptr create_font(const litehtml::tchar_t*, int size, int, litehtml::font_style, unsigned int,
                                 litehtml::font_metrics* fm) override {
    if (fm) {
      const double k = static_cast<double>(size) / face_->units_per_EM;
      fm->ascent = static_cast<int>(face_->ascender * k + 0.5);
      fm->descent = static_cast<int>(-face_->descender * k + 0.5);
      fm->height = static_cast<int>(face_->height * k + 0.5);
      fm->x_height = size / 2;
      fm->draw_spaces = true;
    }
    return static_cast<litehtml::uint_ptr>(size);
  }
  void delete_font(litehtml::uint_ptr) override {}
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override {
    const int size = static_cast<int>(font);
    long units = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
      uint32_t c = *p++;
      if (c >= 0xC0) {
        const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
        c &= 0x3F >> more;
        for (int i = 0; i < more && (*p & 0xC0) == 0x80; ++i) c = (c << 6) | (*p++ & 0x3F);
      }
      auto it = advances_.find(c);
      if (it == advances_.end()) {
        FT_Fixed adv = 0;
        FT_Get_Advance(face_, FT_Get_Char_Index(face_, c), FT_LOAD_NO_SCALE, &adv);
        it = advances_.emplace(c, static_cast<long>(adv)).first;
      }
      units += it->second;
    }
    return static_cast<int>(static_cast<double>(units) * size / face_->units_per_EM + 0.5);
  }
  void draw_text(litehtml::uint_ptr, const litehtml::tchar_t*, litehtml::uint_ptr, litehtml::web_color,
                 const litehtml::position&) override {}
  int pt_to_px(int pt) const override { return pt * 96 / 72; }
  int get_default_font_size() const override { return 16; }
  const litehtml::tchar_t* get_default_font_name() const override { return "serif"; }
  void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker&) override {}
  void load_image(const litehtml::tchar_t*, const litehtml::tchar_t*, bool) override {}
  void get_image_size(const litehtml::tchar_t*, const litehtml::tchar_t*, litehtml::size& sz) override {
    sz.width = sz.height = 0;
  }
  void draw_background(litehtml::uint_ptr, const litehtml::background_paint&) override {}
  void draw_borders(litehtml::uint_ptr, const litehtml::borders&, const litehtml::position&, bool) override {}
  void set_caption(const litehtml::tchar_t*) override {}
  void set_base_url(const litehtml::tchar_t*) override {}
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
  void set_cursor(const litehtml::tchar_t*) override {}
  void transform_text(litehtml::tstring&, litehtml::text_transform) override {}
  void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
  void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool, bool) override {}
  void del_clip() override {}
  void get_client_rect(litehtml::position& client) const override {
    client.x = client.y = 0;
    client.width = 375;
    client.height = 667;
  }
  std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                    const std::shared_ptr<litehtml::document>&) override {
    return nullptr;
  }
  void get_media_features(litehtml::media_features& media) const override {
    media.type = litehtml::media_type_screen;
    media.width = media.device_width = 375;
    media.height = media.device_height = 667;
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
  }
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
    language = "en";
    culture = "";
  }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
  std::map<uint32_t, long> advances_;
};

void BM_Article100K_Litehtml(benchmark::State& state) {
  Container container;
  if (!container.ok()) {
    state.SkipWithError("no serif face");
    return;
  }
  // The package ships no default sheet: the few rules the article needs.
  litehtml::context context;
  context.load_master_stylesheet(
      "html, body, div, p, h2 { display: block } head, style, script, title { display: none }"
      "body { margin: 8px } p { margin: 1em 0 } h2 { font-size: 1.5em; font-weight: bold; margin: 0.83em 0 }"
      "b { font-weight: bold } em { font-style: italic }");
  ResetPeak();
  int height = 0;
  for (auto _ : state) {
    auto doc = litehtml::document::createFromString(Article().c_str(), &container, &context);
    doc->render(375);
    height = doc->height();
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["height_px"] = height;
  state.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK(BM_Article100K_Litehtml)->Unit(benchmark::kMillisecond);

}  // namespace
