#include "Engine/Epub/Base/Header/QVEUtil.h"

#include <gtest/gtest.h>

TEST(QVEUtilHashName, Cases) {
  struct Case { const char* text; bool ignoreCase; uint64_t want; };
  const Case cases[] = {
      {"ab", false, 97u * 31u + 98u},
      {"AB", true, 97u * 31u + 98u},   // folded to "ab"
      {"AB", false, 65u * 31u + 66u},
      {nullptr, true, 0},
      {"", false, 0},
      // A byte from 0x80 adds its sign-extended value taken as unsigned 32-bit.
      {"\x80", false, 0xFFFFFF80u},
      {"\xC3\x89", true, 0xFFFFFFC3ull * 31u + 0xFFFFFF89u},  // not folded
  };
  for (const Case& c : cases)
    EXPECT_EQ(QVEUtil::HashName(c.text, c.ignoreCase), c.want) << (c.text ? c.text : "(null)");
}

TEST(QVEUtilHexDigitValue, Cases) {
  const struct { int ch; int want; } cases[] = {
      {'0', 0}, {'9', 9}, {'A', 10}, {'f', 15}, {'g', 0}, {'G', 0}, {-1, 0}, {0x1F600, 0}};
  for (auto c : cases) EXPECT_EQ(QVEUtil::HexDigitValue(c.ch), c.want) << c.ch;
}

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

TEST(QVEUtilMediaType, CodesAndClasses) {
  const struct { const char* type; int32_t code; int32_t resourceClass; } cases[] = {
      {"IMAGE/PNG", 9, 2},             // compared ignoring case
      {"image/jpg", 0, -1},            // not in the table
      {"application/xhtml+xml", 4, 1},
      {"application/x-dtbncx+xml", 3, 0},
      {"audio/mpeg", 21, 4},
      {"application/x-latex", 23, 1},
      {"model/vnd.collada+xml", 24, 4},
      {nullptr, 0, -1},
  };
  for (auto c : cases) {
    EXPECT_EQ(QVEUtil::MediaTypeCode(c.type), c.code) << (c.type ? c.type : "(null)");
    EXPECT_EQ(QVEUtil::ResourceClassFromType(c.code), c.resourceClass) << c.code;
  }
  EXPECT_EQ(QVEUtil::ResourceClassFromType(15), -1);
  EXPECT_EQ(QVEUtil::ResourceClassFromType(22), 4);
  EXPECT_EQ(QVEUtil::ResourceClassFromType(25), -1);
  EXPECT_TRUE(QVEUtil::IsImageMediaType(7));
  EXPECT_TRUE(QVEUtil::IsImageMediaType(12));
  EXPECT_FALSE(QVEUtil::IsImageMediaType(13));  // SVG
  const int32_t formats[][2] = {{17, 1}, {20, 4}, {21, 5}, {22, 5}, {16, 0}, {23, 0}};
  for (auto f : formats) EXPECT_EQ(QVEUtil::MediaFormatFromType(f[0]), f[1]) << f[0];
  EXPECT_STREQ(QVEUtil::ImageMimeType(1), "image/jpeg");
  EXPECT_STREQ(QVEUtil::ImageMimeType(6), "image/webp");
  EXPECT_EQ(QVEUtil::ImageMimeType(7), nullptr);
  EXPECT_EQ(QVEUtil::ExerciseKindFromCode(18), 1);
  EXPECT_EQ(QVEUtil::ExerciseKindFromCode(21), 4);
  EXPECT_EQ(QVEUtil::ExerciseKindFromCode(22), 0);
}

