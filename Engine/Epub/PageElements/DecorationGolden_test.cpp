// Borders, text decorations, background images and pictures drawn into
// sheets of cases and compared with PNGs (see GoldenTestUtil.h for the
// tolerance and where a mismatching sheet is written).
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/PageElements/GoldenTestUtil.h"
#include "Engine/Epub/PageElements/Header/QVEBGImageEle.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEBorderEle.h"
#include "Engine/Epub/PageElements/Header/QVEImageEle.h"
#include "Engine/Epub/PageElements/PageElementsTestUtil.h"

namespace {

const QVARGB kRed = {255, 220, 40, 40};
const QVARGB kBlue = {255, 40, 70, 200};
const QVARGB kGreen = {255, 40, 160, 60};
const QVARGB kDark = {255, 30, 30, 30};
const QVARGB kGrey = {255, 120, 120, 120};

// Pictures made by the tests, opened by name.
struct Library {
  std::map<std::wstring, std::vector<uint8_t>> files;
  void Add(const std::wstring& name, int w, int h, const std::function<uint32_t(int, int)>& px) {
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = px(x, y);
    }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<uint8_t>& out = files[name];
    out.resize(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  }
  QVEResourceOpenFunction Opener() {
    return [this](const UnicodeString& path, IQvStream** out) {
      const auto it = files.find(std::wstring(path.GetBuffer(), path.GetLength()));
      if (it == files.end()) return 1;
      *out = CreateMemoryStream(it->second.data(), static_cast<int64_t>(it->second.size()),
                                static_cast<int64_t>(it->second.size()));
      return 0;
    };
  }
};

// Quadrants: red, green / blue, dark; shows orientation, crops and tiles.
uint32_t Quadrants(int x, int y, int w, int h) {
  const bool right = x >= w / 2, low = y >= h / 2;
  if (!low) return right ? 0xFF28A03Cu : 0xFFDC2828u;
  return right ? 0xFF1E1E1Eu : 0xFF2846C8u;
}

struct Sheet {
  pagetest::Page page;
  std::unique_ptr<IQVOutputSystem> out{CreateOutputSystem(0)};
  QvPaintContext ctx = nullptr;
  Sheet(int w, int h) : page(w, h, 0xFFF4F4F0u) {
    double dx = 0, dy = 0;
    ctx = out->BeginPaint(1, &page.bitmap, &dx, &dy);
  }
  int32_t Draw(QVEPageElement* e, int32_t pass) {
    e->SetRenderPass(pass);
    return e->Render(out.get(), ctx, &page.option, pass);
  }
  void Expect(const char* name) {
    out->EndPaint(ctx);
    ctx = nullptr;
    const long differ = goldentest::Compare(name, page.width, page.height, page.pixels);
    EXPECT_TRUE(goldentest::Matches(differ, page.width, page.height))
        << name << ": " << differ << " pixels differ";
  }
};

QVEStrokeRecord S(int32_t style, double width, QVARGB color = kBlue) {
  return {style, width, color};
}

QVECornerRadii R(double tl, double tr = 0, double br = 0, double bl = 0) {
  QVECornerRadii r;
  const double v[4] = {tl, tr, br, bl};
  for (int c = 0; c < 4; ++c) r.r[2 * c] = r.r[2 * c + 1] = v[c];
  return r;
}

TEST(DecorationGoldenTest, Borders) {
  Library lib;
  // A 30 x 30 frame: red corners, green edges with a dark bar, light middle.
  lib.Add(L"frame.png", 30, 30, [](int x, int y) -> uint32_t {
    const bool ex = x < 10 || x >= 20, ey = y < 10 || y >= 20;
    if (ex && ey) return 0xFFDC2828u;
    if (ex || ey) return (ex ? y : x) % 10 < 3 ? 0xFF1E1E1Eu : 0xFF28A03Cu;
    return 0xFFF0F0F0u;
  });
  const auto size = [](const UnicodeString&, uint32_t* w, uint32_t* h) {
    *w = *h = 30;
    return true;
  };
  Sheet sheet(400, 320);
  std::vector<std::unique_ptr<QVEBorderEle>> keep;
  int cell = 0;
  const auto add = [&](const QVEStrokeRecord s[4], const QVECornerRadii& r, QV_BOX box,
                       const QVEBorderImage& image = QVEBorderImage(),
                       const QVEBorderLengths& lengths = QVEBorderLengths(),
                       const QVEBoxShadow& shadow = QVEBoxShadow()) {
    const double ox = (cell % 4) * 100, oy = (cell / 4) * 80;
    ++cell;
    box = QV_BOX(box.x0 + ox, box.y0 + oy, box.x1 + ox, box.y1 + oy);
    keep.emplace_back(new QVEBorderEle(box, s, r, image, lengths, shadow, lib.Opener(), size));
    QVEBorderEle* b = keep.back().get();
    b->RenderShadow(sheet.out.get(), sheet.ctx, &sheet.page.option);
    EXPECT_EQ(sheet.Draw(b, 1), 0);
    return b;
  };
  const QV_BOX box(15, 12, 85, 68);
  QVEStrokeRecord s[4];
  for (auto& v : s) v = S(4, 2);
  add(s, R(10), box);  // uniform ring, one rounded corner
  s[0].color = kRed;
  add(s, R(10, 10, 10, 10), box);  // mixed colours: strokes inside miters
  s[0] = S(4, 10, kRed), s[1] = S(4, 6, kGreen), s[2] = S(4, 3, kDark), s[3] = S(4, 8, kBlue);
  add(s, R(0), box);  // wide mixed sides meet on their miters
  for (auto& v : s) v = S(-1, 0);
  s[0] = S(2, 2, kDark);
  add(s, R(0), QV_BOX(40, 30, 61, 50));  // dotted, 21 long: n = 9, ends 1.5
  s[0] = S(3, 2, kDark);
  add(s, R(0), QV_BOX(38, 30, 63, 50));  // dashed, 25 long: margin -2.5
  for (auto& v : s) v = S(5, 6);
  add(s, R(0), box);  // double 6: lines at 1 and 5
  for (auto& v : s) v = S(6, 4, kGreen);
  add(s, R(0), QV_BOX(10, 10, 45, 70));   // groove, no rounded corner: nothing
  add(s, R(0, 8), QV_BOX(55, 10, 90, 70));  // groove, one rounded corner: solid
  for (auto& v : s) v = S(4, 2);
  s[2].width = 4;
  QVEBorderLengths lengths;
  lengths.v[0] = 10;
  add(s, R(0), box, QVEBorderImage(), lengths);  // only the top from the left
  QVEBorderImage image;
  image.kind = 0;
  image.source = L"frame.png";
  for (auto& v : image.slices) v = {0, 10};
  for (auto& v : s) v = S(4, 10);
  for (int32_t repeat : {0, 1, 3, 2}) {  // stretch, repeat, space, round
    image.repeatX = image.repeatY = repeat;
    QVEBorderEle* b = add(s, R(0), QV_BOX(8, 8, 92, 72), image);
    EXPECT_EQ(b->GetRenderResult(), 0u);
  }
  QVEBoxShadow outer;
  outer.offsetX = outer.offsetY = 3;
  outer.color = kGrey;
  for (auto& v : s) v = S(4, 1, kDark);
  add(s, R(0), QV_BOX(25, 15, 70, 60), QVEBorderImage(), QVEBorderLengths(), outer);
  QVEBoxShadow inset;
  inset.inset = 1;
  inset.offsetX = inset.offsetY = 3;
  inset.blur = 8;
  inset.spread = 2;
  inset.color = kGrey;
  add(s, R(8, 8, 8, 8), QV_BOX(15, 10, 85, 70), QVEBorderImage(), QVEBorderLengths(), inset);
  sheet.Expect("decorations_borders.png");
}

TEST(DecorationGoldenTest, TextDecorations) {
  QVEHTMLStructureDoc doc(0);
  QVEBlockEle block(QVE_ELE_BLOCK, &doc, nullptr, nullptr, nullptr, 0);
  int32_t atom = 0;
  // Six runs of glyph boxes from x = 10.7 to 50.2, one per row, and the
  // decoration types 1 to 5 (4 as a wave) under, over and through them.
  struct Row {
    int32_t type;
    double wave;
  } rows[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 4}, {5, 0}};
  int r = 0;
  for (const Row& row : rows) {
    const int32_t first = atom;
    const double baseline = 30 + r * 30;
    for (int i = 0; i < 4; ++i) {
      LG_LAYOUTITEM item = pagetest::GlyphItem('a', 10.7 + i * 10, baseline, 16);
      item.box[2] = i == 3 ? 50.2 : 10.7 + (i + 1) * 10;
      block.AddText(item, nullptr, {0, 0, atom++}, {0, 0}, 1.0);
    }
    block.AddTextDecoration(row.type, {0, 0, first}, {0, 0, atom}, r % 2 ? kRed : kBlue, 1.5,
                            row.wave);
    ++r;
  }
  Sheet sheet(70, 200);
  block.Render(sheet.out.get(), sheet.ctx, &sheet.page.option, QVE_GetRenderPassBorder());
  sheet.Expect("decorations_text.png");
}

