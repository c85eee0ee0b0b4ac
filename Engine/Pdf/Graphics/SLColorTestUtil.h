// PDF objects written as text for the colour-space and function tests and
// fuzz harnesses: objects are numbered in a fake document so that
// references (and loops of them) resolve.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFObjectReader.h"
#include "Engine/Pdf/Objects/PdfTestUtil.h"

namespace cstest {

class Doc {
 public:
  Doc() = default;
  Doc(const Doc&) = delete;
  Doc& operator=(const Doc&) = delete;
  ~Doc() {
    for (OLObject* o : owned_) SafeReleaseObject(o);
  }

  // An object read from text (null when nothing is read); the doc keeps it.
  OLObject* Read(const std::string& text) {
    pdftest::Bytes bytes(text);
    PDFObjectReader reader(pdftest::MakeLexer(bytes, parser_.GetNameTable()), &parser_);
    OLObject* o = reader.ReadObject(false, false, 0, 0);
    if (o == nullptr) return nullptr;
    if (o->GetType() == OL_EOF || o->GetType() == OL_SEPARATOR) {
      SafeReleaseObject(o);
      return nullptr;
    }
    owned_.push_back(o);
    return o;
  }

  // A stream with a dictionary read from text and the given decoded data.
  OLStream* Stream(const std::string& dictText, const std::string& data) {
    pdftest::Bytes dictBytes(dictText);
    PDFObjectReader reader(pdftest::MakeLexer(dictBytes, parser_.GetNameTable()), &parser_);
    OLObject* dict = reader.ReadObject(false, false, 0, 0);
    if (dict == nullptr || dict->GetType() != OL_DICT) {
      SafeReleaseObject(dict);
      dict = new OLDict(&parser_, 0, -1, -1);
    }
    bytes_.push_back(std::make_unique<pdftest::Bytes>(data));
    auto* stream = new OLStream(&parser_, 0, -1, -1, bytes_.back()->Source(dict, true));
    owned_.push_back(stream);
    return stream;
  }

  // Numbered objects (the parser owns them): "n 0 R" finds them.
  void Put(int32_t number, const std::string& text) {
    pdftest::Bytes bytes(text);
    PDFObjectReader reader(pdftest::MakeLexer(bytes, parser_.GetNameTable()), &parser_);
    parser_.Put(number, 0, reader.ReadObject(false, false, 0, 0));
  }
  void PutStream(int32_t number, const std::string& dictText, const std::string& data) {
    OLStream* s = Stream(dictText, data);
    owned_.pop_back();
    parser_.Put(number, 0, s);
  }
  OLObject* Get(int32_t number) { return parser_.GetObject(number, 0); }
  PDFParser* Parser() { return &parser_; }

 private:
  // The data outlives the streams over it.
  std::vector<std::unique_ptr<pdftest::Bytes>> bytes_;
  pdftest::FakeParser parser_;
  std::vector<OLObject*> owned_;
};

}  // namespace cstest
