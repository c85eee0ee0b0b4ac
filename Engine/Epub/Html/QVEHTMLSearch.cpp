// Text search with snippets, and finding a stored excerpt again after the
// book changed.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "Engine/Epub/Html/Header/QVEHTMLPieceIterators.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Kernel/Lang/Header/CharClass.h"
#include "Engine/Kernel/Lang/Header/WordSegment.h"

namespace {

typedef std::pair<int64_t, int64_t> Anchor;  // atom index, text index

constexpr wchar_t kLineFeed = 10;
constexpr wchar_t kCarriageReturn = 13;
// An excerpt longer than this is not relocated: the segment searches scan
// the chapter once per segment.
constexpr size_t kMaxExcerptLength = 1 << 16;
// The unescaping rounds stop here; each round shortens the text, so only a
// pathological excerpt gets near it.
constexpr int kMaxUnescapeRounds = 64;

QV_FLOWPOSITION At(int32_t chapter, int64_t paragraph, int64_t atom) {
  QV_FLOWPOSITION p;
  p.chapter = chapter;
  p.paragraph = static_cast<int32_t>(paragraph);
  p.atom = static_cast<int32_t>(atom);
  return p;
}

inline wchar_t Lower(wchar_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? static_cast<wchar_t>(c + 32) : c;
  return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

bool IsLineEnd(wchar_t c) { return c == kLineFeed || c == kCarriageReturn; }

// Atom of a text index: from the last anchor at or before it.
int64_t AtomOfText(const std::vector<Anchor>& anchors, int64_t j) {
  auto it = std::upper_bound(anchors.begin(), anchors.end(), j,
                             [](int64_t v, const Anchor& a) { return v < a.second; });
  if (it == anchors.begin()) return j;
  --it;
  return it->first + (j - it->second);
}

bool IsSeparator(wchar_t c) {
  if (c == kLineFeed || c == kCarriageReturn) return true;
  if (c < 0x80) return IsAsciiSymbol(c);
  if (c >= 160 && c <= 191) return true;
  return IsCJKSymbol(c);
}

bool IsTrimmedSpace(wchar_t c) {
  return (c >= 9 && c <= 13) || c == 32 || c == 160 || (c >= 8192 && c <= 8205) || c == 12288;
}

// A piece of the excerpt and where it was found in the book.
struct Segment {
  size_t start = 0;  // excerpt indexes, end exclusive
  size_t end = 0;
  bool found = false;
  QV_FLOWPOSITION foundStart;
  QV_FLOWPOSITION foundEnd;
  size_t Length() const { return end - start; }
};

void TrimInto(const std::wstring& text, size_t start, size_t end, bool separators,
              std::vector<Segment>* out) {
  while (start < end && (IsTrimmedSpace(text[start]) || (separators && IsSeparator(text[start]))))
    ++start;
  while (end > start &&
         (IsTrimmedSpace(text[end - 1]) || (separators && IsSeparator(text[end - 1]))))
    --end;
  if (start >= end) return;
  Segment s;
  s.start = start;
  s.end = end;
  out->push_back(s);
}

std::vector<Segment> SplitAtSymbols(const std::wstring& text) {
  std::vector<Segment> out;
  size_t runStart = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || IsSeparator(text[i])) {
      if (i > runStart) TrimInto(text, runStart, i, false, &out);
      runStart = i + 1;
    }
  }
  return out;
}

// Words of text[from, to) by the engine's segmenter; false when it fails.
bool SplitWords(const std::wstring& text, size_t from, size_t to, std::vector<Segment>* out) {
  out->clear();
  if (from >= to) return false;
  const UnicodeString part(text.data() + from, to - from);
  std::vector<uint32_t> ends;
  if (!SegmentWords(part, ends, QVEHTMLGetWordSegmenter())) return false;
  size_t start = 0;
  for (uint32_t e : ends) {
    const size_t end = std::min<size_t>(e, to - from);
    if (end <= start) continue;
    TrimInto(text, from + start, from + end, true, out);
    start = end;
  }
  return true;
}

