// The drawing kit: a shelf screen's captions laid out and drawn, the two
// blurs over a full phone screen, and the PNG writer beside ImageMagick's
// convert writing the same pixels with the same deflate level and filter.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Graphics/Header/Blur.h"
#include "Platform/Graphics/Header/CoreText.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "bench/BenchProcess.h"

namespace {

constexpr int kScreenW = 1242, kScreenH = 2208;  // the largest phone, in pixels
constexpr int kCaptions = 24;

void PeakMemory(benchmark::State& state) {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["peak_rss_MiB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
}

Ref<NSAttributedString> Title(const std::string& text) {
  auto ps = NSMutableParagraphStyle::alloc()->init();
  ps->setLineSpacing(1.2);
  auto attrs = NSMutableDictionary::dictionary();
  attrs->setObject_forKey(UIFont::fontWithName_size("FZLTHK--GBK1-0"_ns, 12), NSFontAttributeName);
  attrs->setObject_forKey(ps, NSParagraphStyleAttributeName);
  attrs->setObject_forKey(UIColor::colorWithRed_green_blue_alpha(0.2, 0.2, 0.2, 1), NSForegroundColorAttributeName);
  return NSAttributedString::alloc()->initWithString_attributes(nsstr(text), attrs);
}

// One caption as the shelf cell's title view draws it: the frame's lines up
// to two, the last cut with an ellipsis when the title goes on.
void DrawCaption(const Ref<NSAttributedString>& text, const CGContextRef& c, CGRect rect) {
  auto setter = CTFramesetterCreateWithAttributedString(text);
  CTFramesetterSuggestFrameSizeWithConstraints(setter, CFRangeMake(0, 0), nullptr, rect.size, nullptr);
  auto frame = CTFramesetterCreateFrame(setter, CFRangeMake(0, 0),
                                        CGPathCreateWithRect(CGRect{CGPointZero, rect.size}, nullptr), nullptr);
  Ref<NSArray> lines = CTFrameGetLines(frame);
  const size_t shown = std::min<size_t>(2, lines->count());
  CGPoint origins[2];
  CTFrameGetLineOrigins(frame, CFRangeMake(0, shown), origins);
  for (size_t i = 0; i < shown; ++i) {
    auto line = as<CTLine>(lines->objectAtIndex(i));
    const CFRange r = CTLineGetStringRange(line);
    CGContextSetTextPosition(c, origins[i].x, origins[i].y);
    if (i + 1 < shown || r.location + r.length >= static_cast<CFIndex>(text->length())) {
      CTLineDraw(line, c);
      continue;
    }
    auto attrs = text->attributesAtIndex_effectiveRange(r.location + r.length - 1, nullptr);
    auto token = NSAttributedString::alloc()->initWithString_attributes(u"…"_ns, attrs);
    auto part = as<NSMutableAttributedString>(
        text->attributedSubstringFromRange(NSMakeRange(r.location, r.length))->mutableCopy());
    const char16_t end = part->utf16().back();
    if (end == u' ' || end == u'\n') part->deleteCharactersInRange(NSMakeRange(part->length() - 1, 1));
    part->appendAttributedString(token);
    auto cut = CTLineCreateTruncatedLine(CTLineCreateWithAttributedString(part), rect.size.width,
                                         kCTLineTruncationEnd, CTLineCreateWithAttributedString(token));
    CTLineDraw(cut ? cut : CTLineCreateWithAttributedString(token), c);
  }
}

void BM_ShelfCaptions(benchmark::State& state) {
  const char* titles[] = {"我是猫", "草枕", "Moby-Dick; or, The Whale", "三体", "人间失格",
                          "The Adventures of Sherlock Holmes", "红楼梦（全四册）", "百年孤独", "活着",
                          "围城", "Pride and Prejudice", "平凡的世界：全三部", "小王子", "Les Misérables",
                          "解忧杂货店", "白夜行", "A Tale of Two Cities and Other Stories", "追风筝的人",
                          "挪威的森林", "The Old Man and the Sea", "月亮与六便士", "呼啸山庄", "傲慢与偏见",
                          "哈利·波特与魔法石"};
  std::vector<Ref<NSAttributedString>> texts;
  for (const char* t : titles) texts.push_back(Title(t));
  // One layer of 84 x 30 points at scale 3 a cell, as on the largest phone.
  std::vector<CGContextRef> cells;
  for (int i = 0; i < kCaptions; ++i) {
    CGContextRef c = CGBitmapContextCreate(nullptr, 252, 90, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                           kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst);
    CGContextScaleCTM(c, 3, 3);
    cells.push_back(c);
  }
  for (auto _ : state) {
    for (int i = 0; i < kCaptions; ++i) {
      CGContextClearRect(cells[i], CGRectMake(0, 0, 84, 30));
      DrawCaption(texts[i], cells[i], CGRectMake(0, 0, 84, 30));
    }
  }
  state.SetItemsProcessed(state.iterations() * kCaptions);
  PeakMemory(state);
}


// A shelf screen as the app shows it, drawn with the kit: a plain
// background, covers with gradients and a frame, and their captions.
std::vector<uint8_t> Screen() {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(414, 736), true, 3);
  CGContextRef c = UIGraphicsGetCurrentContext();
  UIColor::colorWithRed_green_blue_alpha(0.96, 0.95, 0.93, 1)->setFill();
  UIRectFill(CGRectMake(0, 0, 414, 736));
  const CGFloat comps[8] = {0.75, 0.35, 0.2, 1, 0.2, 0.3, 0.55, 1};
  auto gradient = CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), comps, nullptr, 2);
  for (int i = 0; i < 12; ++i) {
    const double x = 24 + (i % 3) * 130, y = 80 + (i / 3) * 160;
    CGContextSaveGState(c);
    CGContextSetShadowWithColor(c, CGSizeMake(0, 2), 4, UIColor::colorWithWhite_alpha(0, 0.4)->CGColor());
    UIColor::whiteColor()->setFill();
    UIRectFill(CGRectMake(x, y, 90, 120));
    CGContextRestoreGState(c);
    CGContextSaveGState(c);
    CGContextClipToRect(c, CGRectMake(x + 2, y + 2, 86, 116));
    CGContextDrawLinearGradient(c, gradient, CGPointMake(x, y), CGPointMake(x + 40, y + 120), 0);
    CGContextRestoreGState(c);
    NSString_NSStringDrawing::drawInRect_withAttributes(
        "书名 Title"_ns, CGRectMake(x, y + 126, 90, 30),
        NSDictionary::dictionaryWithObject_forKey(UIFont::fontWithName_size("FZLTHK--GBK1-0"_ns, 12),
                                                  NSFontAttributeName));
  }
  Ref<UIImage> img = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  auto provider = CGImageGetDataProvider(img->CGImage());
  const size_t rb = CGImageGetBytesPerRow(img->CGImage());
  std::vector<uint8_t> px(static_cast<size_t>(kScreenW) * kScreenH * 4);
  for (int y = 0; y < kScreenH; ++y) {
    std::memcpy(&px[static_cast<size_t>(y) * kScreenW * 4], provider->bytes() + rb * y, kScreenW * 4);
    for (int x = 0; x < kScreenW; ++x) px[(static_cast<size_t>(y) * kScreenW + x) * 4 + 3] = 255;
  }
  return px;
}

