// The operator loop's reading with recycled operands gives what reading
// owned objects one by one gives, on tricky content and after the pools
// have been used by earlier operators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Pdf/Graphics/SLContentReader.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFLexer.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/SLContentStream.h"
#include "Engine/Pdf/Objects/PdfTestUtil.h"

using pdftest::Bytes;

namespace {

std::string Describe(OLObject* o) {
  char text[64];
  switch (o->GetType()) {
    case OL_INTEGER: return "i" + std::to_string(static_cast<OLInteger*>(o)->GetValue());
    case OL_DOUBLE:
      std::snprintf(text, sizeof(text), "r%.9g", static_cast<OLDouble*>(o)->GetValue());
      return text;
    case OL_NAME: return std::string("/") + static_cast<OLName*>(o)->GetName();
    case OL_STRING: {
      auto* s = static_cast<OLString*>(o);
      return "(" + std::to_string(s->GetLength()) + ":" +
             std::string(reinterpret_cast<char*>(s->GetBytes()), s->GetLength()).substr(0, 16) +
             ")";
    }
    case OL_ARRAY: {
      auto* a = static_cast<OLArray*>(o);
      std::string out = "[";
      for (int32_t i = 0; i < a->GetCount(); ++i) out += " " + Describe(a->GetRaw(i));
      return out + " ]";
    }
    case OL_DICT: {
      std::string out = "<<";
      for (const auto& [key, value] : static_cast<OLDict*>(o)->Entries())
        out += std::string(" /") + key + " " + Describe(value);
      return out + " >>";
    }
    case OL_BOOLEAN: return static_cast<OLBoolean*>(o)->GetValue() ? "true" : "false";
    case OL_NULL: return "null";
    case OL_CMD: return std::string("c:") + static_cast<OLCmd*>(o)->GetText();
    case OL_SEPARATOR: return "sep" + std::to_string(static_cast<OLSeparator*>(o)->GetKind());
    case OL_ERROR: return "err";
    default: return "?";
  }
}

// Each operator as "name(operands)", read with owned objects: at most
// kSLMaxOperands operands kept, the rest dropped.
std::string ReadOwned(const std::string& content, PDFNameTable* names) {
  Bytes bytes(content);
  OLStream* stream = pdftest::MemoryStreamObject(bytes);
  std::string log;
  {
    SLContentReader reader(new PDFLexer(stream, names), nullptr);
    std::vector<OLObject*> operands;
    for (;;) {
      OLObject* object = reader.ReadObject();
      const int32_t type = object->GetType();
      if (type == OL_EOF) {
        SafeReleaseObject(&object);
        break;
      }
      if (type == OL_CMD || type == OL_SEPARATOR) {
        log += std::string(type == OL_CMD ? static_cast<OLCmd*>(object)->GetText() : "") + "(";
        for (OLObject* o : operands) log += Describe(o) + ",";
        log += ") ";
        for (OLObject* o : operands) SafeReleaseObject(o);
        operands.clear();
        SafeReleaseObject(&object);
        continue;
      }
      if (operands.size() < kSLMaxOperands) {
        operands.push_back(object);
      } else {
        SafeReleaseObject(&object);
      }
    }
    for (OLObject* o : operands) SafeReleaseObject(o);
  }
  delete stream;
  return log;
}

std::string ReadPooled(const std::string& content, PDFNameTable* names) {
  Bytes bytes(content);
  OLStream* stream = pdftest::MemoryStreamObject(bytes);
  std::string log;
  {
    SLContentReader reader(new PDFLexer(stream, names), nullptr);
    OLObject* operands[kSLMaxOperands] = {};
    int32_t count = 0;
    char name[4];
    while (reader.ReadOperation(operands, kSLMaxOperands, &count, name)) {
      log += std::string(name) + "(";
      for (int32_t i = 0; i < count; ++i) log += Describe(operands[i]) + ",";
      log += ") ";
    }
  }
  delete stream;
  return log;
}

TEST(SLContentReaderTest, RecycledOperandsReadAsOwnedObjects) {
  const std::string longString(100000, 'z');
  const std::string cases[] = {
      "1 0 0 1 5 5 cm 0.5 g /F1 12 Tf BT (Hi) Tj ET",
      "[(a) -20 [(b) 3] <</A 1 /B [2 (c)]>> true null] TJ [(d)] TJ",
      "1 2 3 4 5 6 7 8 9 10 [11] (12) re 13 w",        // operands past eight dropped
      "1 2 3 4 5 6 7 8 [9 [10 <</K [11]>>]] <</D 1>> (x) w /N 2 w",
      "(a) [ Tj ] 5 w",                                // an open array takes the keyword in
      "[1 >> stream 2] TJ",                            // separators inside arrays
      "3 ] w 4 >> w 5 endstream w",                     // stray delimiters end the operands
      "[1 ) 2] TJ 7 w",                                 // an error in an array
      "<</A 1 2 /B >> BDC <</A [1 )]>> BDC 6 w",       // junk keys, errors in dictionaries
      "/P << /A [1 >> BDC 3 w",                         // the array runs to the end
      "BI /W 2 /H 1 /BPC 8 /CS /G ID \x01\x02 EI Q",     // the image data is not operators
      "Tjx BDCX q ID",                                  // keywords keep three bytes
      "<41 42> (\\101\\n) /A#42 -.5 +3 4294967296 true false null w",
      "(" + longString + ") Tj (short) Tj (" + longString + ") (s) Tj",
      std::string(300, '[') + std::string(300, ']') + " TJ 5 w",
      "[[[[1] 2] 3] 4] [5 [6 [7]]] d 1 2 [",
  };
  auto* names = new PDFNameTable;
  for (const std::string& content : cases) {
    EXPECT_EQ(ReadPooled(content, names), ReadOwned(content, names)) << content.substr(0, 80);
  }
  // The same operands again and again from the warm pools.
  std::string repeated;
  for (int i = 0; i < 200; ++i)
    repeated += "[(w" + std::to_string(i) + ") " + std::to_string(i) + " (x) -1.5] TJ /F" +
                std::to_string(i % 7) + " " + std::to_string(i) + " Tf ";
  EXPECT_EQ(ReadPooled(repeated, names), ReadOwned(repeated, names));
  names->ReleaseRef();
}

}  // namespace