TEST(QVEUtilDataUri, Cases) {
  const struct { const char* uri; bool ok; int32_t code; const char* bytes; } cases[] = {
      {"data:image/png;base64,AQID", true, 9, "\x01\x02\x03"},
      {"data:application/x-latex;base64,eF4y", true, 23, "x^2"},
      {"data:text/plain;base64,AQID", false, 0, nullptr},   // text is not accepted
      {"data:image/png;base64", false, 0, nullptr},          // no comma after the parameter
      {"data:image/png,AQID", false, 0, nullptr},            // no parameter
      {"DATA:image/png;base64,AQID", false, 0, nullptr},     // scheme is exact
      {"http:image/png;base64,AQID", false, 0, nullptr},
      {"", false, 0, nullptr},
  };
  for (auto c : cases) {
    int32_t code = -1;
    uint64_t length = 0;
    uint8_t* bytes = QVEUtil::DecodeDataUri(c.uri, &code, &length);
    EXPECT_EQ(bytes != nullptr, c.ok) << c.uri;
    if (bytes && c.ok) {
      EXPECT_EQ(code, c.code) << c.uri;
      ASSERT_EQ(length, std::strlen(c.bytes)) << c.uri;
      EXPECT_EQ(std::memcmp(bytes, c.bytes, length), 0) << c.uri;
    }
    std::free(bytes);
  }
  // A media type longer than the field limit is refused, not cut.
  std::string longType = "data:image/png" + std::string(80, ' ') + ";base64,AQID";
  int32_t code = 0;
  uint64_t length = 0;
  EXPECT_EQ(QVEUtil::DecodeDataUri(longType.c_str(), &code, &length), nullptr);
  EXPECT_EQ(QVEUtil::DecodeDataUri("data:image/png;base64,AQID", nullptr, &length), nullptr);
}

TEST(QVEUtilBom, SkipUtf8Bom) {
  const char withBom[] = "\xEF\xBB\xBF" "a";
  EXPECT_EQ(QVEUtil::SkipUtf8Bom(withBom), withBom + 3);
  const char other[] = "\xEF\xBF\xBE" "a";
  EXPECT_EQ(QVEUtil::SkipUtf8Bom(other), other + 3);
  const char partial[] = "\xEF\xBB" "A";
  EXPECT_EQ(QVEUtil::SkipUtf8Bom(partial), partial);
  const char empty[] = "";
  EXPECT_EQ(QVEUtil::SkipUtf8Bom(empty), empty);
  EXPECT_EQ(QVEUtil::SkipUtf8Bom(nullptr), nullptr);
}

TEST(QVEUtilBom, SkipStreamBom) {
  const char text[] = "\xEF\xBB\xBFhello";
  IQvStream* s = QVEUtil::SkipStreamBom(CreateMemoryStream(text, 8, 8));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetSize(), 5);
  char buf[8] = {};
  EXPECT_EQ(s->Read(buf, 5, nullptr), 0);
  EXPECT_STREQ(buf, "hello");
  delete s;
  // Without a mark the opened stream itself comes back, at its start.
  s = QVEUtil::SkipStreamBom(CreateMemoryStream("hi", 2, 2));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetSize(), 2);
  EXPECT_EQ(s->Tell(), 0);
  delete s;
  EXPECT_EQ(QVEUtil::SkipStreamBom(CreateMemoryStream("", 0, 0)), nullptr);  // empty
  EXPECT_EQ(QVEUtil::SkipStreamBom(nullptr), nullptr);
}

TEST(QVEUtilStrings, WideCopyAndTraditional) {
  UnicodeString s(L"abc");
  wchar_t* w = QVEUtil::ToWideCString(s);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(std::wcscmp(w, L"abc"), 0);
  std::free(w);
  EXPECT_EQ(QVEUtil::ToWideCString(UnicodeString()), nullptr);
  wchar_t text[] = L"\x4E66" L"a";  // simplified "book"
  QVEUtil::ConvertToTraditionalInPlace(text);
  EXPECT_EQ(text[0], L'\x66F8');
  EXPECT_EQ(text[1], L'a');
  QVEUtil::ConvertToTraditionalInPlace(nullptr);
  uint8_t* bytes = nullptr;
  int64_t length = 0;
  EXPECT_EQ(QVEUtil::ReadWholeStream(nullptr, &bytes, &length), 5);
  IQvStream* m = CreateMemoryStream("xyz", 3, 3);
  EXPECT_EQ(QVEUtil::ReadWholeStream(m, nullptr, &length), 6);
  ASSERT_EQ(m->Open(3), 0);
  EXPECT_EQ(QVEUtil::ReadWholeStream(m, &bytes, &length), 0);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(std::memcmp(bytes, "xyz", 3), 0);
  std::free(bytes);
  delete m;
}

