// Chinese word-segmentation kit: a segmenter object that is given a charset,
// an XDB dictionary and a rules file, is sent a text, and hands back the
// text's tokens in batches as byte offset + byte length.
//
// Linux has no such kit; this one segments with ICU's word break iterator,
// whose own dictionary covers Chinese and Japanese. The dictionary and rules
// files must exist and be readable, but their content is not consulted.
#pragma once

#include <cstdint>

// Dictionary load modes.
constexpr int SCWS_XDICT_XDB = 1;  // an XDB dictionary file

struct scws_st;
using scws_t = scws_st*;

// One token of the text: byte offset and byte length. Batches are linked
// through next.
struct scws_result {
  int32_t off;
  int32_t len;
  scws_result* next;
};
using scws_res_t = scws_result*;

// A new segmenter, or null when out of memory.
scws_t scws_new();
// Frees the segmenter and the text it keeps; null is ignored.
void scws_free(scws_t s);
// Charset of the texts sent: only "utf8" (or "utf-8") is understood; with any
// other charset no tokens are produced.
void scws_set_charset(scws_t s, const char* charset);
// 0 when the dictionary file could be opened for reading, -1 otherwise.
int scws_set_dict(scws_t s, const char* path, int mode);
// Loads the rules file; a file that cannot be read is ignored.
void scws_set_rule(scws_t s, const char* path);
// Keeps a copy of len bytes of text (a negative len counts as 0) and starts
// over from its first token. A leading UTF-8 byte-order mark comes back as a
// token of its own.
void scws_send_text(scws_t s, const char* text, int len);
// The next batch of tokens (white space is not a token), or null when the
// text is used up. Free each batch with scws_free_result.
scws_res_t scws_get_result(scws_t s);
void scws_free_result(scws_res_t result);
