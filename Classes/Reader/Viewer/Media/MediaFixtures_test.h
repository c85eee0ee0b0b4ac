// For the media tests: sound and video made by the test (a WAV of any byte
// size written here, other kinds by the ffmpeg program), and a small EPUB
// holding them, opened through the bridge so the players read the book's
// own streams.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBookWrapper.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/EngineBridge/Header/QVStreamWrapper.h"
#include "Platform/Data/Header/LibZipArchive.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSData.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIRender.h"

namespace media_test {

inline Ref<NSString> ns(const std::string& s) { return NSString::fromUTF8(s); }

// The app's texts and pictures.
inline void UseAppBundle() { NSBundle::setMainBundlePath(ns(SORVEL_APP_BUNDLE)); }

inline const std::string kCorpus = std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/epub/";

inline std::filesystem::path ScratchDir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("sorvel-viewer-media-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// A stereo 16-bit 44.1 kHz tone of exactly `total` bytes: a 44-byte header,
// whole samples, and any odd bytes left after the data.
inline std::string Wav(size_t total, double hz = 440) {
  const uint32_t data = static_cast<uint32_t>((total - 44) / 4 * 4);
  std::string out;
  auto u32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto u16 = [&out](uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
  };
  out += "RIFF";
  u32(36 + data);
  out += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(2);
  u32(44100);
  u32(44100 * 4);
  u16(4);
  u16(16);
  out += "data";
  u32(data);
  out.reserve(total);
  for (uint32_t i = 0; i < data / 4; ++i) {
    const auto s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * hz * i / 44100.0));
    u16(static_cast<uint16_t>(s));
    u16(static_cast<uint16_t>(s));
  }
  out.resize(total, '\0');
  return out;
}

// Seconds of sound in a WAV of that size.
inline double WavSeconds(size_t total) { return static_cast<double>((total - 44) / 4) / 44100.0; }

// A file made by ffmpeg from a lavfi source; empty when the program is missing.
inline std::string Ffmpeg(const std::string& name, const std::string& args) {
  const auto path = ScratchDir() / name;
  if (std::filesystem::exists(path)) return path.string();
  const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " '" + path.string() +
                          "' > /dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0 || !std::filesystem::exists(path)) return "";
  return path.string();
}

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// 3 s of 660 Hz as AAC in MP4.
inline std::string ToneM4a() {
  auto p = Ffmpeg("tone.m4a", "-f lavfi -i sine=frequency=660:duration=3:sample_rate=44100 -c:a aac -b:a 64k");
  return p.empty() ? "" : Slurp(p);
}

// 2 s of the test pattern with sound, H.264 and AAC in MP4.
inline std::string PatternMp4() {
  auto p = Ffmpeg("pattern.mp4",
                  "-f lavfi -i testsrc=size=160x120:rate=10:duration=2 -f lavfi -i sine=duration=2 "
                  "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 10 -c:a aac -b:a 48k -shortest");
  return p.empty() ? "" : Slurp(p);
}

inline std::string Page(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
         "<title>t</title></head><body>" + body + "</body></html>";
}

// One clip of an overlay over the paragraph with that id.
inline std::string Par(const std::string& text, const std::string& audio, double begin, double end) {
  return "<par><text src=\"c0.xhtml#" + text + "\"/><audio src=\"" + audio + "\" clipBegin=\"" +
         std::to_string(begin) + "s\" clipEnd=\"" + std::to_string(end) + "s\"/></par>";
}

struct Chapter {
  std::string body;
  std::string smil;  // empty: no overlay
};

// An EPUB 3 of the chapters (OPS/cN.xhtml, overlays OPS/cN.smil) and other
// files (name in OPS/, bytes, media type).
struct Resource {
  std::string name, bytes, type;
};