TEST(QVEColor, Arithmetic) {
  QVARGB c = QVEColor::InvertAndModulate({255, 0, 128, 255}, {255, 255, 255, 255});
  EXPECT_EQ(c.alpha, 255);
  EXPECT_EQ(c.red, 255);
  EXPECT_EQ(c.green, 127);
  EXPECT_EQ(c.blue, 0);
  c = QVEColor::InvertWithAlpha({200, 10, 20, 30}, 1.0);
  EXPECT_EQ(c.alpha, 200);
  EXPECT_EQ(c.red, 245);
  c = QVEColor::InvertWithAlpha({200, 10, 20, 30}, 0.5);
  EXPECT_EQ(c.alpha, 127);
  c = QVEColor::ApplyOpacity({255, 255, 255, 255}, 0.5);  // light: unchanged
  EXPECT_EQ(c.alpha, 255);
  c = QVEColor::ApplyOpacity({10, 0, 0, 0}, 0.5);  // black: L = 0
  EXPECT_EQ(c.alpha, 127);
  EXPECT_EQ(QVEUtil::ClampColorComponent(-3), 0);
  EXPECT_EQ(QVEUtil::ClampColorComponent(300), 255);
  EXPECT_EQ(QVEUtil::ClampColorComponent(17), 17);
}