std::string g_screenRaw;
std::filesystem::path g_benchDir;

std::vector<uint8_t> ReadScreen() {
  std::vector<uint8_t> px(static_cast<size_t>(kScreenW) * kScreenH * 4);
  std::ifstream(g_screenRaw, std::ios::binary).read(reinterpret_cast<char*>(px.data()), static_cast<long>(px.size()));
  return px;
}

void BM_GaussianBlur(benchmark::State& state) {
  std::vector<uint8_t> src = ReadScreen(), dst(src.size());
  const graphics::ConstPixelRect s(src.data(), kScreenW, kScreenH, kScreenW * 4);
  for (auto _ : state) {
    graphics::GaussianBlur(s, {dst.data(), kScreenW, kScreenH, kScreenW * 4}, 10);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * kScreenW * kScreenH);
  PeakMemory(state);
}


void BM_BoxBlur(benchmark::State& state) {
  std::vector<uint8_t> src = ReadScreen(), dst(src.size());
  const graphics::ConstPixelRect s(src.data(), kScreenW, kScreenH, kScreenW * 4);
  // A blur of 0.3: a box of 15, three passes.
  for (auto _ : state) {
    graphics::BoxBlur(s, {dst.data(), kScreenW, kScreenH, kScreenW * 4}, 15, 3);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * kScreenW * kScreenH);
  PeakMemory(state);
}


// The PNG writers: the screen drawn as the app would show it, written raw
// once, then each process reads it and writes an RGB PNG with deflate level
// 2 and the Sub filter (ImageMagick's quality 21 says the same).
void RegisterPngBenches() {
  const auto dir = std::filesystem::temp_directory_path() / ("graphics-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string raw = (dir / "screen.raw").string();
  g_screenRaw = raw;
  g_benchDir = dir;
  // Drawn in a child that then exits, so this process stays small: a
  // spawned program's peak memory counts the process it was spawned from.
  const pid_t pid = fork();
  if (pid == 0) {
    const std::vector<uint8_t> px = Screen();
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(px.data()), static_cast<long>(px.size()));
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const std::string w = std::to_string(kScreenW), h = std::to_string(kScreenH);
  bench_spawn::RegisterProcessBench("PNG/kit", {SORVEL_GRAPHICS_PNG_WRITE, w, h, raw, (dir / "out" / "kit.png").string()},
                                    (dir / "out").string());
  bench_spawn::RegisterProcessBench(
      "PNG/convert",
      {"convert", "-size", w + "x" + h, "-depth", "8", "bgra:" + raw, "-alpha", "off", "-quality", "21",
       (dir / "out2" / "convert.png").string()},
      (dir / "out2").string());
}

}  // namespace

int main(int argc, char** argv) {
  // The whole-process runs come first, while this process is still small.
  RegisterPngBenches();
  using Fn = void (*)(benchmark::State&);
  const std::pair<const char*, Fn> inProcess[] = {
      {"ShelfCaptions", BM_ShelfCaptions}, {"GaussianBlur", BM_GaussianBlur}, {"BoxBlur", BM_BoxBlur}};
  for (const auto& [name, fn] : inProcess)
    benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(g_benchDir);
  return 0;
}