TEST(DecorationGoldenTest, BackgroundImages) {
  Library lib;
  lib.Add(L"bg.png", 100, 50, [](int x, int y) { return Quadrants(x, y, 100, 50); });
  lib.Add(L"tile.png", 20, 20, [](int x, int y) { return Quadrants(x, y, 20, 20); });
  Sheet sheet(640, 420);
  const auto pct = [](double v) { return QVEBGLength{1, v, 2}; };
  struct Case {
    const wchar_t* source;
    int32_t repeat, sizeKind;
    QVEBGLength w, px, py;
    double radius;
  } cases[] = {
      {L"bg.png", 0, 1, {}, {}, {}, 0},                   // contain: 300 x 150
      {L"bg.png", 0, 2, {}, {}, {}, 0},                   // cover: 600 x 300
      {L"bg.png", 0, 0, pct(50), pct(50), pct(50), 0},    // 150 x 75, centred
      {L"bg.png", 0, 2, {}, pct(100), pct(100), 0},       // cover at 100%
      {L"tile.png", 1, -1, {}, {1, 65, 10}, {1, 40, 10}, 0},  // repeat-x
      {L"tile.png", 3, -1, {}, {}, {}, 200},              // radii past half the box
  };
  std::vector<std::unique_ptr<QVEBGImageEle>> keep;
  int cell = 0;
  for (const Case& k : cases) {
    const double ox = (cell % 3) * 210 + 5, oy = (cell / 3) * 210 + 5;
    ++cell;
    const uint32_t iw = k.source[0] == L'b' ? 100 : 20, ih = k.source[0] == L'b' ? 50 : 20;
    // Each box is 300 x 300 drawn at 2/3 so that the sheet stays small.
    keep.emplace_back(new QVEBGImageEle(QV_BOX(0, 0, 300, 300), lib.Opener(), k.source,
                                        k.repeat, k.px, k.py, k.sizeKind, k.w, {},
                                        R(k.radius, k.radius, k.radius, k.radius), 1, 16,
                                        QV_BOX(0, 0, iw, ih)));
    sheet.out->Save(sheet.ctx);
    const QV_MATRIX m = {2.0f / 3, 0, 0, 2.0f / 3, static_cast<float>(ox), static_cast<float>(oy)};
    sheet.out->ConcatTransform(sheet.ctx, &m);
    EXPECT_EQ(sheet.Draw(keep.back().get(), 1), 0);
    sheet.out->Restore(sheet.ctx);
  }
  sheet.Expect("decorations_background_images.png");
}

