// Break opportunities by the UAX #14 pair table over a direct BMP property
// table; classes above U+FFFF come from a sorted range table.
#include "Engine/LayoutForge/Unicode/Header/LineBreak.h"

#include <cstring>

namespace {

struct Run {
  uint32_t first;
  uint32_t last;
  uint32_t props;
};

constexpr Run kBmpRuns[] = {
#define LB_BMP_RUN(first, last, props) {first, last, props},
#include "Engine/LayoutForge/Unicode/LineBreakTable.inc"
#undef LB_BMP_RUN
};

constexpr LG_LB_RANGE kSuppRanges[] = {
#define LB_SUPP_RANGE(first, last, cls) {first, last, cls},
#include "Engine/LayoutForge/Unicode/LineBreakTable.inc"
#undef LB_SUPP_RANGE
};

constexpr std::array<uint32_t, 65536> BuildProps() {
  std::array<uint32_t, 65536> out{};
  for (const Run& r : kBmpRuns)
    for (uint32_t c = r.first; c <= r.last; ++c) out[c] = r.props;
  return out;
}

// The index over the supplementary ranges: the first entry whose end is not
// below the code point names the table to search.
struct SuppIndex {
  uint32_t end;
  const LG_LB_RANGE* table;
  int32_t count;
};
constexpr SuppIndex kSuppIndex[] = {
    {0xFFFFFFFFu, kSuppRanges, static_cast<int32_t>(std::size(kSuppRanges))},
};

constexpr LG_LB_RANGE kEn[] = {
    {0x2018, 0x2018, LGLB_OP}, {0x201C, 0x201C, LGLB_OP}, {0x201D, 0x201D, LGLB_CL},
    {0, 0, LGLB_UNDEFINED}};
constexpr LG_LB_RANGE kDe[] = {
    {0x00AB, 0x00AB, LGLB_CL}, {0x00BB, 0x00BB, LGLB_OP}, {0x2018, 0x2018, LGLB_CL},
    {0x201C, 0x201C, LGLB_CL}, {0x2039, 0x2039, LGLB_CL}, {0x203A, 0x203A, LGLB_OP},
    {0, 0, LGLB_UNDEFINED}};
// Spanish and French
constexpr LG_LB_RANGE kEs[] = {
    {0x00AB, 0x00AB, LGLB_OP}, {0x00BB, 0x00BB, LGLB_CL}, {0x2018, 0x2018, LGLB_OP},
    {0x201C, 0x201C, LGLB_OP}, {0x201D, 0x201D, LGLB_CL}, {0x2039, 0x2039, LGLB_OP},
    {0x203A, 0x203A, LGLB_CL}, {0, 0, LGLB_UNDEFINED}};
constexpr LG_LB_RANGE kRu[] = {
    {0x00AB, 0x00AB, LGLB_OP}, {0x00BB, 0x00BB, LGLB_CL}, {0x201C, 0x201C, LGLB_CL},
    {0, 0, LGLB_UNDEFINED}};
constexpr LG_LB_RANGE kZh[] = {
    {0x2018, 0x2018, LGLB_OP}, {0x2019, 0x2019, LGLB_CL}, {0x201C, 0x201C, LGLB_OP},
    {0x201D, 0x201D, LGLB_CL}, {0, 0, LGLB_UNDEFINED}};

struct Tailoring {
  const char* name;
  const LG_LB_RANGE* table;
  int32_t count;
};
constexpr Tailoring kTailorings[] = {
    {"en", kEn, 4}, {"de", kDe, 7}, {"es", kEs, 8}, {"fr", kEs, 8}, {"ru", kRu, 4}, {"zh", kZh, 5},
};

// Pair table, rows the class before the break, columns the class after it.
enum : uint8_t { kDirect, kIndirect, kCmIndirect, kCmProhibited, kProhibited };
constexpr int kPairClasses = LGLB_JT;
constexpr const char* kPairRows[kPairClasses] = {
    // OP CL CP QU GL NS EX SY IS PR PO NU AL ID IN HY BA BB B2 ZW CM WJ H2 H3 JL JV JT
    "^^^^^^^^^^^^^^^^^^^^!^^^^^^",  // OP
    "_^^%%^^^^%%____%%__^#^_____",  // CL
    "_^^%%^^^^%%%%__%%__^#^_____",  // CP
    "^^^%%%^^^%%%%%%%%%%^#^%%%%%",  // QU
    "%^^%%%^^^%%%%%%%%%%^#^%%%%%",  // GL
    "_^^%%%^^^______%%__^#^_____",  // NS
    "_^^%%%^^^______%%__^#^_____",  // EX
    "_^^%%%^^^__%___%%__^#^_____",  // SY
    "_^^%%%^^^__%%__%%__^#^_____",  // IS
    "%^^%%%^^^__%%%_%%__^#^%%%%%",  // PR
    "%^^%%%^^^__%%__%%__^#^_____",  // PO
    "%^^%%%^^^%%%%_%%%__^#^_____",  // NU
    "%^^%%%^^^__%%_%%%__^#^_____",  // AL
    "_^^%%%^^^_%___%%%__^#^_____",  // ID
    "_^^%%%^^^_____%%%__^#^_____",  // IN
    "_^^%_%^^^__%___%%__^#^_____",  // HY
    "_^^%_%^^^______%%__^#^_____",  // BA
    "%^^%%%^^^%%%%%%%%%%^#^%%%%%",  // BB
    "_^^%%%^^^______%%_^^#^_____",  // B2
    "___________________^_______",  // ZW
    "%^^%%%^^^__%%_%%%__^#^_____",  // CM
    "%^^%%%^^^%%%%%%%%%%^#^%%%%%",  // WJ
    "_^^%%%^^^_%___%%%__^#^___%%",  // H2
    "_^^%%%^^^_%___%%%__^#^____%",  // H3
    "_^^%%%^^^_%___%%%__^#^%%%%_",  // JL
    "_^^%%%^^^_%___%%%__^#^___%%",  // JV
    "_^^%%%^^^_%___%%%__^#^____%",  // JT
};

constexpr std::array<std::array<uint8_t, kPairClasses>, kPairClasses> BuildPairs() {
  std::array<std::array<uint8_t, kPairClasses>, kPairClasses> out{};
  for (int r = 0; r < kPairClasses; ++r) {
    for (int c = 0; c < kPairClasses; ++c) {
      switch (kPairRows[r][c]) {
        case '_': out[r][c] = kDirect; break;
        case '%': out[r][c] = kIndirect; break;
        case '#': out[r][c] = kCmIndirect; break;
        case '!': out[r][c] = kCmProhibited; break;
        default: out[r][c] = kProhibited; break;
      }
    }
  }
  return out;
}
constexpr auto kPairs = BuildPairs();

// Binary search of ranges sorted by first code point; a trailing {0, 0}
// entry only ever matches code point 0 and is harmless.
int32_t FindRange(const LG_LB_RANGE* table, int32_t count, uint32_t c) {
  int32_t lo = 0;
  int32_t hi = count - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (c < table[mid].first) {
      hi = mid - 1;
    } else if (c > table[mid].last) {
      lo = mid + 1;
    } else {
      return table[mid].cls;
    }
  }
  return LGLB_UNDEFINED;
}

