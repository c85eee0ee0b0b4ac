#include "Classes/Dict/Header/DictdFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/unistr.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>

namespace Dictd {
namespace {

class FileSource : public Source {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~FileSource() override { ::close(fd_); }
  uint64_t size() const override { return size_; }
  bool read(uint64_t off, size_t n, uint8_t* out) const override {
    if (off > size_ || n > size_ - off) return false;
    size_t done = 0;
    while (done < n) {
      const ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(off + done));
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
};

class MemorySource : public Source {
 public:
  explicit MemorySource(std::vector<uint8_t> b) : bytes_(std::move(b)) {}
  uint64_t size() const override { return bytes_.size(); }
  bool read(uint64_t off, size_t n, uint8_t* out) const override {
    if (off > bytes_.size() || n > bytes_.size() - off) return false;
    if (n) std::memcpy(out, bytes_.data() + off, n);
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
};

// dictd writes numbers in base64 digits, most significant first.
bool decodeNumber(const std::string& s, uint64_t* out) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (s.empty() || s.size() > 8) return false;  // 48 bits reach past every cap
  uint64_t n = 0;
  for (char c : s) {
    const char* at = c ? std::strchr(kDigits, c) : nullptr;
    if (!at) return false;
    n = n * 64 + static_cast<uint64_t>(at - kDigits);
  }
  *out = n;
  return true;
}

bool readWhole(const std::string& path, size_t cap, std::string* out, Error* error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = Error::missing;
    return false;
  }
  if (static_cast<uint64_t>(st.st_size) > cap) {
    *error = Error::tooLarge;
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  out->assign(static_cast<size_t>(st.st_size), '\0');
  if (!in.read(out->data(), static_cast<std::streamsize>(out->size()))) {
    *error = Error::missing;
    return false;
  }
  return true;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

}  // namespace

std::unique_ptr<Source> fileSource(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<FileSource>(fd, static_cast<uint64_t>(st.st_size));
}

std::unique_ptr<Source> memorySource(std::vector<uint8_t> bytes) {
  return std::make_unique<MemorySource>(std::move(bytes));
}

std::string fold(const std::string& utf8) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(utf8);
  u.foldCase();
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::unique_ptr<File> File::open(const std::string& index, std::unique_ptr<Source> dict, bool compressed,
                                 Error* error) {
  Error ignored;
  if (!error) error = &ignored;
  *error = Error::none;
  if (!dict) {
    *error = Error::missing;
    return nullptr;
  }
  if (index.size() > kMaxIndexBytes || dict->size() > kMaxDictBytes) {
    *error = Error::tooLarge;
    return nullptr;
  }
  std::unique_ptr<File> f(new File());
  f->dict_ = std::move(dict);
  f->compressed_ = compressed;
  if (compressed && !f->parseDictzipHeader()) {
    *error = Error::badDict;
    return nullptr;
  }
  if (!f->parseIndex(index)) {
    *error = Error::badIndex;
    return nullptr;
  }
  for (const char* name : {"00-database-short", "00databaseshort"}) {
    auto found = f->exact_.find(name);
    std::string text;
    if (found == f->exact_.end() || !f->readEntry(f->entries_[found->second], &text)) continue;
    // The entry repeats its headword on the first line; the name follows.
    std::string last;
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = trimmed(text.substr(start, end - start));
      if (!line.empty() && line != name) last = line;
      start = end + 1;
    }
    f->shortName_ = last.substr(0, 200);
    break;
  }
  return f;
}

std::unique_ptr<File> File::openPath(const std::string& base, Error* error) {
  Error ignored;
  if (!error) error = &ignored;
  std::string index;
  if (!readWhole(base + ".index", kMaxIndexBytes, &index, error)) return nullptr;
  const bool dz = exists(base + ".dict.dz");
  auto source = fileSource(dz ? base + ".dict.dz" : base + ".dict");
  if (!source) {
    *error = Error::missing;
    return nullptr;
  }
  return open(index, std::move(source), dz, error);
}

bool File::parseIndex(const std::string& index) {
  const uint64_t limit = compressed_ ? static_cast<uint64_t>(chunkLength_) * chunkSizes_.size() : dict_->size();
  size_t start = 0;
  while (start < index.size()) {
    size_t end = index.find('\n', start);
    if (end == std::string::npos) end = index.size();
    std::string line = index.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const size_t t1 = line.find('\t');
    const size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    if (t2 == std::string::npos) return false;
    size_t t3 = line.find('\t', t2 + 1);
    if (t3 == std::string::npos) t3 = line.size();
    Entry e;
    e.word = line.substr(0, t1);
    uint64_t off = 0, len = 0;
    if (e.word.empty() || e.word.size() > kMaxWordBytes || !decodeNumber(line.substr(t1 + 1, t2 - t1 - 1), &off) ||
        !decodeNumber(line.substr(t2 + 1, t3 - t2 - 1), &len))
      return false;
    // Every entry must lie inside the entries' data.
    if (len > kMaxEntryBytes || off > limit || len > limit - off) return false;
    if (entries_.size() >= kMaxEntries) return false;
    e.offset = off;
    e.length = static_cast<uint32_t>(len);
    exact_.emplace(e.word, entries_.size());
    folded_.emplace(fold(e.word), entries_.size());
    entries_.push_back(std::move(e));
  }
  return true;
}

bool File::parseDictzipHeader() {
  uint8_t head[12];
  if (!dict_->read(0, 12, head)) return false;
  if (head[0] != 0x1f || head[1] != 0x8b || head[2] != 8) return false;
  const uint8_t flags = head[3];
  if (!(flags & 4)) return false;  // no extra field: no chunk table
  const uint16_t xlen = le16(head + 10);
  std::vector<uint8_t> extra(xlen);
  if (!dict_->read(12, xlen, extra.data())) return false;
  uint64_t pos = 12 + static_cast<uint64_t>(xlen);
  bool found = false;
  for (size_t i = 0; i + 4 <= extra.size();) {
    const uint16_t len = le16(&extra[i + 2]);
    if (len > extra.size() - i - 4) return false;
    const uint8_t* data = &extra[i + 4];
    if (extra[i] == 'R' && extra[i + 1] == 'A') {
      if (len < 6 || le16(data) != 1) return false;
      chunkLength_ = le16(data + 2);
      const uint16_t count = le16(data + 4);
      if (chunkLength_ == 0 || count == 0 || count > kMaxChunks || len < 6u + 2u * count) return false;
      for (uint16_t c = 0; c < count; ++c) chunkSizes_.push_back(le16(data + 6 + 2 * c));
      found = true;
    }
    i += 4 + len;
  }
  if (!found) return false;
  // Name and comment end with a zero byte; the header may carry a CRC.
  for (uint8_t bit : {uint8_t(8), uint8_t(16)}) {
    if (!(flags & bit)) continue;
    uint8_t c = 1;
    for (size_t n = 0; c != 0; ++n, ++pos) {
      if (n > 65536 || !dict_->read(pos, 1, &c)) return false;
    }
  }
  if (flags & 2) pos += 2;
  uint64_t at = pos;
  for (uint32_t size : chunkSizes_) {
    if (size == 0 || at > dict_->size() || size > dict_->size() - at) return false;
    chunkStarts_.push_back(at);
    at += size;
  }
  return true;
}

bool File::readPlain(uint64_t off, uint32_t len, std::string* out) const {
  out->assign(len, '\0');
  return dict_->read(off, len, reinterpret_cast<uint8_t*>(out->data()));
}

bool File::readChunked(uint64_t off, uint32_t len, std::string* out) const {
  out->clear();
  if (len == 0) return true;
  const uint64_t first = off / chunkLength_, last = (off + len - 1) / chunkLength_;
  if (last >= chunkSizes_.size()) return false;
  std::vector<uint8_t> in, plain(chunkLength_);
  for (uint64_t c = first; c <= last; ++c) {
    in.resize(chunkSizes_[c]);
    if (!dict_->read(chunkStarts_[c], in.size(), in.data())) return false;
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = plain.data();
    z.avail_out = static_cast<uInt>(plain.size());
    const int rc = inflate(&z, Z_SYNC_FLUSH);
    const size_t produced = plain.size() - z.avail_out;
    inflateEnd(&z);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return false;
    const uint64_t chunkStart = c * chunkLength_;
    const uint64_t from = std::max(off, chunkStart) - chunkStart;
    const uint64_t to = std::min<uint64_t>(off + len, chunkStart + chunkLength_) - chunkStart;
    if (to > produced) return false;  // the chunk is shorter than the index says
    out->append(reinterpret_cast<const char*>(plain.data() + from), static_cast<size_t>(to - from));
  }
  return true;
}

bool File::readEntry(const Entry& e, std::string* out) const {
  return compressed_ ? readChunked(e.offset, e.length, out) : readPlain(e.offset, e.length, out);
}

std::vector<std::string> File::lookup(const std::string& utf8Word) const {
  std::vector<std::string> out;
  if (utf8Word.empty() || utf8Word.size() > kMaxWordBytes) return out;
  std::vector<size_t> hits;
  auto [b, e] = exact_.equal_range(utf8Word);
  for (auto it = b; it != e; ++it) hits.push_back(it->second);
  if (hits.empty()) {
    auto [fb, fe] = folded_.equal_range(fold(utf8Word));
    for (auto it = fb; it != fe; ++it) hits.push_back(it->second);
  }
  std::sort(hits.begin(), hits.end());  // in the index's order
  for (size_t i : hits) {
    std::string text;
    if (readEntry(entries_[i], &text)) out.push_back(std::move(text));
  }
  return out;
}

}  // namespace Dictd