TEST(QVEUtilShapes, AreaShapes) {
  const int32_t rect[] = {0, 0, 10, 10};
  const int32_t circle[] = {5, 5, 5};
  const int32_t tri[] = {0, 0, 10, 0, 0, 10};
  const struct { double x, y; int32_t type; std::span<const int32_t> coords; bool in; } cases[] = {
      {10, 10, QVE_AREA_RECT, rect, true},
      {10.5, 11, QVE_AREA_RECT, rect, false},
      {10.9, 10.9, QVE_AREA_RECT, rect, true},  // truncated to (10, 10)
      {10, 5, QVE_AREA_CIRCLE, circle, true},
      {11, 5, QVE_AREA_CIRCLE, circle, false},
      {2, 2, QVE_AREA_POLY, tri, true},
      {8, 8, QVE_AREA_POLY, tri, false},
      {99, 99, QVE_AREA_DEFAULT, {}, true},
      {1, 1, QVE_AREA_RECT, std::span<const int32_t>(rect, 3), false},  // wrong count
      {1, 1, QVE_AREA_POLY, std::span<const int32_t>(tri, 5), false},   // odd count
      {1, 1, 9, rect, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QVEUtil::PointInAreaShape(c.x, c.y, c.type, c.coords), c.in)
        << c.type << " (" << c.x << ", " << c.y << ")";
}

TEST(QVEUtilShapes, PointInPolygon) {
  const QV_POS square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  const struct { double x, y; bool in; } cases[] = {
      {5, 5, true},
      {5, 0, true},    // on a horizontal edge
      {10, 5, true},   // on a vertical edge
      {15, 5, false},
      {-5, 5, false},
      // Left of the square but below it: the vertical edges must not count
      // for a py outside their y range.
      {-5, 20, false},
      {5, 20, false},
  };
  for (auto c : cases)
    EXPECT_EQ(QVEUtil::PointInPolygon(c.x, c.y, square), c.in) << c.x << ", " << c.y;
  // A vertical edge right of a point below the polygon flipped it inside.
  const QV_POS tall[] = {{20, 0}, {20, 10}, {30, 10}, {30, 0}, {20, 0}};
  EXPECT_FALSE(QVEUtil::PointInPolygon(25, 50, tall));
  EXPECT_FALSE(QVEUtil::PointInPolygon(0, 0, std::span<const QV_POS>(square, 1)));
}

TEST(QVEUtilValues, YesTrue) {
  EXPECT_TRUE(QVEUtil::IsYes("yes"));
  EXPECT_FALSE(QVEUtil::IsYes("Yes"));
  EXPECT_FALSE(QVEUtil::IsYes(nullptr));
  EXPECT_TRUE(QVEUtil::IsTrue("true"));
  EXPECT_FALSE(QVEUtil::IsTrue("TRUE"));
  EXPECT_FALSE(QVEUtil::IsTrue(nullptr));
}

TEST(QVEUtilValues, ParseBox) {
  const struct { const char* text; QV_BOX want; } cases[] = {
      {"10 20 110 220", {10, 20, 110, 220}},
      {"  1.5\t2 3 4", {1.5, 2, 3, 4}},
      {"10,20,30,40", {10, 20, 30, 40}},       // commas separate too
      {"10, 20 ,30 , 40", {10, 20, 30, 40}},
      {"1e3 -2 +3 .5", {1000, -2, 3, 0.5}},    // ends where the conversion ends
      {"10 20", {10, 20, 0, 0}},               // missing numbers are 0
      {"", {0, 0, 0, 0}},
      {"1 2 inf 4", {0, 0, 0, 0}},             // non-finite: zero box
      {"1 2 nan 4", {0, 0, 0, 0}},
      {"1e999 2 3 4", {0, 0, 0, 0}},
      {"abc", {0, 0, 0, 0}},
  };
  for (auto c : cases) {
    QV_BOX b = QVEUtil::ParseBox(c.text);
    EXPECT_EQ(b.x0, c.want.x0) << c.text;
    EXPECT_EQ(b.y0, c.want.y0) << c.text;
    EXPECT_EQ(b.x1, c.want.x1) << c.text;
    EXPECT_EQ(b.y1, c.want.y1) << c.text;
  }
  QV_BOX none = QVEUtil::ParseBox(nullptr);
  EXPECT_EQ(none.x1, 0);
}

TEST(QVEUtilGeometry, ClampAndTransform) {
  QV_POS p = QVEUtil::ClampPointToBox({-5, 50}, QV_BOX(0, 0, 10, 20));
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 20);
  p = QVEUtil::ClampPointToBox({-5, 50}, QV_BOX(3, 3, 3, 3));  // single point: unchanged
  EXPECT_EQ(p.x, -5);
  QV_MATRIX id{1, 0, 0, 1, 0, 0};
  QV_BOX b = QVEUtil::TransformBoxBounds(id, QV_BOX(1, 2, 3, 4));
  EXPECT_EQ(b.x0, 1);
  EXPECT_EQ(b.y1, 4);
  QV_MATRIX half{0.5f, 0, 0, 0.5f, 10, 20};
  b = QVEUtil::TransformBoxBounds(half, QV_BOX(0, 0, 100, 200));
  EXPECT_EQ(b.x0, 10);
  EXPECT_EQ(b.y0, 20);
  EXPECT_EQ(b.x1, 60);
  EXPECT_EQ(b.y1, 120);
  QV_MATRIX rot{0, -1, 1, 0, 0, 0};  // a quarter turn: bounds of the corners
  b = QVEUtil::TransformBoxBounds(rot, QV_BOX(0, 0, 10, 20));
  EXPECT_EQ(b.x0, 0);
  EXPECT_EQ(b.x1, 20);
  EXPECT_EQ(b.y0, -10);
  EXPECT_EQ(b.y1, 0);
}

namespace {
struct Pos {
  int c, p, a;
  bool operator<(const Pos& o) const {
    return c != o.c ? c < o.c : p != o.p ? p < o.p : a < o.a;
  }
};
struct FakePage {
  Pos s, e;
  Pos GetStart() const { return s; }
  Pos GetEnd() const { return e; }
};
}  // namespace

