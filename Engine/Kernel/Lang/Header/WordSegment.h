// Word boundaries for text without spaces between words (Chinese,
// Japanese): from a tokenizer callback that the host installs, or else from
// the dictionary segmenter that an engine loads from its resources.
#pragma once

#include <cstdint>
#include <vector>

class UnicodeString;

// The host's tokenizer: gets NUL-terminated UTF-8 text and an array of
// `capacity` entries, all -1; stores ascending word-end positions in
// characters (each at least 1), sets *count to the number written and
// returns non-zero when it produced a result.
using WordSegmentCallback = int32_t (*)(const char* utf8, int32_t* ends, int32_t capacity,
                                        int32_t* count);

// Installs the callback for the whole process, replacing any earlier one;
// null removes it. Returns whether it is non-null.
bool SetWordSegmentCallback(WordSegmentCallback callback);

// An engine's dictionary segmenter; an empty (null) handle means none.
struct WordSegCell;
using WordSegHandle = WordSegCell*;

// Loads the segmenter with "/Resource/WordSeg/dict.utf8.xdb" and
// "/Resource/WordSeg/rules.utf8.ini" under the resource directory into an
// empty slot, when both files exist. Nothing happens for a null slot pointer
// or a filled slot.
void LoadWordSegmentDict(const UnicodeString& resourceDir, WordSegHandle* slot);
// Frees what LoadWordSegmentDict loaded and empties the slot.
void FreeWordSegmentDict(WordSegHandle* slot);

// Replaces `out` with the ascending word-end positions of the text, in
// characters: from the host callback when one is installed, else from the
// slot's segmenter (the slot may be null). True when at least one word end
// was found. An empty text returns false and leaves `out` alone.
//
// A slot serves one call at a time; different slots may be used at once.
bool SegmentWords(const UnicodeString& text, std::vector<uint32_t>& out, WordSegHandle* slot);

// Appends the byte offsets (into the UTF-8 text) at which the segmenter's
// tokens end; a UTF-8 byte-order mark is no token. 0 on success, -1 when the
// slot holds no segmenter or the text is too long for it.
int32_t SegmentWordsWithDict(WordSegHandle* slot, const char* utf8, std::vector<uint32_t>& out);
