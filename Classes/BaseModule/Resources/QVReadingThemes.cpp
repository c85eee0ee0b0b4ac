// Reading themes, the parchment of theme 14, reading margins, the dimming
// ceiling and automatic page speeds.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <string>

#include "Classes/BaseModule/Categories/Header/UIImage_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Graphics/Header/UIGraphics.h"

namespace {

constexpr int kThemes = QVResourceObjects::kReadingThemeCount;

struct Rgb {
  int r, g, b;
  double a;
};

Ref<UIColor> Colour(const Rgb& c) {
  return UIColor::colorWithRed_green_blue_alpha(c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a);
}

// Themes 0-12 and 19 are plain colours; 13-18 are textures.
struct Theme {
  Rgb background;
  const char* texture;  // null for a plain colour
  Rgb text;
};

constexpr std::array<Theme, kThemes> kTable = {{
    {{255, 255, 255, 1}, nullptr, {0, 0, 0, 1}},
    {{36, 36, 36, 1}, nullptr, {239, 237, 237, 0.75}},
    {{53, 81, 75, 1}, nullptr, {255, 255, 255, 0.5}},
    {{220, 211, 196, 1}, nullptr, {0, 0, 0, 0.8}},
    {{224, 233, 203, 1}, nullptr, {0, 0, 0, 0.7}},
    {{40, 52, 72, 1}, nullptr, {175, 186, 198, 1}},
    {{92, 65, 45, 1}, nullptr, {255, 255, 255, 0.5}},
    {{241, 236, 225, 1}, nullptr, {59, 53, 43, 1}},
    {{229, 215, 189, 1}, nullptr, {58, 49, 33, 1}},
    {{164, 164, 164, 1}, nullptr, {0, 0, 0, 0.8}},
    {{226, 236, 239, 1}, nullptr, {73, 82, 85, 1}},
    {{200, 237, 204, 1}, nullptr, {65, 84, 65, 1}},
    {{40, 60, 52, 1}, nullptr, {175, 198, 180, 1}},
    {{255, 255, 255, 1}, "reading_bg1", {0, 0, 0, 0.75}},
    {{255, 255, 255, 1}, "reading_parchment1", {0, 0, 0, 0.75}},
    {{255, 255, 255, 1}, "reading_bg3", {0, 0, 0, 0.75}},
    {{255, 255, 255, 1}, "reading_bg4", {0, 0, 0, 0.75}},
    {{255, 255, 255, 1}, "reading_bg5", {0, 0, 0, 0.75}},
    {{255, 255, 255, 1}, "reading_bg6", {255, 255, 255, 0.75}},
    {{0, 0, 0, 1}, nullptr, {255, 255, 255, 0.46}},
}};

// The night theme's one-point picture is bluer than its colour.
constexpr Rgb kNightPicture{42, 55, 67, 1};

int Index(int32_t theme) { return theme >= 0 && theme < kThemes ? theme : 0; }

Ref<UIImage> Texture(const char* name) { return UIImage::imageNamed(NSString::fromUTF8(name)); }

Ref<UIImage> WhitePoint() { return UIImage_QVExtend::imageWithColor(UIColor::whiteColor()); }

struct Tables {
  std::array<Ref<UIColor>, kThemes> background, text;
  std::array<Ref<UIImage>, kThemes> picture;
};

const Tables& ThemeTables() {
  static std::once_flag once;
  static Tables* t = nullptr;
  std::call_once(once, [] {
    t = new Tables;
    for (int i = 0; i < kThemes; ++i) {
      const Theme& th = kTable[i];
      t->text[i] = Colour(th.text);
      if (!th.texture) {
        t->background[i] = Colour(th.background);
        t->picture[i] = UIImage_QVExtend::imageWithColor(Colour(i == 1 ? kNightPicture : th.background));
        continue;
      }
      // A texture missing from the bundle reads as plain white.
      Ref<UIImage> texture = Texture(th.texture);
      t->background[i] = texture ? UIColor::colorWithPatternImage(texture) : UIColor::whiteColor();
      t->picture[i] = texture ? texture : WhitePoint();
    }
  });
  return *t;
}

// ------------------------------------------------------------ parchment

constexpr const char* kParchmentFile = "reading_finalparchment.png";

std::string ParchmentPath() {
  return QVReadingSettingsHooks::globalUserDataDir()->utf8() + "/" + kParchmentFile;
}

Ref<UIImage> ReadParchment(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  auto data = NSData::dataWithContentsOfFile(NSString::fromUTF8(path));
  if (!data) return nullptr;
  return UIImage::imageWithData_scale(data, UIGraphicsGetMainScreenScale());
}

// Tiles chosen at random over the portrait screen. The image call draws
// them flipped in the image context, as the stored parchments always were.
Ref<UIImage> ComposeParchment() {
  std::vector<Ref<UIImage>> tiles;
  for (const char* name : {"reading_parchment1", "reading_parchment2", "reading_parchment3"})
    if (auto tile = Texture(name)) tiles.push_back(tile);
  if (tiles.empty()) return nullptr;
  const CGSize tile = tiles.front()->size();
  const CGSize screen = QVLayoutBase::getPortraitScreenBoundsSize();
  if (!(tile.width > 0 && tile.height > 0 && screen.width > 0 && screen.height > 0)) return nullptr;
  const auto rows = static_cast<long>(screen.height / tile.height) + 1;
  const auto columns = static_cast<long>(screen.width / tile.width) + 1;

  UIGraphicsBeginImageContextWithOptions(screen, false, UIGraphicsGetMainScreenScale());
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return nullptr;
  for (long i = 0; i < columns * rows; ++i) {
    const long column = i / rows, row = i % rows;
    const auto& pick = tiles[NSRandom::arc4random() % 3 % tiles.size()];
    CGContextDrawImage(c, CGRectMake(tile.width * column, tile.height * row, tile.width, tile.height),
                       pick->CGImage());
  }
  Ref<UIImage> image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

struct Parchment {
  std::mutex mutex;
  bool made = false;
  Ref<UIImage> image;
};

Parchment& TheParchment() {
  static auto* p = [] {
    auto* made = new Parchment;
    // A relaunch reads the stored file again, as a new process would.
    Sandbox::addRelaunchHook([made] {
      std::lock_guard<std::mutex> lock(made->mutex);
      made->made = false;
      made->image = nullptr;
    });
    return made;
  }();
  return *p;
}

// ---------------------------------------------------------------- insets

float Round(float x) { return std::round(x); }  // halves away from zero

float BarOffset() {
  return QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad_ipadMini(12, 12, 14, 14, 16);
}

}  // namespace

Ref<UIColor> QVResourceObjects::readingBgColorForTheme(int32_t theme) const {
  return ThemeTables().background[Index(theme)];
}

Ref<UIImage> QVResourceObjects::readingBgImageForTheme(int32_t theme) const {
  return ThemeTables().picture[Index(theme)];
}

Ref<UIColor> QVResourceObjects::readingTextColorForTheme(int32_t theme) const {
  return ThemeTables().text[Index(theme)];
}

Ref<UIImage> QVResourceObjects::readingParchmentImage() const {
  Parchment& p = TheParchment();
  std::lock_guard<std::mutex> lock(p.mutex);
  if (p.made) return p.image;
  const std::string path = ParchmentPath();
  // A stored file that does not decode would leave the theme bare for
  // good: compose it again and write it over.
  p.image = ReadParchment(path);
  if (!p.image) {
    p.image = ComposeParchment();
    if (p.image) UIImage_QVExtend::qvWritePNGToFile(p.image, NSString::fromUTF8(path));
  }
  if (!p.image) p.image = WhitePoint();
  p.made = true;
  return p.image;
}

Ref<UIColor> QVResourceObjects::currentReadingBgColor() const {
  const auto theme = static_cast<int32_t>(QVReadingSettingsHooks::readingTheme());
  if (Index(theme) == kParchmentReadingTheme) return UIColor::colorWithPatternImage(readingParchmentImage());
  return readingBgColorForTheme(theme);
}

Ref<UIImage> QVResourceObjects::currentReadingBgImage() const {
  const auto theme = static_cast<int32_t>(QVReadingSettingsHooks::readingTheme());
  if (Index(theme) == kParchmentReadingTheme) return readingParchmentImage();
  return readingBgImageForTheme(theme);
}

Ref<UIColor> QVResourceObjects::currentReadingTextColor() const {
  return readingTextColorForTheme(static_cast<int32_t>(QVReadingSettingsHooks::readingTheme()));
}

Ref<UIImage> QVResourceObjects::currentReadingBgBorderImage() const {
  const auto theme = static_cast<int32_t>(QVReadingSettingsHooks::readingTheme());
  if (Index(theme) != kParchmentReadingTheme) return nullptr;
  return Texture("reading_parchment_border");
}

Ref<UIImage> QVResourceObjects::buttonImageForReadingTheme_andState(int32_t theme, NSUInteger state) const {
  const float diameter = state == 4 ? QVLayoutBase::getValuebyIPhone_iPad(26, 30)
                                    : QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(33, 36, 40);
  return makeRoundButtonBackgroundWithFillColor_radius(readingBgColorForTheme(theme), diameter / 2);
}

CGSize QVResourceObjects::readingViewRoundButtonSize() {
  static const CGSize size = [] {
    auto image = Texture("v3_circle_with_margin");
    return image ? image->size() : CGSizeMake(0, 0);
  }();
  return size;
}

UIEdgeInsets QVResourceObjects::currentReadingEdgeInsets() const {
  const UIEdgeInsets m = QVReadingSettingsHooks::readingEdgeInsets();
  return {QVLayoutBase::getValueWithScale(m.top), QVLayoutBase::getValueWithScale(m.left),
          QVLayoutBase::getValueWithScale(m.bottom), QVLayoutBase::getValueWithScale(m.right)};
}

UIEdgeInsets QVResourceObjects::currentReadingSelectionEdgeInsets() const {
  const UIEdgeInsets m = QVReadingSettingsHooks::readingEdgeInsets();
  const CGFloat d = QVLayoutBase::getValuebyIPhone_iPad(10, 15);
  return {m.top - d, m.left - d, m.bottom - d, m.right - d};
}

UIEdgeInsets QVResourceObjects::currentReadingTopBarEdgeInsets() const {
  UIEdgeInsets m = QVReadingSettingsHooks::readingEdgeInsets();
  m.top = std::max(Round(static_cast<float>(2 * m.top / 3 - BarOffset())), 0.0f);
  return m;
}

UIEdgeInsets QVResourceObjects::currentReadingBottomBarEdgeInsets() const {
  UIEdgeInsets m = QVReadingSettingsHooks::readingEdgeInsets();
  m.bottom = std::max(Round(static_cast<float>((m.bottom - BarOffset()) * 0.5)), 0.0f);
  return m;
}

double QVResourceObjects::maxBrightLevelForNightTheme(bool night) { return night ? 0.6 : 0.8; }

double QVResourceObjects::getMaxBrightLevel() const {
  return maxBrightLevelForNightTheme(QVReadingSettingsHooks::isNightThemeInConfigFile());
}

Ref<NSArray> QVResourceObjects::autoPageDownSpeeds() const {
  static std::once_flag once;
  static Ref<NSArray>* speeds = nullptr;
  std::call_once(once, [] {
    auto list = NSMutableArray::array();
    for (int i = 1; i <= 10; ++i) list->addObject(NSNumber::numberWithInt(200 * i));
    speeds = new Ref<NSArray>(list);
  });
  return *speeds;
}

NSInteger QVResourceObjects::maxAutoPageDownSpeedIndex() const {
  return static_cast<NSInteger>(autoPageDownSpeeds()->count());
}

double QVResourceObjects::currentAutoPageDownDurationWithSize_vertical(CGSize size, bool vertical) const {
  const int64_t index = QVReadingSettingsHooks::autoPageSpeedIndex();
  const auto speeds = autoPageDownSpeeds();
  double speed = 1000;
  if (index >= minAutoPageDownSpeedIndex() && index <= maxAutoPageDownSpeedIndex())
    speed = speeds->objectAtIndexAs<NSNumber>(static_cast<NSUInteger>(index - 1))->doubleValue();
  const UIEdgeInsets m = currentReadingEdgeInsets();
  const CGFloat s = UIGraphicsGetMainScreenScale();
  const double w = size.width * s - m.left - m.right;
  const double h = size.height * s - m.top - m.bottom;
  const double g = std::max(1.0, QVReadingSettingsHooks::lineGap());
  const double f = QVReadingSettingsHooks::fontSize();
  // A page narrower than its margins, or a font size of 0, would give no,
  // negative or endless time: such counts stand at one.
  auto count = [](double q) {
    const float r = std::round(static_cast<float>(q));
    return std::isfinite(r) && r >= 1 ? static_cast<double>(r) : 1.0;
  };
  const double lines = count((vertical ? w : h) / (g * f));
  const double perLine = count((vertical ? h : w) / f);
  return 60.0 / speed * lines * perLine;
}