TEST(QVEUtilPages, FindPageIndexByPosition) {
  FakePage p0{{0, 0, 0}, {0, 1, 0}}, p1{{0, 1, 0}, {0, 2, 0}}, p3{{0, 3, 0}, {0, 4, 0}};
  const FakePage* pages[] = {&p0, &p1};
  std::span<const FakePage* const> list(pages);
  EXPECT_EQ(QVEUtil::FindPageIndexByPosition(list, Pos{0, 1, 0}), 1);  // b
  EXPECT_EQ(QVEUtil::FindPageIndexByPosition(list, Pos{0, 2, 0}), -1); // c: the last end
  EXPECT_EQ(QVEUtil::FindPageIndexByPosition(list, Pos{0, 0, 5}), 0);
  const FakePage* gap[] = {&p0, &p1, &p3};
  EXPECT_EQ(QVEUtil::FindPageIndexByPosition(std::span<const FakePage* const>(gap), Pos{0, 2, 5}), -1);
  EXPECT_EQ((QVEUtil::FindPageIndexByPosition(std::span<const FakePage* const>(), Pos{0, 0, 0})), -1);
}

TEST(QVEUtilLists, RemovePointer) {
  struct Obj { virtual ~Obj() = default; };
  Obj* a = new Obj;
  Obj* b = new Obj;
  std::vector<Obj*> list = {a, b};
  EXPECT_TRUE(QVEUtil::RemovePointer(list, a, true));  // deleted
  EXPECT_EQ(list.size(), 1u);
  EXPECT_FALSE(QVEUtil::RemovePointer(list, a, false));
  EXPECT_FALSE(QVEUtil::RemovePointer<Obj>(list, nullptr, false));
  EXPECT_TRUE(QVEUtil::RemovePointer(list, b, false));
  delete b;
}

TEST(QVEUtilKinds, PageElementKinds) {
  for (int k : {7, 11, 12, 16, 17, 22}) EXPECT_TRUE(QVEPageElementTypes::IsContainerElementType(k)) << k;
  for (int k : {1, 2, 3, 4, 5, 6, 10, 13, 14, 19, 20, 21}) {
    EXPECT_TRUE(QVEPageElementTypes::IsLeafElementType(k)) << k;
    EXPECT_FALSE(QVEPageElementTypes::IsContainerElementType(k)) << k;
  }
  for (int k : {0, 8, 9, 15, 18, 23}) {
    EXPECT_FALSE(QVEPageElementTypes::IsLeafElementType(k)) << k;
    EXPECT_FALSE(QVEPageElementTypes::IsContainerElementType(k)) << k;
  }
}

namespace {
struct FakeLink {
  int kind;
  UnicodeString target, anchor, media;
  int64_t value;
  int GetKind() const { return kind; }
  Pos GetStart() const { return {1, 2, 3}; }
  Pos GetEnd() const { return {1, 2, 9}; }
  UnicodeString GetTargetPath() const { return target; }
  UnicodeString GetAnchor() const { return anchor; }
  UnicodeString GetMediaType() const { return media; }
  int64_t GetValue() const { return value; }
};
struct FakeLinkRecord {
  int32_t linkKind = -1;
  wchar_t* href = nullptr;
  int64_t value = 0;
  wchar_t* anchor = nullptr;
  int32_t targetKind = 0;
  Pos start{}, end{};
};
struct FakeEntry {
  UnicodeString text;
  double number;
  UnicodeString GetText() const { return text; }
  double GetNumber() const { return number; }
};
struct FakeNode {
  UnicodeString id, extra, ref;
  int kind;
  std::vector<FakeEntry> list;
  int32_t GetPosition(int i) const { return i == 0 ? 4 : 7; }
  UnicodeString GetId() const { return id; }
  int GetKind() const { return kind; }
  UnicodeString GetExtraText() const { return extra; }
  int64_t GetValue() const { return 42; }
  UnicodeString GetRefId() const { return ref; }
  const std::vector<FakeEntry>& GetTextList() const { return list; }
};
struct FakeFrag {
  const FakeNode* target = nullptr;
  const FakeNode* FindElementById(const UnicodeString& id) const {
    return target && id == target->id ? target : nullptr;
  }
};
}  // namespace

