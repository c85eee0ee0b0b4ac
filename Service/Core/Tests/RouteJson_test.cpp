// The JSON writer and the HTML escaping every route uses.
#include <gtest/gtest.h>

#include <string>

#include "Service/Core/Source/RouteGuard.h"

namespace {

TEST(RouteJson, KeysAreSortedAndAnUnwritableAnswerIsAFailure) {
  // The sync routes wrote keys unsorted; five writers answered {} when the
  // object could not be written, which a client could read as success.
  auto object = NSDictionary::of({{"b"_ns, box(1)}, {"a"_ns, box(2)}, {"c"_ns, "x"_ns}});
  EXPECT_EQ(route_guard::JsonText(object), R"({"a":2,"b":1,"c":"x"})");
  auto unwritable = NSDictionary::of({{"data"_ns, NSData::dataWithBytes_length("x", 1)}});
  EXPECT_EQ(route_guard::JsonText(unwritable), R"({"result":1})");
  LocalHTTPResponse out;
  route_guard::Json(out, unwritable, 201);
  EXPECT_EQ(out.status, 201);
  EXPECT_EQ(out.contentType, "application/json; charset=utf-8");
  EXPECT_EQ(out.body, R"({"result":1})");
}

}  // namespace

namespace {

TEST(RouteHtml, AllFiveMarkupCharactersAreEscaped) {
  // The currency pages' escaper left "'" bare (a single-quoted attribute
  // could be left by a value); the others wrote it &#39;.
  const struct {
    const char* text;
    const char* html;
  } cases[] = {
      {"plain 漱", "plain 漱"},       {"<b>&</b>", "&lt;b&gt;&amp;&lt;/b&gt;"},
      {R"(a"b'c)", "a&quot;b&#39;c"}, {"' onmouseover='x", "&#39; onmouseover=&#39;x"},
      {"&amp;", "&amp;amp;"},         {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(route_guard::HtmlEscaped(c.text), c.html) << c.text;
}

}  // namespace
