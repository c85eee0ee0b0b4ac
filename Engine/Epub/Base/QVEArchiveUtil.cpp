#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Codecs/Factory/Header/Codec.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"

namespace QVEArchiveUtil {

int32_t ReadFile(IQvArchive* archive, const char* path, uint8_t** data, int64_t* length) {
  if (!archive || !path || !*path) return 5;
  const int32_t index = archive->FindEntry(path, 0);
  if (index < 0) return 1;
  std::unique_ptr<IQvStream> stream(archive->OpenEntry(index));
  if (!stream) return 1;
  if (stream->GetState() == QV_STATE_READY && stream->Open(QV_STATE_READ) != QV_STREAM_OK) return 1;
  return QVEUtil::ReadWholeStream(stream.get(), data, length);
}

int32_t ReadFileByName(IQvArchive* archive, const UnicodeString& path, uint8_t** data,
                       int64_t* length) {
  if (path.GetLength() == 0) return 5;
  UnicodeString copy(path);
  return ReadFile(archive, copy.GetUtf8(), data, length);
}

int32_t OpenStream(IQvArchive* archive, const UnicodeString& path, IQvStream** out) {
  if (!archive || path.GetLength() == 0) return 5;
  if (!out) return 6;
  UnicodeString copy(path);
  const char* name = archive->GetArchiveType() == QV_ARCHIVE_FOLDER ? copy.GetSysString()
                                                                     : copy.GetUtf8();
  if (!name) return 1;
  const int32_t index = archive->FindEntry(name, 0);
  if (index < 0) return 1;
  IQvStream* stream = archive->OpenEntry(index);
  if (!stream) return 1;
  *out = stream;
  return 0;
}

int32_t GetFileSize(IQvArchive* archive, const UnicodeString& path, int64_t* size) {
  if (!archive || !size || path.GetLength() == 0) return 5;
  UnicodeString copy(path);
  const int32_t index = archive->FindEntry(copy.GetUtf8(), 0);
  if (index < 0) return 1;
  *size = archive->GetEntrySize(index);
  return *size < 0 ? 1 : 0;
}

bool HasFile(IQvArchive* archive, const char* path) {
  return archive && path && *path && archive->FindEntry(path, 0) >= 0;
}

bool HasFileByName(IQvArchive* archive, const UnicodeString& path) {
  if (!archive || path.GetLength() == 0) return false;
  UnicodeString copy(path);
  return HasFile(archive, copy.GetUtf8());
}

}  // namespace QVEArchiveUtil

namespace QVEPathUtil {
namespace {

// Percent-decodes one piece of text; false when the decoding is empty.
bool DecodeBytes(std::string_view text, std::string* out) {
  out->assign(text);
  if (text.find('%') == std::string_view::npos) return true;
  std::vector<char> buffer(text.size() + 1);
  uint32_t count = static_cast<uint32_t>(text.size());
  if (DecodeBuffer(CODEC_URL, nullptr, text.data(), static_cast<uint32_t>(text.size()),
                   buffer.data(), &count) != CODEC_OK)
    return false;
  out->assign(buffer.data(), count);
  return !out->empty();
}

}  // namespace

int32_t PercentDecode(const char* text, UnicodeString* out) {
  if (!text || !*text) return 5;
  if (!out) return 6;
  const size_t n = std::strlen(text);
  std::vector<char> buffer(n + 1);
  uint32_t count = static_cast<uint32_t>(n);
  const int32_t rc = DecodeBuffer(CODEC_URL, nullptr, text, static_cast<uint32_t>(n),
                                  buffer.data(), &count);
  if (rc != CODEC_OK) return rc;
  if (count == 0) return 1;
  return out->SetUtf8(buffer.data(), count) ? 0 : 1;
}

int32_t ResolveHref(const UnicodeString& base, const UnicodeString& href, UnicodeString* out) {
  if (base.GetLength() == 0 || href.GetLength() == 0) return 5;
  if (!out) return 6;
  UnicodeString b(base), h(href);
  const char* bText = b.GetUtf8();
  const char* hText = h.GetUtf8();
  if (!bText || !hText || !*bText || !*hText) return 1;
  if (bText[0] == '.' || bText[0] == '/' || bText[0] == '\\') return 1;
  const size_t bLen = std::strlen(bText), hLen = std::strlen(hText);
  if (bLen + hLen >= kMaxHrefBytes) return 1;

  std::string_view bv(bText, bLen);
  size_t cut = bv.rfind('/');
  if (cut == std::string_view::npos) cut = bv.rfind('\\');
  std::string text(cut == std::string_view::npos ? std::string_view() : bv.substr(0, cut + 1));
  text.append(hText, hLen);

  std::vector<std::string> kept;
  std::string segment;
  size_t pos = 0;
  for (;;) {
    // A backslash separates only where no '/' follows.
    size_t sep = text.find('/', pos);
    if (sep == std::string::npos) sep = text.find('\\', pos);
    const bool last = sep == std::string::npos;
    std::string_view raw = std::string_view(text).substr(pos, last ? std::string::npos : sep - pos);
    if (!DecodeBytes(raw, &segment)) return 1;
    if (segment.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) return 1;
    if (segment == "." || segment == "..") {
      if (last) return 1;
      if (segment == "..") {
        if (kept.empty()) return 1;
        kept.pop_back();
      }
    } else {
      if (kept.size() >= kMaxHrefSegments) return 1;
      kept.push_back(segment);
    }
    if (last) break;
    pos = sep + 1;
  }
  std::string joined;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i) joined.push_back('/');
    joined += kept[i];
  }
  if (joined.empty()) return 1;
  UnicodeString result;
  if (!result.SetUtf8(joined.data(), joined.size())) return 1;
  *out = result;
  return 0;
}

}  // namespace QVEPathUtil