inline bool WriteEpub(const std::string& path, const std::vector<Chapter>& chapters,
                      const std::vector<Resource>& resources) {
  std::string manifest = "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>";
  std::string spine;
  std::vector<std::pair<std::string, std::string>> files = {
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml",
       "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
       "<rootfiles><rootfile full-path=\"OPS/p.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
       "</container>"},
      {"OPS/toc.ncx",
       "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\"><head/>"
       "<docTitle><text>T</text></docTitle><navMap/></ncx>"}};
  for (size_t i = 0; i < chapters.size(); ++i) {
    const std::string n = std::to_string(i);
    std::string overlay;
    if (!chapters[i].smil.empty()) {
      overlay = " media-overlay=\"s" + n + "\"";
      manifest += "<item id=\"s" + n + "\" href=\"c" + n + ".smil\" media-type=\"application/smil+xml\"/>";
      files.push_back({"OPS/c" + n + ".smil",
                       "<smil xmlns=\"http://www.w3.org/ns/SMIL\" version=\"3.0\"><body>" + chapters[i].smil +
                           "</body></smil>"});
    }
    manifest += "<item id=\"c" + n + "\" href=\"c" + n + ".xhtml\" media-type=\"application/xhtml+xml\"" + overlay + "/>";
    spine += "<itemref idref=\"c" + n + "\"/>";
    files.push_back({"OPS/c" + n + ".xhtml", Page(chapters[i].body)});
  }
  for (size_t i = 0; i < resources.size(); ++i) {
    manifest += "<item id=\"r" + std::to_string(i) + "\" href=\"" + resources[i].name + "\" media-type=\"" +
                resources[i].type + "\"/>";
    files.push_back({"OPS/" + resources[i].name, resources[i].bytes});
  }
  files.push_back({"OPS/p.opf",
                   "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
                   "unique-identifier=\"id\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                   "<dc:identifier id=\"id\">media-book</dc:identifier><dc:title>Media</dc:title>"
                   "<dc:language>en</dc:language></metadata><manifest>" + manifest +
                       "</manifest><spine toc=\"ncx\">" + spine + "</spine></package>"});
  auto zip = LibZipArchive::new_();
  if (!zip->CreateZipFile(ns(path))) return false;
  for (const auto& [name, text] : files)
    if (!zip->addDataToZip_newname_password_encryption(NSData::dataWithBytes_length(text.data(), text.size()),
                                                       ns(name), nullptr, ZipEncryption::None))
      return false;
  return zip->CloseZipFile();
}

// The engines started and one book open for the test's life.
class Book {
 public:
  bool open(const std::string& path) {
    if (!DocKernelAdapter::initialize(ns(SORVEL_BINARY_DIR))) return false;
    started_ = true;
    const char* serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    if (std::filesystem::exists(serif)) {
      DocKernelAdapter::registerFont_withPath(ns("DejaVu Serif"), ns(serif));
      DocKernelAdapter::setDefaultFont_withCharset(ns("DejaVu Serif"), 0);
      DocKernelAdapter::setBackupFont(ns("DejaVu Serif"));
    }
    book_ = as<QVEBookWrapper>(DocKernelAdapter::openBook_andWorkingDir(ns(path), nullptr));
    return book_ && book_->prepareParseContent();
  }
  bool make(const std::string& name, const std::vector<Chapter>& chapters, const std::vector<Resource>& resources) {
    const std::string path = (ScratchDir() / name).string();
    return WriteEpub(path, chapters, resources) && open(path);
  }
  ~Book() {
    if (book_) DocKernelAdapter::closeBook(book_);
    book_ = nullptr;
    if (started_) DocKernelAdapter::destroy();
  }
  const Ref<QVEBookWrapper>& book() const { return book_; }
  // The stream of a sound that chapter 0's overlay names (the book opens
  // no other).
  Ref<QVStreamWrapper> stream(const std::string& name) const {
    auto pars = book_->getChapterMediaOverlayParInfo(0);
    for (NSUInteger i = 0; pars && i < pars->count(); ++i)
      if (auto par = as<QVESmilParInfo>(pars->objectAtIndex(i)))
        if (par->audioURL() && par->audioURL()->hasSuffix(ns("/" + name)))
          return book_->getChapterMedia_withUrl(0, par->audioURL());
    return nullptr;
  }

 private:
  Ref<QVEBookWrapper> book_;
  bool started_ = false;
};

}  // namespace media_test

namespace media_test {

// An MP4 grown to exactly `total` bytes by a trailing free box.
inline std::string PaddedMp4(const std::string& mp4, size_t total) {
  if (mp4.empty() || total < mp4.size() + 8) return "";
  std::string out = mp4;
  const uint32_t box = static_cast<uint32_t>(total - mp4.size());
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((box >> (8 * i)) & 0xff));
  out += "free";
  out.resize(total, '\0');
  return out;
}

// Where the view's picture goes for a look: <build>/snapshots/media/<profile>/.
inline void WritePicture(const Ref<UIView>& view, const std::string& name) {
  const auto dir = std::filesystem::path(SORVEL_BINARY_DIR) / "snapshots" / "media" / TestKit::currentProfile().name;
  std::filesystem::create_directories(dir);
  auto png = UIImagePNGRepresentation(renderView(view, TestKit::currentProfile().scale));
  if (png) png->writeToFile_atomically(ns((dir / (name + ".png")).string()), true);
}

}  // namespace media_test