void ReplaceAll(std::wstring* text, const wchar_t* what, const wchar_t* with, bool* changed) {
  const size_t n = std::wcslen(what);
  size_t at = 0;
  while ((at = text->find(what, at)) != std::wstring::npos) {
    text->replace(at, n, with);
    at += std::wcslen(with);
    *changed = true;
  }
}

std::wstring Unescape(const wchar_t* excerpt) {
  std::wstring text(excerpt);
  for (int round = 0; round < kMaxUnescapeRounds; ++round) {
    bool changed = false;
    ReplaceAll(&text, L"&lt;", L"<", &changed);
    ReplaceAll(&text, L"&gt;", L">", &changed);
    ReplaceAll(&text, L"<\x56FE>", L"", &changed);
    ReplaceAll(&text, L"&amp;", L"&", &changed);
    ReplaceAll(&text, L"&#x0A;", L"\n", &changed);
    if (!changed) break;
  }
  return text;
}

}  // namespace

bool QVEHTMLStructureFrag::IsSearchedParagraph(size_t index) const {
  if (IsObjectOnlyParagraph(static_cast<int>(index))) return false;
  for (const QVEHTMLPositionRange& g : galleries_) {
    const uint32_t first = static_cast<uint32_t>(g.start.paragraph);
    const uint32_t last = static_cast<uint32_t>(g.end.paragraph);
    if (first <= index && index < last) return false;
  }
  return true;
}

void QVEHTMLStructureFrag::BuildSearchText(size_t index, std::vector<wchar_t>* text,
                                           std::vector<Anchor>* anchors) const {
  text->clear();
  anchors->clear();
  int64_t a = 0;
  for (const HTMLContentPiece& piece : paragraphs_[index]) {
    switch (piece.kind) {
      case QVE_PIECE_TEXT:
        if (piece.text) {
          anchors->emplace_back(a, static_cast<int64_t>(text->size()));
          text->insert(text->end(), piece.text, piece.text + std::wcslen(piece.text));
        }
        break;
      case QVE_PIECE_BREAK:
        anchors->emplace_back(a, static_cast<int64_t>(text->size()));
        text->push_back(kLineFeed);
        break;
      case QVE_PIECE_RUBY:
        if (piece.rubyGroup) {
          int64_t inner = a;
          for (const HTMLContentPiece& base : piece.rubyGroup->basePieces) {
            if (base.kind == QVE_PIECE_TEXT && base.text) {
              anchors->emplace_back(inner, static_cast<int64_t>(text->size()));
              text->insert(text->end(), base.text, base.text + std::wcslen(base.text));
            }
            inner += GetPieceAtomCount(base);
          }
        }
        break;
      default:
        break;
    }
    a += GetPieceAtomCount(piece);
  }
}