TEST(QVEUtilRecords, FillLinkInfo) {
  FakeLink href{1, L"OEBPS/a.html", L"p3", L"application/html+zip", 0};
  FakeLinkRecord r;
  EXPECT_EQ(QVEUtil::FillLinkInfo(&href, &r), 0);
  EXPECT_EQ(r.linkKind, 1);
  EXPECT_EQ(std::wcscmp(r.href, L"OEBPS/a.html"), 0);
  EXPECT_EQ(std::wcscmp(r.anchor, L"p3"), 0);
  EXPECT_EQ(r.targetKind, 2);
  EXPECT_EQ(r.end.a, 9);
  std::free(r.href);
  std::free(r.anchor);
  FakeLink plain{1, L"b.html", UnicodeString(), UnicodeString(), 0};
  FakeLinkRecord r2;
  r2.targetKind = 7;  // left as the caller set it
  EXPECT_EQ(QVEUtil::FillLinkInfo(&plain, &r2), 0);
  EXPECT_EQ(r2.anchor, nullptr);
  EXPECT_EQ(r2.targetKind, 7);
  std::free(r2.href);
  FakeLink valued{2, UnicodeString(), UnicodeString(), UnicodeString(), 77};
  FakeLinkRecord r3;
  EXPECT_EQ(QVEUtil::FillLinkInfo(&valued, &r3), 0);
  EXPECT_EQ(r3.linkKind, 2);
  EXPECT_EQ(r3.value, 77);
  EXPECT_EQ(r3.href, nullptr);
  FakeLink odd{5, UnicodeString(), UnicodeString(), UnicodeString(), 0};
  EXPECT_EQ(QVEUtil::FillLinkInfo(&odd, &r3), 2603);
  EXPECT_EQ(r3.linkKind, 0);
  EXPECT_EQ((QVEUtil::FillLinkInfo<FakeLink, FakeLinkRecord>(nullptr, &r3)), 5);
}

TEST(QVEUtilRecords, FillNodeInfo) {
  FakeNode target{L"fn1", UnicodeString(), UnicodeString(), 1, {{L"one", 1.5}, {L"two", 2}}};
  FakeNode node{L"ref1", L"extra", L"fn1", 3, {}};
  FakeFrag frag{&target};
  QVENodeInfo info;
  ASSERT_TRUE(QVEUtil::FillNodeInfo(&frag, &node, &info));
  EXPECT_EQ(info.position[0], 4);
  EXPECT_EQ(info.kind, 3);
  EXPECT_EQ(std::wcscmp(info.extraText, L"extra"), 0);
  EXPECT_EQ(info.value, 42);
  ASSERT_NE(info.textList, nullptr);  // the referred node's list
  EXPECT_EQ(info.textList->count, 2);
  EXPECT_EQ(std::wcscmp(info.textList->texts[1], L"two"), 0);
  EXPECT_EQ(info.textList->numbers[0], 1.5f);
  QVEUtil::FreeNodeInfo(&info);
  EXPECT_EQ(info.textList, nullptr);
  FakeNode dangling{L"x", UnicodeString(), L"missing", 1, {}};
  EXPECT_FALSE(QVEUtil::FillNodeInfo(&frag, &dangling, &info));
  FakeNode bare{L"y", UnicodeString(), UnicodeString(), 1, {}};
  ASSERT_TRUE(QVEUtil::FillNodeInfo(&frag, &bare, &info));  // own empty list: none
  EXPECT_EQ(info.textList, nullptr);
  EXPECT_EQ(info.extraText, nullptr);
  QVEUtil::FreeNodeInfo(&info);
  EXPECT_FALSE((QVEUtil::FillNodeInfo<FakeFrag, FakeNode>(nullptr, &bare, &info)));
}
