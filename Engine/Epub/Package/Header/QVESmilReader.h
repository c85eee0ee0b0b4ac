#pragma once
// Media overlays: a chapter's SMIL file read into one entry per "par" that
// pairs a text fragment with an audio clip.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Engine/Kernel/Text/Header/UnicodeString.h"

class XMLSaxParser;

// One par of a chapter's overlay; clips in seconds.
struct QVEMediaOverlayEntry {
  UnicodeString parId;
  UnicodeString audioPath;
  UnicodeString textPath;
  UnicodeString textFragment;
  float clipBegin = 0;
  float clipEnd = 0;
};

class QVESmilReader {
 public:
  using PathResolver = std::function<int32_t(const UnicodeString& base, const UnicodeString& href, UnicodeString* out)>;
  using ExistsCheck = std::function<bool(const UnicodeString& path)>;

  // Bytes fed in all before the overlay is refused.
  static constexpr int64_t kMaxSmilBytes = 16 << 20;
  // Pars listed; far beyond any real chapter.
  static constexpr size_t kMaxEntries = 1 << 18;
  // Nesting of elements (of any name) before the overlay is refused.
  static constexpr int32_t kMaxDepth = 256;

  QVESmilReader();
  ~QVESmilReader();
  QVESmilReader(const QVESmilReader&) = delete;
  QVESmilReader& operator=(const QVESmilReader&) = delete;

  void SetPathResolver(PathResolver resolver) { resolver_ = std::move(resolver); }
  void SetExistsCheck(ExistsCheck exists) { exists_ = std::move(exists); }

  // Starts a reading into the list (not owned), resolving srcs against the
  // SMIL file's path: 6 without list, else the parser's start code.
  int32_t Parse(std::vector<QVEMediaOverlayEntry>* list, const UnicodeString& smilPath);
  // 4 before Parse, 5 null data or negative length; 1 when the text is not
  // well-formed so far, or elements are still open after the last chunk.
  int32_t Feed(const char* data, int64_t length, bool last);

  // Adds a SMIL clock value to `out` (combined as out x 60 + value, so a
  // field at 0 receives the value): "h:mm:ss.f", "mm:ss.f" or a count with
  // the unit h, min, s (the default) or ms. Always 1.
  static int32_t ParseClockValue(const char* text, float* out);

 private:
  static void OnStart(void* user, const unsigned char* name, const unsigned char** attributes);
  static void OnEnd(void* user, const unsigned char* name);
  void Start(const char* name, const char** attributes);
  void End(const char* name);
  void ReadSrc(int32_t element, const char* value);
  void ClearEntry();
  void Reset();

  std::unique_ptr<XMLSaxParser> parser_;
  PathResolver resolver_;
  ExistsCheck exists_;
  std::vector<QVEMediaOverlayEntry>* list_ = nullptr;  // not owned
  UnicodeString smilPath_;
  std::vector<int32_t> stack_;
  QVEMediaOverlayEntry entry_;
  QVEMediaOverlayEntry* current_ = nullptr;  // set inside a par
  int32_t depth_ = 0;
  int64_t fed_ = 0;
  bool failed_ = false;
  bool begun_ = false;
};