int32_t QVEHTMLStructureFrag::FindText(const QV_FLOWPOSITION& from, const wchar_t* pattern,
                                       int maxCount, QV_FLOWPOSITION** results,
                                       int* resultCount) const {
  if (from.chapter != chapterIndex_ ||
      static_cast<uint32_t>(from.paragraph) >= paragraphs_.size())
    return 5;
  if (!pattern || !*pattern || !results || !resultCount) return 5;
  *results = nullptr;
  *resultCount = 0;
  const int64_t limit = maxCount < 0 ? std::numeric_limits<int64_t>::max()
                                     : 2 * static_cast<int64_t>(maxCount);
  const size_t patternLength = std::wcslen(pattern);
  std::vector<QV_FLOWPOSITION> found;
  try {
    std::vector<wchar_t> lowered(pattern, pattern + patternLength);
    for (wchar_t& c : lowered) c = Lower(c);
    std::vector<wchar_t> text;
    std::vector<Anchor> anchors;
    const wchar_t first = lowered[0];
    for (size_t p = static_cast<uint32_t>(from.paragraph); p < paragraphs_.size(); ++p) {
      if (!IsSearchedParagraph(p)) continue;
      BuildSearchText(p, &text, &anchors);
      const size_t n = text.size();
      const wchar_t* t = text.data();
      size_t i = 0;
      while (n - i >= patternLength) {
        size_t j = i;
        const size_t lastStart = n - patternLength;
        bool hit = false;
        for (; j <= lastStart; ++j) {
          if (Lower(t[j]) != first) continue;
          size_t k = 1;
          while (k < patternLength && Lower(t[j + k]) == lowered[k]) ++k;
          if (k == patternLength) {
            hit = true;
            break;
          }
        }
        if (!hit) break;
        const int64_t startAtom = AtomOfText(anchors, static_cast<int64_t>(j));
        const bool beforeFrom = p == static_cast<uint32_t>(from.paragraph) &&
                                startAtom < static_cast<uint32_t>(from.atom);
        if (!beforeFrom) {
          found.push_back(At(chapterIndex_, static_cast<int64_t>(p), startAtom));
          found.push_back(At(chapterIndex_, static_cast<int64_t>(p),
                             AtomOfText(anchors, static_cast<int64_t>(j + patternLength - 1)) + 1));
        }
        i = j + patternLength;
        if (static_cast<int64_t>(found.size()) >= limit) break;
      }
      if (static_cast<int64_t>(found.size()) >= limit) break;
    }
  } catch (const std::bad_alloc&) {
    return 8;
  }
  if (found.empty()) return 0;
  auto* array = static_cast<QV_FLOWPOSITION*>(std::malloc(found.size() * sizeof(QV_FLOWPOSITION)));
  if (!array) return 8;
  std::copy(found.begin(), found.end(), array);
  *results = array;
  *resultCount = static_cast<int>(found.size() / 2);
  return 0;
}

int32_t QVEHTMLStructureFrag::GetMatchSnippet(const QV_FLOWPOSITION& match,
                                              const wchar_t* pattern, const wchar_t* ellipsis,
                                              unsigned maxLength, wchar_t* buffer,
                                              size_t capacity, int* matchStart,
                                              int* matchEnd) const {
  if (!pattern || !*pattern || match.chapter != chapterIndex_ || !buffer ||
      static_cast<uint32_t>(match.paragraph) >= paragraphs_.size() || !matchStart || !matchEnd)
    return 5;
  if (!ellipsis) ellipsis = L"";
  const size_t e = std::wcslen(ellipsis);
  // Checked: 2 x ellipsis + maxLength + 1 characters must fit.
  if (e > capacity / 2 || capacity - 2 * e < static_cast<size_t>(maxLength) + 1) return 5;
  *matchStart = 0;
  *matchEnd = 0;
  std::vector<wchar_t> text;
  std::vector<Anchor> anchors;
  try {
    BuildSearchText(static_cast<uint32_t>(match.paragraph), &text, &anchors);
  } catch (const std::bad_alloc&) {
    return 8;
  }
  const int64_t atom = static_cast<uint32_t>(match.atom);
  auto it = std::upper_bound(anchors.begin(), anchors.end(), atom,
                             [](int64_t v, const Anchor& a) { return v < a.first; });
  if (it == anchors.begin()) return 5;  // before the first text segment
  --it;
  const size_t n = text.size();
  const size_t m = static_cast<size_t>(std::min<int64_t>(it->second + (atom - it->first),
                                                         static_cast<int64_t>(n)));
  const size_t L = std::wcslen(pattern);
  const size_t shown = std::min<size_t>(std::min<size_t>(L, maxLength), n - m);
  size_t lead = 0;
  size_t trail = 0;
  if (L < maxLength) {
    const size_t room = (maxLength - L + 1) / 2;
    while (lead < room && lead < m && !IsLineEnd(text[m - lead - 1])) ++lead;
    const size_t after = m + shown;
    const size_t trailRoom = maxLength - L - lead;
    while (trail < trailRoom && after + trail < n && !IsLineEnd(text[after + trail])) ++trail;
  }
  const size_t first = m - lead;
  const size_t last = m + shown + trail;  // exclusive
  wchar_t* out = buffer;
  if (first > 0 && e > 0 && !IsLineEnd(text[first - 1])) {
    std::wmemcpy(out, ellipsis, e);
    out += e;
    *matchStart = static_cast<int>(e);
  }
  *matchStart += static_cast<int>(lead);
  *matchEnd = *matchStart + static_cast<int>(std::min<size_t>(L, maxLength));
  std::wmemcpy(out, text.data() + first, last - first);
  out += last - first;
  if (last < n && e > 0 && !IsLineEnd(text[last])) {
    std::wmemcpy(out, ellipsis, e);
    out += e;
  }
  *out = 0;
  return 0;
}