int32_t SupplementaryClass(uint32_t c) {
  for (const SuppIndex& entry : kSuppIndex) {
    if (entry.end >= c) {
      const int32_t cls = FindRange(entry.table, entry.count, c);
      return cls == LGLB_UNDEFINED ? LGLB_XX : cls;
    }
  }
  return LGLB_XX;
}

bool StartsWith(const char* language, const char* prefix) {
  return language != nullptr && language[0] == prefix[0] && language[1] == prefix[1];
}

// A class as the pair table sees it.
int32_t Resolve(int32_t cls, bool eastAsian) {
  switch (cls) {
    case LGLB_AI: return eastAsian ? LGLB_ID : LGLB_AL;
    case LGLB_SA:
    case LGLB_SG:
    case LGLB_XX:
    case LGLB_UNDEFINED: return LGLB_AL;
    default: return cls;
  }
}

// At the start of a line LF and NL are mandatory breaks and a space glues.
// A contingent break there acts as it does elsewhere, as BA, so that the
// current class always lies in the pair table.
int32_t AtLineStart(int32_t cls) {
  if (cls == LGLB_LF || cls == LGLB_NL) return LGLB_BK;
  if (cls == LGLB_SP) return LGLB_WJ;
  if (cls == LGLB_CB) return LGLB_BA;
  return cls;
}

}  // namespace

