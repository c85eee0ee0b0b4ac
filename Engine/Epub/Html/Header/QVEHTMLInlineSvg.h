#pragma once
// An <svg> element inside a chapter, written out again as a document of its
// own so that it is drawn as one picture. Pictures it places with <image>
// are taken from the book and carried inside as data: URIs (PNG and JPEG
// only); a drawing that names another, or passes the caps, is not kept.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QVEHTMLInlineSvg {
 public:
  // The bytes of a picture an <image> names (resolved against the chapter)
  // as data: URI, or empty when it cannot be carried.
  using PictureFunction = std::function<std::string(const std::string& href)>;

  explicit QVEHTMLInlineSvg(PictureFunction pictures);

  // The svg element itself first, then everything inside it.
  void Start(const char* name, const char* const* attributes);
  // False when this end closes the svg element itself.
  bool End();
  void Characters(const char* bytes, size_t length);

  // The document, or empty when it is not kept.
  std::string Document() const { return failed_ ? std::string() : out_; }
  // The first href of an <image> that could not be carried (the picture to
  // show instead), empty when there was none.
  const std::string& FallbackHref() const { return fallback_; }
  // Whether the drawing leaves its width to where it stands (no width, or
  // a percentage): it then spans the line, as in a browser.
  bool SpansTheLine() const { return spansLine_; }

  // Base64 as data: URIs write it.
  static std::string Base64(const uint8_t* data, size_t length);

  // An SVG file of the book with the pictures its <image> elements name
  // (href or any prefix's :href) carried inside as data: URIs, everything
  // else byte for byte; empty when it names none that could be carried or
  // when carrying them would pass the drawing's size cap.
  static std::string CarryPictures(std::string_view svg, const PictureFunction& pictures);

 private:
  PictureFunction pictures_;
  std::string out_;
  std::string fallback_;
  std::vector<std::string> open_;  // names of the elements written, outermost first
  size_t depth_ = 0;
  size_t elements_ = 0;
  bool failed_ = false;
  bool inTag_ = false;
  bool spansLine_ = false;  // a start tag is written but not closed yet
};
