// Every reading theme on the page as it is drawn: the page shows the
// theme's colour or texture, and the text is inked in the theme's text
// colour over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/ReadingScreen/Tests/ReaderScreenTestCase.h"
#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Platform/Graphics/Header/CGImage.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIRender.h"

namespace fs = std::filesystem;

namespace {

struct Rgb {
  double r = 0, g = 0, b = 0;
};

// The pixels of an image, unpremultiplied.
class Pixels {
 public:
  explicit Pixels(const Ref<UIImage>& image) {
    auto cg = image ? image->CGImage() : nullptr;
    if (!cg || cg->bitsPerPixel() != 32) return;
    auto provider = CGImageGetDataProvider(cg);
    if (!provider || !provider->bytes()) return;
    data_ = provider->bytes();
    stride_ = cg->bytesPerRow();
    width_ = static_cast<int>(cg->width());
    height_ = static_cast<int>(cg->height());
  }
  bool ok() const { return data_ && width_ > 0 && height_ > 0; }
  int width() const { return width_; }
  int height() const { return height_; }
  Rgb at(int x, int y) const {
    const uint8_t* p = data_ + static_cast<size_t>(y) * stride_ + static_cast<size_t>(x) * 4;
    const double a = p[3] ? p[3] / 255.0 : 1;
    return {p[2] / a, p[1] / a, p[0] / a};
  }

