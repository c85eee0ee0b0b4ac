// For the reader's tests: a small EPUB made by the test whose first
// chapter holds one of every live element a page can carry (footnote,
// galleries, image blocks, an animated GIF, an interactive image, code,
// video, audio), then the two halves of a spread and a comic chapter with
// four frames.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Classes/EngineBridge/Header/QVPageBuffer.h"
#include "Platform/Data/Header/LibZipArchive.h"
#include "Platform/Graphics/Header/UIImage.h"

namespace element_book {

inline std::string png(int width, int height, uint32_t bgra) {
  auto buffer = QVPageBuffer::make(width, height);
  auto* p = reinterpret_cast<uint32_t*>(buffer->bytes());
  for (int i = 0; i < width * height; ++i) p[i] = bgra;
  auto data = UIImagePNGRepresentation(QVPageBuffer::imageFrom(std::move(buffer), true));
  return std::string(static_cast<const char*>(data->bytes()), data->length());
}

// A looping GIF of solid frames over a two-colour table; every pixel is a
// literal code, with a clear code often enough that codes stay 8 bits.
inline std::string gif(int width, int height, const std::vector<int>& colours, int delay) {
  std::string out = "GIF89a";
  auto u16 = [&](int v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  };
  u16(width);
  u16(height);
  out += std::string("\x80\x00\x00", 3);
  out += std::string("\x00\x00\x00\xFF\xFF\xFF", 6);
  out += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  for (int colour : colours) {
    out += std::string("\x21\xF9\x04\x00", 4);
    u16(delay);
    out += std::string("\x00\x00", 2);
    out += ',';
    u16(0), u16(0), u16(width), u16(height);
    out += '\0';
    out += '\x07';  // 7-bit minimum: clear 128, end 129, codes 8 bits wide
    std::string codes;
    for (int i = 0; i < width * height; ++i) {
      if (i % 100 == 0) codes += static_cast<char>(0x80);
      codes += static_cast<char>(colour);
    }
    codes += static_cast<char>(0x81);
    for (size_t at = 0; at < codes.size(); at += 255) {
      const size_t n = std::min<size_t>(255, codes.size() - at);
      out += static_cast<char>(n);
      out.append(codes, at, n);
    }
    out += '\0';
  }
  out += ';';
  return out;
}

// Chapter 0's body: the elements in reading order.
inline std::string elementsBody(int galleries, int imageBlocks) {
  // The note's mark below the top strip, which a phone keeps for its status bar.
  std::string body = "<p>Elements of a page.</p><p>A note<a class='sorvel-footnote' href='#n1'><img src='fn.png'/></a> to begin.</p>";
  for (int g = 0; g < galleries; ++g)
    body +=
        "<div class='sorvel-image-gallery'>"
        "<div class='sorvel-image-gallery-cell'><img src='red.png'/><p class='sorvel-image-maintitle'>Red</p></div>"
        "<div class='sorvel-image-gallery-cell'><img src='blue.png'/><p class='sorvel-image-maintitle'>Blue</p></div>"
        "</div>";
  for (int b = 0; b < imageBlocks; ++b)
    body +=
        "<div class='sorvel-image-multicallout'>"
        "<div class='sorvel-image-base'><img src='base.png' width='200' height='60'/></div>"
        "<div class='sorvel-image-callout' callout-position='point(10, 20)' callout-width='120'>"
        "<p class='sorvel-image-callout-title'>Left</p></div>"
        "<div class='sorvel-image-callout' callout-position='point(150, 30)' callout-width='120'>"
        "<p class='sorvel-image-callout-title'>Right</p></div></div>";
  body +=
      "<div class='sorvel-image-multiframe'><img src='anim.gif'/></div>"
      "<div class='sorvel-image-single'><img src='green.png'/></div>"
      "<pre class='sorvel-codeblock-interactive'>int main() { return printf(\"a line far wider than any page, "
      "phone or tablet, at any margin, so that it runs past the right edge and on and on until it is sure "
      "to have run past it, and then some more words for good measure\"); }</pre>"
      "<p><video class='sorvel-video' poster='green.png'><source src='clip.mp4' type='video/mp4'/></video></p>"
      "<p><audio class='sorvel-audio' placeholder='fn.png' title='Song' controls='controls'>"
      "<source src='a.mp3' type='audio/mpeg'/></audio></p>"
      "<div id='n1'><p>The note.</p></div>";
  return body;
}

// Plain paragraphs to select in.
inline std::string prose(int paragraphs) {
  std::string out;
  for (int i = 0; i < paragraphs; ++i) out += "<p>After the comic comes plain text, line after line of it.</p>";
  return out;
}

// Writes the book; false when it could not be made.
inline bool writeBook(const std::string& path, int galleries = 1, int imageBlocks = 2) {
  auto page = [](const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
           "<title>t</title></head><body>" + body + "</body></html>";
  };
  const std::vector<std::pair<std::string, std::string>> files = {
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml",
       "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
       "<rootfiles><rootfile full-path=\"OPS/p.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
       "</container>"},
      {"OPS/c0.xhtml", page(elementsBody(galleries, imageBlocks))},
      {"OPS/c1.xhtml", page("<img src='spread.png' width='400' height='150'/>")},
      {"OPS/c2.xhtml", page("<img src='spread.png' width='400' height='150'/>")},
      {"OPS/c3.xhtml", page("<img src='comic.png' width='200' height='200'/>")},
      {"OPS/c4.xhtml", page(prose(8) + "<p><img src='green.png' width='200' height='100'/></p>")},
      {"OPS/toc.ncx",
       "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\"><head/>"
       "<docTitle><text>T</text></docTitle><navMap/></ncx>"},
      {"OPS/p.opf",
       "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"id\">"
       "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier id=\"id\">element-book</dc:identifier>"
       "<dc:title>Elements</dc:title><dc:language>en</dc:language></metadata><manifest>"
       "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>"
       "<item id=\"c0\" href=\"c0.xhtml\" media-type=\"application/xhtml+xml\"/>"
       "<item id=\"c1\" href=\"c1.xhtml\" media-type=\"application/xhtml+xml\"/>"
       "<item id=\"c2\" href=\"c2.xhtml\" media-type=\"application/xhtml+xml\"/>"
       "<item id=\"c3\" href=\"c3.xhtml\" media-type=\"application/xhtml+xml\"/>"
       "<item id=\"c4\" href=\"c4.xhtml\" media-type=\"application/xhtml+xml\"/>"
       "<item id=\"fn\" href=\"fn.png\" media-type=\"image/png\"/>"
       "<item id=\"r\" href=\"red.png\" media-type=\"image/png\"/>"
       "<item id=\"g\" href=\"green.png\" media-type=\"image/png\"/>"
       "<item id=\"b\" href=\"blue.png\" media-type=\"image/png\"/>"
       "<item id=\"base\" href=\"base.png\" media-type=\"image/png\"/>"
       "<item id=\"anim\" href=\"anim.gif\" media-type=\"image/gif\"/>"
       "<item id=\"sp\" href=\"spread.png\" media-type=\"image/png\"/>"
       "<item id=\"comic\" href=\"comic.png\" media-type=\"image/png\"/>"
       "<item id=\"clip\" href=\"clip.mp4\" media-type=\"video/mp4\"/>"
       "<item id=\"song\" href=\"a.mp3\" media-type=\"audio/mpeg\"/>"
       "</manifest><spine toc=\"ncx\"><itemref idref=\"c0\"/>"
       "<itemref idref=\"c1\" properties=\"sorvel-page-fullscreen-spread-left\"/>"
       "<itemref idref=\"c2\" properties=\"sorvel-page-fullscreen-spread-right\"/>"
       "<itemref idref=\"c3\" properties=\"sorvel-page-fullscreen\"/><itemref idref=\"c4\"/></spine>"
       "<sorvel-comics-thread><frame idref='c3' boundary='0 0 100 100'/><frame idref='c3' boundary='100 0 200 100'/>"
       "<frame idref='c3' boundary='0 100 100 200'/><frame idref='c3' boundary='100 100 200 200'/>"
       "</sorvel-comics-thread></package>"},
      {"OPS/fn.png", png(8, 8, 0xFF000000u)},
      {"OPS/red.png", png(60, 20, 0xFF0000FFu)},
      {"OPS/blue.png", png(60, 20, 0xFFFF0000u)},
      {"OPS/green.png", png(40, 20, 0xFF00FF00u)},
      {"OPS/base.png", png(200, 60, 0xFF808080u)},
      {"OPS/anim.gif", gif(30, 20, {0, 1}, 10)},
      {"OPS/spread.png", png(400, 150, 0xFF40A0A0u)},
      {"OPS/comic.png", png(200, 200, 0xFF40A040u)},
      {"OPS/clip.mp4", "not a film, only bytes"},
      {"OPS/a.mp3", std::string(2000, 's')},
  };
  auto zip = LibZipArchive::new_();
  if (!zip->CreateZipFile(NSString::fromUTF8(path))) return false;
  for (const auto& [name, bytes] : files)
    if (!zip->addDataToZip_newname_password_encryption(NSData::dataWithBytes_length(bytes.data(), bytes.size()),
                                                       NSString::fromUTF8(name), nullptr, ZipEncryption::None))
      return false;
  return zip->CloseZipFile();
}

}  // namespace element_book
