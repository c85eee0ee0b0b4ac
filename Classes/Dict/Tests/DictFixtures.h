// Small dictd files made by the tests: an index and its entries, plain or
// compressed with dictzip in chunks of a given length.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace DictFixtures {

inline std::string number(uint64_t n) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[n % 64]);
    n /= 64;
  } while (n);
  return out;
}

struct Made {
  std::string index;
  std::string dict;
};

// Entries in the given order; each entry's text starts with its headword.
inline Made make(const std::vector<std::pair<std::string, std::string>>& entries) {
  Made m;
  for (const auto& [word, text] : entries) {
    const std::string body = word + "\n   " + text + "\n";
    m.index += word + "\t" + number(m.dict.size()) + "\t" + number(body.size()) + "\n";
    m.dict += body;
  }
  return m;
}

// dictzip: a gzip member whose extra field lists the compressed size of
// every chunk of `chunk` plain bytes; each chunk is deflated on its own.
inline std::string dictzip(const std::string& plain, uint16_t chunk) {
  std::vector<std::string> parts;
  for (size_t at = 0; at < plain.size(); at += chunk) {
    const std::string piece = plain.substr(at, chunk);
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, piece.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    z.avail_in = static_cast<uInt>(piece.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    parts.push_back(out);
  }
  auto le16 = [](std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
  };
  std::string ra;
  le16(ra, 1);
  le16(ra, chunk);
  le16(ra, static_cast<uint16_t>(parts.size()));
  for (const auto& p : parts) le16(ra, static_cast<uint16_t>(p.size()));
  std::string extra = "RA";
  le16(extra, static_cast<uint16_t>(ra.size()));
  extra += ra;
  std::string out = {'\x1f', '\x8b', 8, 4, 0, 0, 0, 0, 2, 3};
  le16(out, static_cast<uint16_t>(extra.size()));
  out += extra;
  for (const auto& p : parts) out += p;
  return out;
}

inline void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// "dir/name.index" and "dir/name.dict" (or ".dict.dz").
inline void writeDictionary(const std::string& dir, const std::string& name,
                            const std::vector<std::pair<std::string, std::string>>& entries, bool dz = false,
                            uint16_t chunk = 16) {
  const Made m = make(entries);
  write(dir + "/" + name + ".index", m.index);
  if (dz)
    write(dir + "/" + name + ".dict.dz", dictzip(m.dict, chunk));
  else
    write(dir + "/" + name + ".dict", m.dict);
}

}  // namespace DictFixtures