bool QVEHTMLStructureFrag::FindInWindow(const wchar_t* chars, size_t length,
                                        const QV_FLOWPOSITION& windowStart,
                                        const QV_FLOWPOSITION& windowEnd, bool forward,
                                        QV_FLOWPOSITION* foundStart,
                                        QV_FLOWPOSITION* foundEnd) const {
  if (length == 0 || !(windowStart < windowEnd) || paragraphs_.empty()) return false;
  const int64_t count = static_cast<int64_t>(paragraphs_.size());
  std::vector<QV_FLOWPOSITION> runPositions;
  std::vector<int32_t> runOffsets;
  QVEHTMLTextCollector collector;
  collector.runPositions = &runPositions;
  collector.runOffsets = &runOffsets;
  // Position of a text index of the collected text: its run's start plus
  // the distance into the run.
  auto positionOf = [&](size_t index) {
    auto it = std::upper_bound(runOffsets.begin(), runOffsets.end(),
                               static_cast<int32_t>(index));
    const size_t r = static_cast<size_t>(it - runOffsets.begin()) - 1;
    QV_FLOWPOSITION p = runPositions[r];
    p.atom += static_cast<int32_t>(index - static_cast<size_t>(runOffsets[r]));
    return p;
  };
  auto search = [&](const QV_FLOWPOSITION& s, const QV_FLOWPOSITION& e) {
    runPositions.clear();
    runOffsets.clear();
    CollectText(s, e, &collector);
    const std::vector<uint32_t>& t = collector.text;
    if (t.size() < length || runOffsets.empty() || runOffsets.front() != 0) return false;
    const uint32_t* begin = t.data();
    const uint32_t* needle = reinterpret_cast<const uint32_t*>(chars);
    size_t at = std::string::npos;
    if (forward) {
      const uint32_t* hit = std::search(begin, begin + t.size(), needle, needle + length);
      if (hit != begin + t.size()) at = static_cast<size_t>(hit - begin);
    } else {
      const uint32_t* hit = std::find_end(begin, begin + t.size(), needle, needle + length);
      if (hit != begin + t.size()) at = static_cast<size_t>(hit - begin);
    }
    if (at == std::string::npos) return false;
    *foundStart = positionOf(at);
    QV_FLOWPOSITION lastChar = positionOf(at + length - 1);
    lastChar.atom += 1;
    *foundEnd = lastChar;
    return true;
  };
  if (forward) {
    QV_FLOWPOSITION cur = windowStart;
    while (cur < windowEnd && static_cast<uint32_t>(cur.paragraph) < count) {
      QV_FLOWPOSITION next = At(chapterIndex_, static_cast<uint32_t>(cur.paragraph) + 1, 0);
      const QV_FLOWPOSITION stepEnd = windowEnd < next ? windowEnd : next;
      if (search(cur, stepEnd)) return true;
      cur = next;
    }
    return false;
  }
  QV_FLOWPOSITION cur = windowEnd;
  if (cur.chapter != chapterIndex_ || static_cast<uint32_t>(cur.paragraph) >= count)
    cur = At(chapterIndex_, count, 0);
  while (windowStart < cur) {
    int64_t paragraph = static_cast<uint32_t>(cur.paragraph);
    if (cur.atom == 0) {
      if (paragraph == 0) break;
      --paragraph;
    }
    QV_FLOWPOSITION stepStart = At(chapterIndex_, paragraph, 0);
    if (stepStart < windowStart) stepStart = windowStart;
    if (search(stepStart, cur)) return true;
    cur = stepStart;
  }
  return false;
}