 private:
  const uint8_t* data_ = nullptr;
  size_t stride_ = 0;
  int width_ = 0, height_ = 0;
};

double Distance(const Rgb& a, const Rgb& b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

Rgb Components(const Ref<UIColor>& c, double* alpha) {
  CGFloat r = 0, g = 0, b = 0, a = 0;
  c->getRed_green_blue_alpha(&r, &g, &b, &a);
  *alpha = a;
  return {r * 255, g * 255, b * 255};
}

class ThemePageTest : public reading_screen_test::ReaderScreenTestCase {
 protected:
  ThemePageTest() : ReaderScreenTestCase("reading-themes") {}
  void SetUp() override {
    ReaderScreenTestCase::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    reading_screen_test::useDevice("iphone6plus");
  }
  void TearDown() override {
    close();
    QVAlertViewController::installQueue({});
    ReaderScreenTestCase::TearDown();
  }
  // Opens the book and lets its first second run, so the page is drawn.
  bool show(const Ref<BookInfo>& book) {
    if (!showID(book->bookID())) return false;
    TestKit::advance(1);
    TestKit::runUntilIdle();
    return true;
  }
  void close() {
    ReaderScreenTestCase::close();
    window = nullptr;
  }
};

// The phase at which the texture tiles the page: the offset that matches
// every probe. -1 when none does.
std::pair<int, int> TexturePhase(const Pixels& page, const Pixels& tile, const std::vector<std::pair<int, int>>& probes) {
  for (int oy = 0; oy < tile.height(); ++oy)
    for (int ox = 0; ox < tile.width(); ++ox) {
      bool all = true;
      for (const auto& [x, y] : probes)
        if (Distance(page.at(x, y), tile.at((x + ox) % tile.width(), (y + oy) % tile.height())) > 6) {
          all = false;
          break;
        }
      if (all) return {ox, oy};
    }
  return {-1, -1};
}

TEST_F(ThemePageTest, EveryThemeShowsItsGroundAndItsInk) {
  // The plain-text pages take the theme's text colour, as the app sets it.
  QVEBridgeServices services;
  services.readingTextColor = [] { return QVResourceObjects::shareObject()->currentReadingTextColor(); };
  QVEBridgeServices::install(std::move(services));
  const std::string text = (root_ / "lamp.txt").string();
  {
    std::ofstream out(text);
    out << "The lamp on the desk was the only light in the room, and it was enough. "
           "She turned the page and read on, slowly, the way one reads a letter twice.\n";
  }
  // A plain-text book is inked in the theme's text colour; an EPUB in its
  // own colours, so there only the text's contrast is checked.
  struct Book {
    std::string path;
    bool themeInk;
  };
  const Book books[] = {{text, true}, {std::string(SORVEL_SOURCE_DIR) + "/testdata/zip/sample.epub", false}};
  auto res = QVResourceObjects::shareObject();
  for (const auto& b : books) {
    auto book = hub->bookManager()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(nsstr(b.path)), false);
    ASSERT_TRUE(book) << b.path;
    const std::string name = fs::path(b.path).extension().string().substr(1);
    for (int theme = 0; theme < QVResourceObjects::kReadingThemeCount; ++theme) {
      SCOPED_TRACE(testing::Message() << name << " theme " << theme);
      hub->userSetting()->setReadingTheme(static_cast<uint32_t>(theme));
      ASSERT_TRUE(show(book));
      const CGFloat scale = UIScreen::mainScreen()->scale();
      auto shot = render(window, scale);
      Pixels page(shot);
      ASSERT_TRUE(page.ok());
      if (std::getenv("SORVEL_THEME_PICTURES"))
        UIImagePNGRepresentation(shot)->writeToFile_atomically(
            NSString::fromUTF8(std::string(SORVEL_BINARY_DIR) + "/theme-" + name + "-" + std::to_string(theme) + ".png"),
            true);

      // The ground: a colour, or a picture the page repeats.
      const bool textured = theme >= 13 && theme <= 18;
      Pixels tile(textured ? res->currentReadingBgImage() : nullptr);
      double groundAlpha = 0;
      const Rgb plain = textured ? Rgb{} : Components(res->currentReadingBgColor(), &groundAlpha);
      // The parchment's frame shades the page's edges a little.
      const double tolerance = theme == 14 ? 14 : 6;
      const CGRect area = screen->readingView()->convertRect_toView(screen->readingView()->bounds(), window);
      const int x0 = static_cast<int>((area.origin.x + 40) * scale);
      const int x1 = static_cast<int>((CGRectGetMaxX(area) - 40) * scale);
      const int y0 = static_cast<int>((CGRectGetMidY(area) + 20) * scale);
      const int y1 = static_cast<int>((CGRectGetMaxY(area) - 60) * scale);
      std::pair<int, int> phase{0, 0};
      if (textured) {
        ASSERT_TRUE(tile.ok());
        std::vector<std::pair<int, int>> probes;
        for (int i = 0; i < 12; ++i) probes.emplace_back(x0 + (x1 - x0) * i / 12, y0 + (y1 - y0) * ((i * 5) % 12) / 12);
        // A picture the size of the screen lies on it unmoved.
        if (tile.width() < page.width() / 2) phase = TexturePhase(page, tile, probes);
        if (phase.first < 0) {
          ADD_FAILURE() << "the page does not show the texture";
          close();
          continue;
        }
      }
      auto ground = [&](int x, int y) {
        if (!textured) return plain;
        return tile.at((x + phase.first) % tile.width(), (y + phase.second) % tile.height());
      };
      int matched = 0, probed = 0;
      for (int y = y0; y < y1; y += 7)
        for (int x = x0; x < x1; x += 7, ++probed)
          if (Distance(page.at(x, y), ground(x, y)) <= tolerance) ++matched;
      EXPECT_GE(matched, probed * 98 / 100) << "the ground of the page";

      // The ink: pixels of the text colour laid over the ground at its
      // alpha, or for the EPUB pixels far from the ground.
      double inkAlpha = 0;
      const Rgb ink = Components(res->currentReadingTextColor(), &inkAlpha);
      int inked = 0;
      const int ty0 = static_cast<int>((area.origin.y + 20) * scale);
      const int ty1 = static_cast<int>(CGRectGetMidY(area) * scale);
      for (int y = ty0; y < ty1; ++y)
        for (int x = x0; x < x1; ++x) {
          const Rgb g = ground(x, y);
          if (!b.themeInk) {
            if (Distance(page.at(x, y), g) > 90) ++inked;
            continue;
          }
          const Rgb want{inkAlpha * ink.r + (1 - inkAlpha) * g.r, inkAlpha * ink.g + (1 - inkAlpha) * g.g,
                         inkAlpha * ink.b + (1 - inkAlpha) * g.b};
          if (Distance(want, g) > 40 && Distance(page.at(x, y), want) <= 12) ++inked;
        }
      EXPECT_GE(inked, 300) << "the text";
      close();
    }
  }
}

}  // namespace