TEST(DecorationGoldenTest, Pictures) {
  Library lib;
  lib.Add(L"wide.png", 400, 300, [](int x, int y) { return Quadrants(x, y, 400, 300); });
  lib.Add(L"tall.png", 300, 400, [](int x, int y) { return Quadrants(x, y, 300, 400); });
  // Transparent outside a centred disc, for the night fill behind it.
  lib.Add(L"disc.png", 100, 100, [](int x, int y) -> uint32_t {
    const int dx = x - 50, dy = y - 50;
    return dx * dx + dy * dy < 40 * 40 ? 0xFFDC2828u : 0x00000000u;
  });
  Sheet sheet(660, 440);
  TextPieceList none(false);
  std::vector<std::unique_ptr<QVEImageEle>> keep;
  int cell = 0;
  const auto add = [&](int32_t kind, const wchar_t* path, QV_BOX box, uint32_t pw, uint32_t ph,
                       QVEPlacement p, QVEImageSource src, bool clip,
                       const QVE_RENDER_OPTION* option) {
    const double ox = (cell % 3) * 220 + 10, oy = (cell / 3) * 220 + 10;
    ++cell;
    box = QV_BOX(box.x0 + ox, box.y0 + oy, box.x1 + ox, box.y1 + oy);
    p.x += static_cast<float>(box.x0);
    p.y += static_cast<float>(box.y0);
    keep.emplace_back(new QVEImageEle(kind, box, p, {0, 0, cell}, src, clip ? box : QV_BOX(),
                                      lib.Opener(), path, pw, ph, none, none, 0, 0));
    keep.back()->SetRenderPass(4);
    return keep.back()->Render(sheet.out.get(), sheet.ctx, option, 4);
  };
  const auto scaled = [](double a, double d) {
    QVEPlacement p;
    p.a = static_cast<float>(a);
    p.d = static_cast<float>(d);
    return p;
  };
  const QVE_RENDER_OPTION* plain = &sheet.page.option;
  // Decoded at 0.5 into 200 x 150.
  EXPECT_EQ(add(2, L"wide.png", QV_BOX(0, 0, 200, 150), 400, 300, scaled(0.5, 0.5),
                {0, 0, 400, 300}, false, plain), 0);
  // A sheared placement decodes at 1 and draws uncompensated.
  QVEPlacement shear = scaled(0.4, 0.4);
  shear.c = 0.15f;
  EXPECT_EQ(add(2, L"wide.png", QV_BOX(0, 0, 200, 150), 400, 300, shear, {0, 0, 400, 300}, false,
                plain), 0);
  // Portrait: the compensation ratio comes from the heights.
  EXPECT_EQ(add(2, L"tall.png", QV_BOX(0, 0, 150, 200), 300, 400, scaled(0.5, 0.5),
                {0, 0, 300, 400}, false, plain), 0);
  QVE_RENDER_OPTION night = sheet.page.option;
  night.colorMode = 1;
  night.nightColor = {255, 60, 60, 90};
  // Night mode fills the box of a static image only.
  EXPECT_EQ(add(3, L"disc.png", QV_BOX(0, 0, 100, 100), 100, 100, scaled(1, 1), {0, 0, 100, 100},
                false, &night), 0);
  EXPECT_EQ(add(2, L"disc.png", QV_BOX(0, 0, 100, 100), 100, 100, scaled(1, 1), {0, 0, 100, 100},
                false, &night), 0);
  // Crop: the right half of the picture over a 100 x 150 box.
  EXPECT_EQ(add(2, L"wide.png", QV_BOX(0, 0, 100, 150), 400, 300, scaled(0.5, 0.5),
                {-200, 0, 400, 300}, true, plain), 0);
  sheet.Expect("decorations_pictures.png");
}

}  // namespace