bool QVEHTMLStructureFrag::RelocateText(const wchar_t* excerpt, const QV_FLOWPOSITION& from,
                                        QV_FLOWPOSITION* start, QV_FLOWPOSITION* end, int* flag,
                                        int* found) const {
  if (flag) *flag = 0;
  if (found) *found = 0;
  if (!excerpt || !start || !end || !found) return true;
  try {
    const std::wstring text = Unescape(excerpt);
    if (text.size() > kMaxExcerptLength) return true;
    // Exact search first.
    {
      QV_FLOWPOSITION* results = nullptr;
      int count = 0;
      if (FindText(from, text.c_str(), 1, &results, &count) == 0 && count > 0) {
        *start = results[0];
        *end = results[1];
        *found = 1;
        std::free(results);
        return false;
      }
      std::free(results);
    }
    const QV_FLOWPOSITION chapterEnd = At(chapterIndex_ + 1, 0, 0);
    auto searchOne = [&](Segment& s, const QV_FLOWPOSITION& ws, const QV_FLOWPOSITION& we,
                         bool forward) {
      s.found = FindInWindow(text.data() + s.start, s.Length(), ws, we, forward, &s.foundStart,
                             &s.foundEnd);
      return s.found;
    };
    const double half = static_cast<double>(text.size()) / 2;
    // Forward and backward passes and the gap check over parts; false when
    // the forward pass finds nothing. u and w: the kept leftmost and
    // rightmost part; *foundCount: parts found backward.
    auto passes = [&](std::vector<Segment>& parts, bool fromWindow, size_t* u, size_t* w,
                      size_t* foundCount) {
      QV_FLOWPOSITION ws = from;
      size_t firstFound = parts.size();
      size_t lastFound = parts.size();
      for (size_t k = 0; k < parts.size(); ++k) {
        if (searchOne(parts[k], ws, chapterEnd, true)) {
          ws = parts[k].foundEnd;
          if (firstFound == parts.size()) firstFound = k;
          lastFound = k;
        }
      }
      if (firstFound == parts.size()) return false;
      const QV_FLOWPOSITION backStart = fromWindow ? from : parts[firstFound].foundStart;
      QV_FLOWPOSITION we = parts[lastFound].foundEnd;
      for (Segment& s : parts) s.found = false;
      *foundCount = 0;
      *u = parts.size();
      *w = parts.size();
      for (size_t k = lastFound + 1; k-- > 0;) {
        if (searchOne(parts[k], backStart, we, false)) {
          we = parts[k].foundStart;
          ++*foundCount;
          *u = k;
          if (*w == parts.size()) *w = k;
        }
      }
      if (*foundCount == 0) return true;
      double e = 0;
      for (const Segment& s : parts)
        if (s.found) e += static_cast<double>(s.Length());
      double b = static_cast<double>(parts[*u].Length());
      size_t prev = *u;
      for (size_t k = *u + 1; k <= *w; ++k) {
        if (!parts[k].found) continue;
        const size_t bookGap = GetText(parts[prev].foundEnd, parts[k].foundStart).GetLength();
        const double excerptGap = static_cast<double>(parts[k].start - parts[prev].end);
        if (half + excerptGap < static_cast<double>(bookGap)) {
          if (b > e / 2) {
            *w = prev;
          } else {
            *u = k;
          }
          break;
        }
        b += static_cast<double>(parts[k].Length());
        prev = k;
      }
      return true;
    };

    Segment left;
    Segment right;
    size_t count = 0;
    bool decided = false;
    std::vector<Segment> segments = SplitAtSymbols(text);
    if (!segments.empty()) {
      size_t u = 0;
      size_t w = 0;
      if (passes(segments, true, &u, &w, &count) && count > 0) {
        left = segments[u];
        right = segments[w];
        std::vector<Segment> words;
        if (u > 0 && SplitWords(text, 0, segments[u].start, &words) && !words.empty()) {
          const QV_FLOWPOSITION fs = left.foundStart;
          int64_t paragraph = static_cast<uint32_t>(fs.paragraph);
          if (fs.atom == 0 && paragraph > 0) --paragraph;
          const QV_FLOWPOSITION ws = At(fs.chapter, paragraph, 0);
          QV_FLOWPOSITION we = fs;
          size_t hits = 0;
          size_t leftmost = words.size();
          for (size_t k = words.size(); k-- > 0;) {
            if (searchOne(words[k], ws, we, false)) {
              we = words[k].foundStart;
              ++hits;
              leftmost = k;
            }
          }
          if (hits * 2 > words.size()) {
            left = words[leftmost];
            count += hits;
          }
        }
        if (w + 1 < segments.size() &&
            SplitWords(text, segments[w].end, text.size(), &words) && !words.empty()) {
          const QV_FLOWPOSITION fe = right.foundEnd;
          QV_FLOWPOSITION ws = fe;
          const QV_FLOWPOSITION we = At(fe.chapter, static_cast<uint32_t>(fe.paragraph) + 1, 0);
          size_t hits = 0;
          size_t rightmost = words.size();
          for (size_t k = 0; k < words.size(); ++k) {
            if (searchOne(words[k], ws, we, true)) {
              ws = words[k].foundEnd;
              ++hits;
              rightmost = k;
            }
          }
          if (hits * 2 > words.size()) {
            right = words[rightmost];
            count += hits;
          }
        }
        decided = true;
      }
    }
    if (!decided) {
      std::vector<Segment> words;
      if (!SplitWords(text, 0, text.size(), &words) || words.empty()) return true;
      size_t u = 0;
      size_t w = 0;
      if (!passes(words, false, &u, &w, &count)) return true;
      if (static_cast<double>(count) < 0.8 * static_cast<double>(words.size())) return true;
      if (count > 0) {
        left = words[u];
        right = words[w];
      }
    }
    if (count == 0) return true;

    // Widen while the book agrees with the excerpt, one character a step.
    QV_FLOWPOSITION s = left.foundStart;
    QV_FLOWPOSITION e = right.foundEnd;
    size_t es = left.start;
    while (es > 0 && s.atom > 0) {
      const QV_FLOWPOSITION before = At(s.chapter, static_cast<uint32_t>(s.paragraph), s.atom - 1);
      const UnicodeString one = GetText(before, s);
      if (one.GetLength() != 1 || one.GetBuffer()[0] != text[es - 1]) break;
      s = before;
      --es;
    }
    size_t ee = right.end;
    while (ee < text.size()) {
      const QV_FLOWPOSITION after =
          At(e.chapter, static_cast<uint32_t>(e.paragraph), static_cast<int64_t>(e.atom) + 1);
      const UnicodeString one = GetText(e, after);
      if (one.GetLength() != 1 || one.GetBuffer()[0] != text[ee]) break;
      e = after;
      ++ee;
    }
    const float j = static_cast<float>(text.size());
    const float x = static_cast<float>(GetText(s, e).GetLength());
    if (j + 10.0f >= 0.8f * x && j <= 1.2f * x + 10.0f) {
      *start = s;
      *end = e;
      *found = 1;
    }
    return false;
  } catch (const std::bad_alloc&) {
    return true;
  }
}
