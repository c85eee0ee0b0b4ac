// The answer-field reader: numbers in either form, and those that do not fit
// their type refused rather than clamped or cast.
#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"

#include <gtest/gtest.h>

#include <string>

#include "Platform/Data/Header/NSJSONSerialization.h"

namespace {

namespace A = NSDictionary_QvAnswer;
using A::Field;

Ref<NSDictionary> Json(const std::string& text) {
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      NSData::dataWithBytes_length(text.data(), text.size()), 0, nullptr));
}

TEST(AnswerFields, WholeNumbersInEitherFormAndOnlyInRange) {
  struct Case {
    const char* value;  // the JSON of "v"
    long long lo, hi;
    Field field;
    long long read;
  } cases[] = {
      {"42", LLONG_MIN, LLONG_MAX, Field::Read, 42},
      {"\"42\"", LLONG_MIN, LLONG_MAX, Field::Read, 42},
      {"\" -7 coins\"", LLONG_MIN, LLONG_MAX, Field::Read, -7},
      {"3.9", LLONG_MIN, LLONG_MAX, Field::Read, 3},
      {"true", LLONG_MIN, LLONG_MAX, Field::Read, 1},
      {"9223372036854775807", LLONG_MIN, LLONG_MAX, Field::Read, LLONG_MAX},
      {"\"9223372036854775807\"", LLONG_MIN, LLONG_MAX, Field::Read, LLONG_MAX},
      {"-9223372036854775808", LLONG_MIN, LLONG_MAX, Field::Read, LLONG_MIN},
      {"\"-9223372036854775808\"", LLONG_MIN, LLONG_MAX, Field::Read, LLONG_MIN},
      // Past 64 bits, as a number of each kind and as text.
      {"9223372036854775808", LLONG_MIN, LLONG_MAX, Field::Refused, 0},
      {"18446744073709551615", LLONG_MIN, LLONG_MAX, Field::Refused, 0},
      {"20777777777777777019", LLONG_MIN, LLONG_MAX, Field::Refused, 0},
      {"-1e19", LLONG_MIN, LLONG_MAX, Field::Refused, 0},
      {"1e300", LLONG_MIN, LLONG_MAX, Field::Refused, 0},
      {"\"9223372036854775808\"", LLONG_MIN, LLONG_MAX, Field::Refused, 0},
      {"\"-9223372036854775809\"", LLONG_MIN, LLONG_MAX, Field::Refused, 0},
      // Outside the caller's range.
      {"2147483648", INT32_MIN, INT32_MAX, Field::Refused, 0},
      {"-1", 0, LLONG_MAX, Field::Refused, 0},
      // Not numbers.
      {"\"\"", LLONG_MIN, LLONG_MAX, Field::Absent, 0},
      {"\"coins\"", LLONG_MIN, LLONG_MAX, Field::Absent, 0},
      {"null", LLONG_MIN, LLONG_MAX, Field::Absent, 0},
      {"[1]", LLONG_MIN, LLONG_MAX, Field::Absent, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto d = Json(std::string("{\"v\":") + c.value + "}");
    ASSERT_TRUE(d);
    long long out = 12345;
    EXPECT_EQ(A::wholeNumberOf(d, "v", &out, c.lo, c.hi), c.field);
    EXPECT_EQ(out, c.field == Field::Read ? c.read : 12345) << "left alone unless read";
    if (c.lo == LLONG_MIN && c.hi == LLONG_MAX) {
      long long tested = 12345;
      EXPECT_EQ(A::hasWholeNumber(d->objectForKey("v"_ns), &tested), c.field == Field::Read);
      EXPECT_EQ(A::hasWholeNumber(d, "v", &tested), c.field == Field::Read);
      EXPECT_EQ(tested, out);
    }
  }
  long long out = 0;
  EXPECT_EQ(A::wholeNumberOf(Json("{}"), "v", &out), Field::Absent);
  EXPECT_EQ(A::wholeNumberOf(nullptr, "v", &out), Field::Absent);
}

TEST(AnswerFields, StrictWholeNumbersAreJsonNumbersOnly) {
  struct Case {
    const char* value;
    Field field;
    long long read;
  } cases[] = {
      {"42", Field::Read, 42},         {"3.9", Field::Read, 3},
      {"\"42\"", Field::Absent, 0},    {"true", Field::Absent, 0},
      {"1e300", Field::Refused, 0},    {"18446744073709551615", Field::Refused, 0},
      {"null", Field::Absent, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto d = Json(std::string("{\"v\":") + c.value + "}");
    ASSERT_TRUE(d);
    long long out = 12345, byName = 12345;
    EXPECT_EQ(A::strictWholeNumberOf(d, "v", &out), c.field);
    EXPECT_EQ(A::strictWholeNumberOf(d, "v"_ns, &byName), c.field);
    EXPECT_EQ(out, c.field == Field::Read ? c.read : 12345);
    EXPECT_EQ(byName, out);
  }
  long long out = 0;
  EXPECT_EQ(A::strictWholeNumberOf(Json(R"({"v":-1})"), "v", &out, 0, 10), Field::Refused);
}

TEST(AnswerFields, WholeNumbersWithAFallback) {
  // Refused and absent alike give the fallback; a text that only starts
  // with a number reads it, as everywhere else in the app ("12abc" was
  // refused by the cloud shelf's own reader).
  auto d = Json(R"({"n":12,"t":"12abc","big":9223372036854775808,"s":"x","f":true})");
  ASSERT_TRUE(d);
  EXPECT_EQ(A::wholeNumberOr(d, "n", -1), 12);
  EXPECT_EQ(A::wholeNumberOr(d, "n"_ns, -1), 12);
  EXPECT_EQ(A::wholeNumberOr(d, "t"_ns, -1), 12);
  EXPECT_EQ(A::wholeNumberOr(d, "big", -1), -1);
  EXPECT_EQ(A::wholeNumberOr(d, "s", -1), -1);
  EXPECT_EQ(A::wholeNumberOr(d, "f", -1), 1);
  EXPECT_EQ(A::wholeNumberOr(d, "none", 7), 7);
  EXPECT_EQ(A::wholeNumberOr(nullptr, "n", 7), 7);
  EXPECT_EQ(A::wholeNumberOr(d, Ref<NSString>(), 7), 7);
}

TEST(AnswerFields, RealsAreFinite) {
  struct Case {
    const char* value;
    Field field;
    double read;
  } cases[] = {
      {"1.25", Field::Read, 1.25},
      {"\"-0.5\"", Field::Read, -0.5},
      {"\".5\"", Field::Read, 0.5},
      {"20777777777777777019", Field::Read, 20777777777777777019.0},
      {"\"1e400\"", Field::Refused, 0},
      {"\"x\"", Field::Absent, 0},
      {"\"-\"", Field::Absent, 0},
      {"{}", Field::Absent, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    double out = 7;
    EXPECT_EQ(A::realOf(Json(std::string("{\"v\":") + c.value + "}"), "v", &out), c.field);
    EXPECT_EQ(out, c.field == Field::Read ? c.read : 7);
    double tested = 7;
    EXPECT_EQ(A::hasReal(Json(std::string("{\"v\":") + c.value + "}")->objectForKey("v"_ns), &tested),
              c.field == Field::Read);
    EXPECT_EQ(tested, out);
  }
}

TEST(AnswerFields, Texts) {
  struct Case {
    const char* value;  // the JSON of "v"
    const char* text;   // nullptr: no text
  } cases[] = {
      {"\"Title\"", "Title"},
      {"\"\"", ""},
      {"42", "42"},
      {"-3", "-3"},
      {"1.5", "1.5"},
      {"18446744073709551615", "18446744073709551615"},
      // Some copies read true as "1", others as no text: a boolean is no
      // text, so none does now.
      {"true", nullptr},
      {"false", nullptr},
      // One copy read anything as its description.
      {"null", nullptr},
      {"[\"a\"]", nullptr},
      {"{\"a\":1}", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto d = Json(std::string("{\"v\":") + c.value + "}");
    ASSERT_TRUE(d);
    for (auto text : {A::textOf(d, "v"), A::textOf(d, "v"_ns), A::textOf(d->objectForKey("v"_ns))}) {
      if (c.text)
        EXPECT_EQ(text ? text->utf8() : "(nil)", c.text);
      else
        EXPECT_FALSE(text);
    }
  }
  EXPECT_FALSE(A::textOf(Json("{}"), "v"));
  EXPECT_FALSE(A::textOf(nullptr, "v"));
  EXPECT_FALSE(A::textOf(Json("{}"), Ref<NSString>()));
}

TEST(AnswerFields, ResultCodes) {
  struct Case {
    const char* json;
    long long result;
  } cases[] = {
      {R"({"result":0})", 0},
      {R"({"result":74})", 74},
      {R"({"result":"88"})", 88},
      {R"({"result":""})", A::kNoResult},
      {R"({"result":"ok"})", A::kNoResult},  // not a code, so not a success either
      {R"({})", A::kNoResult},
      {R"({"result":20777777777777777019,"":[7]})", A::kNoResult},
      {R"({"result":-1e300})", A::kNoResult},
      {R"({"result":0.5})", A::kNoResult},
      {R"({"result":3.0})", 3},
      // Some copies read false as 0, a success; a boolean is no code.
      {R"({"result":false})", A::kNoResult},
      {R"({"result":true})", A::kNoResult},
  };
  for (const auto& c : cases) EXPECT_EQ(A::resultOf(Json(c.json)), c.result) << c.json;
  EXPECT_EQ(A::resultOf(nullptr), A::kNoResult);
}

TEST(AnswerFields, IdTexts) {
  struct Case {
    const char* value;
    const char* text;  // nullptr: no id
  } cases[] = {
      {"\"S/1\"", "S/1"}, {"42", "42"},       {"42.0", "42"},    {"-3", "-3"},
      {"1.5", nullptr},   {"1e300", nullptr}, {"true", nullptr}, {"18446744073709551615", nullptr},
      {"[]", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto d = Json(std::string("{\"v\":") + c.value + "}");
    for (auto text : {A::idTextOf(d->objectForKey("v"_ns)), A::idTextOf(d, "v")}) {
      if (c.text)
        EXPECT_EQ(text ? text->utf8() : "(nil)", c.text);
      else
        EXPECT_FALSE(text);
    }
  }
  EXPECT_FALSE(A::idTextOf(nullptr, "v"));
}

}  // namespace