constinit const std::array<uint32_t, 65536> LG_CHAR_PROPS = BuildProps();

const LG_LB_RANGE* get_lb_tailoring(const char* language, int32_t* count) {
  if (language != nullptr && language[0] != '\0') {
    for (const Tailoring& t : kTailorings) {
      if (StartsWith(language, t.name)) {
        if (count) *count = t.count;
        return t.table;
      }
    }
  }
  if (count) *count = 0;
  return nullptr;
}

int32_t get_char_lb_class_default(uint32_t codePoint, const LG_LB_RANGE* tailoring, int32_t count) {
  if (codePoint > 0x10FFFF) return LGLB_XX;
  if (tailoring != nullptr && count > 0) {
    const int32_t cls = FindRange(tailoring, count, codePoint);
    if (cls != LGLB_UNDEFINED && cls != LGLB_XX) return cls;
  }
  if (codePoint <= 0xFFFF) return LGCP_CLASS(LG_CHAR_PROPS[codePoint]);
  return SupplementaryClass(codePoint);
}

void set_linebreaks(const uint32_t* text, size_t length, const char* language, char* actions) {
  if (text == nullptr || actions == nullptr || length == 0 || text[0] == 0) return;
  int32_t tailoringCount = 0;
  const LG_LB_RANGE* tailoring = get_lb_tailoring(language, &tailoringCount);
  const bool eastAsian =
      StartsWith(language, "zh") || StartsWith(language, "ja") || StartsWith(language, "ko");

  auto classOf = [&](uint32_t c) -> int32_t {
    if (c <= 0xFFFF) {
      const uint32_t props = LG_CHAR_PROPS[c];
      if ((props & LGCP_LANG_TAILORED) == 0) return LGCP_CLASS(props);
    }
    return get_char_lb_class_default(c, tailoring, tailoringCount);
  };

  int32_t cur = AtLineStart(Resolve(classOf(text[0]), eastAsian));
  int32_t last = LGLB_UNDEFINED;  // unresolved class of the previous character
  size_t i = 1;
  for (; i < length && text[i] != 0; ++i) {
    const int32_t raw = classOf(text[i]);
    char& prev = actions[i - 1];
    if (cur == LGLB_BK || (cur == LGLB_CR && raw != LGLB_LF)) {
      prev = LGLB_MUST_BREAK;
      cur = AtLineStart(Resolve(raw, eastAsian));
      last = raw;
      continue;
    }
    switch (raw) {
      case LGLB_SP:
        prev = LGLB_NO_BREAK;
        last = raw;
        continue;
      case LGLB_BK:
      case LGLB_LF:
      case LGLB_NL:
        prev = LGLB_NO_BREAK;
        cur = LGLB_BK;
        last = raw;
        continue;
      case LGLB_CR:
        prev = LGLB_NO_BREAK;
        cur = LGLB_CR;
        last = raw;
        continue;
      case LGLB_CB:
        prev = LGLB_ALLOW_BREAK;
        cur = LGLB_BA;
        last = raw;
        continue;
      default:
        break;
    }
    const int32_t next = Resolve(raw, eastAsian);
    const bool afterSpace = last == LGLB_SP;
    last = raw;
    switch (kPairs[cur - 1][next - 1]) {
      case kDirect:
        prev = LGLB_ALLOW_BREAK;
        break;
      case kIndirect:
      case kCmIndirect:
        prev = afterSpace ? LGLB_ALLOW_BREAK : LGLB_NO_BREAK;
        break;
      case kCmProhibited:
        prev = LGLB_NO_BREAK;
        if (!afterSpace) continue;  // the mark joins the character before it
        break;
      default:
        prev = LGLB_NO_BREAK;
        break;
    }
    cur = next;
  }
  actions[i - 1] = LGLB_MUST_BREAK;
  if (i < length) std::memset(actions + i, LGLB_INSIDE_CHAR, length - i);
}
