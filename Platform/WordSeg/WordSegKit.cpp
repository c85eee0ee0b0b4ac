#include "Platform/WordSeg/Header/WordSegKit.h"

#include <strings.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>

namespace {

// Tokens handed out per scws_get_result call.
constexpr int kBatchTokens = 64;

bool Readable(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

}  // namespace

struct scws_st {
  bool utf8 = true;
  bool haveDict = false;
  bool haveRules = false;
  std::string text;
  // Tokens before `base` are not part of the broken text (the byte-order
  // mark); break positions are byte offsets from `base`.
  int32_t base = 0;
  bool bomPending = false;
  UText* ut = nullptr;
  const icu::UnicodeString noText;  // what the kept iterator looks at between texts
  std::unique_ptr<icu::BreakIterator> words;
  int32_t cursor = 0;  // break position of the next token's start
  bool done = true;

  ~scws_st() {
    words.reset();
    if (ut != nullptr) utext_close(ut);
  }

  // Forgets the text; the break iterator is kept for the next one.
  void Reset() {
    if (words) words->setText(noText);
    if (ut != nullptr) utext_close(ut);
    ut = nullptr;
    done = true;
  }
};

scws_t scws_new() { return new (std::nothrow) scws_st(); }

void scws_free(scws_t s) { delete s; }

void scws_set_charset(scws_t s, const char* charset) {
  if (s == nullptr) return;
  s->utf8 =
      charset != nullptr && (strcasecmp(charset, "utf8") == 0 || strcasecmp(charset, "utf-8") == 0);
}

int scws_set_dict(scws_t s, const char* path, int mode) {
  if (s == nullptr || (mode & SCWS_XDICT_XDB) == 0 || !Readable(path)) return -1;
  s->haveDict = true;
  return 0;
}

void scws_set_rule(scws_t s, const char* path) {
  if (s != nullptr && Readable(path)) s->haveRules = true;
}

void scws_send_text(scws_t s, const char* text, int len) {
  if (s == nullptr) return;
  s->Reset();
  if (text == nullptr || len <= 0 || !s->utf8) return;
  try {
    s->text.assign(text, static_cast<size_t>(len));
  } catch (const std::bad_alloc&) {
    s->text.clear();
    return;
  }
  s->base = 0;
  s->bomPending = false;
  if (s->text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    s->base = 3;
    s->bomPending = true;
  }
  UErrorCode status = U_ZERO_ERROR;
  s->ut = utext_openUTF8(nullptr, s->text.data() + s->base,
                         static_cast<int64_t>(s->text.size()) - s->base, &status);
  if (U_FAILURE(status)) {
    s->Reset();
    return;
  }
  if (!s->words) {
    s->words.reset(icu::BreakIterator::createWordInstance(icu::Locale("zh"), status));
    if (U_FAILURE(status) || !s->words) {
      s->words.reset();
      s->Reset();
      return;
    }
  }
  s->words->setText(s->ut, status);
  if (U_FAILURE(status)) {
    s->Reset();
    return;
  }
  s->cursor = s->words->first();
  s->done = false;
}

namespace {

bool IsBlank(const scws_st& s, int32_t start, int32_t end) {
  UText* ut = s.ut;
  utext_setNativeIndex(ut, start);
  while (utext_getNativeIndex(ut) < end) {
    UChar32 c = utext_next32(ut);
    if (c == U_SENTINEL) break;
    if (!u_isUWhiteSpace(c)) return false;
  }
  return true;
}

bool Append(scws_res_t* head, scws_res_t* tail, int32_t off, int32_t len) {
  auto* r = new (std::nothrow) scws_result{off, len, nullptr};
  if (r == nullptr) return false;
  if (*tail != nullptr) {
    (*tail)->next = r;
  } else {
    *head = r;
  }
  *tail = r;
  return true;
}

}  // namespace

scws_res_t scws_get_result(scws_t s) {
  if (s == nullptr || s->done) return nullptr;
  scws_res_t head = nullptr;
  scws_res_t tail = nullptr;
  int count = 0;
  if (s->bomPending) {
    s->bomPending = false;
    if (Append(&head, &tail, 0, 3)) ++count;
  }
  while (count < kBatchTokens) {
    int32_t end = s->words->next();
    if (end == icu::BreakIterator::DONE) {
      s->done = true;
      break;
    }
    int32_t start = s->cursor;
    s->cursor = end;
    if (IsBlank(*s, start, end)) continue;
    if (!Append(&head, &tail, s->base + start, end - start)) {
      s->done = true;
      break;
    }
    ++count;
  }
  return head;
}

void scws_free_result(scws_res_t result) {
  while (result != nullptr) {
    scws_res_t next = result->next;
    delete result;
    result = next;
  }
}
