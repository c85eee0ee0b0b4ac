// Drives the appearance builder with operations and operands taken from the
// input, keeps the tokens each operation should write, then reads the
// content back with the lexer: every operator and operand must come back,
// in order, with numbers within the three written fraction digits. The
// stored stream data must equal the content.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/KernelEncoding.h"
#include "Engine/Pdf/Header/CommonStream.h"
#include "Engine/Pdf/Header/DLAnnotation.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFLexer.h"
#include "Engine/Pdf/Header/PDFNameTable.h"

namespace {

// Operations taken from one input at most.
constexpr int kMaxOperations = 4096;
constexpr uint32_t kMaxTextUnits = 64;

enum Kind { NUM, NAME, STR, OP, OPEN, CLOSE };
struct Token {
  Kind kind;
  double value = 0;
  std::string text;
};

class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool More() const { return p_ < end_; }
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
  uint16_t U16() {
    uint16_t high = Byte();
    return static_cast<uint16_t>(high << 8 | Byte());
  }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return v;
  }
  // Mostly coordinates in eighths; now and then any double at all.
  double Real() {
    uint8_t kind = Byte();
    if (kind < 0xF0) return static_cast<int16_t>(U16()) / 8.0;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | Byte();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  std::wstring Text() {
    uint32_t n = Byte() % kMaxTextUnits;
    std::wstring t;
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t k = Byte();
      wchar_t c;
      if (k < 0x60) {
        c = static_cast<wchar_t>(0x20 + k);  // ASCII, parentheses and backslash included
      } else if (k < 0xC0) {
        c = static_cast<wchar_t>(0x4E00 + ((k << 8 | Byte()) % 0x5000));
      } else {
        // Anything else, lone surrogates and the planes above included.
        c = static_cast<wchar_t>(U16() | (k & 1) << 16);
      }
      if (c == 0) c = L'?';
      t += c;
    }
    return t;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// The value the builder writes for a real.
double Written(double v) {
  if (v != v) return 0;
  if (v > 1e15) return 1e15;
  if (v < -1e15) return -1e15;
  return v;
}

struct Model {
  std::vector<Token> tokens;
  bool textOpen = false;
  double tx = 0, ty = 0;
  uint32_t nextState = 0;

  void Num(double v) { tokens.push_back({NUM, Written(v), {}}); }
  void Int(int64_t v) { tokens.push_back({NUM, static_cast<double>(v), {}}); }
  void Name(const std::string& n) { tokens.push_back({NAME, 0, n}); }
  void Op(const char* op) { tokens.push_back({OP, 0, op}); }
  // A shown text: its GB18030 bytes (none when it cannot convert), "Tj".
  void Text(const std::wstring& text) {
    char* bytes = WideToEncoded(text.c_str(), KE_GB18030);
    tokens.push_back({STR, 0, bytes != nullptr ? bytes : ""});
    std::free(bytes);
    Op("Tj");
  }
};

[[noreturn]] void Fail(const char* what, size_t index) {
  std::fprintf(stderr, "appearance_builder_fuzz: %s at token %zu\n", what, index);
  std::abort();
}

void Check(const uint8_t* content, int32_t length, const std::vector<Token>& want) {
  static const uint8_t kNothing[1] = {0};
  IQvStream* memory =
      CreateMemoryStream(content != nullptr ? content : kNothing, length, length);
  if (memory == nullptr) return;
  auto* names = new PDFNameTable;
  {
    PDFLexer lexer(new CommonStream(memory, nullptr, false, 0), names, true);
    PDFToken t;
    size_t i = 0;
    for (;; ++i) {
      lexer.ReadToken(&t);
      if (t.type == OL_EOF) break;
      if (i >= want.size()) Fail("extra token", i);
      const Token& w = want[i];
      switch (t.type) {
        case OL_INTEGER:
        case OL_DOUBLE: {
          double got = t.type == OL_INTEGER ? t.integer : t.real;
          if (w.kind != NUM || !(std::fabs(got - w.value) <= 0.0005 + 1e-9 * std::fabs(w.value)))
            Fail("number", i);
          break;
        }
        case OL_NAME:
          if (w.kind != NAME || w.text != t.name) Fail("name", i);
          break;
        case OL_STRING:
          if (w.kind != STR ||
              w.text != std::string(reinterpret_cast<const char*>(t.bytes),
                                    static_cast<size_t>(t.length)))
            Fail("string", i);
          break;
        case OL_CMD:
          if (w.kind != OP || w.text != reinterpret_cast<const char*>(t.bytes)) Fail("operator", i);
          break;
        case OL_SEPARATOR:
          if (t.separator->GetKind() == SEP_ARRAY_BEGIN && w.kind == OPEN) break;
          if (t.separator->GetKind() == SEP_ARRAY_END && w.kind == CLOSE) break;
          Fail("separator", i);
        default:
          Fail("token type", i);
      }
    }
    if (i != want.size()) Fail("missing tokens", i);
  }
  names->ReleaseRef();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  auto* dict = new OLDict;
  IQvStream* empty = CreateAutoMemStream();
  if (empty == nullptr) {
    delete dict;
    return 0;
  }
  auto* stream = new OLStream(nullptr, 0, -1, -1, new CommonStream(empty, dict, true, 0));
  auto* b = new QVPAppearanceStream(stream, nullptr);
  Model m;
  for (int n = 0; n < kMaxOperations && in.More(); ++n) {
    switch (in.Byte() % 31) {
      case 0: {
        double v = in.Real();
        b->SetLineWidth(v);
        m.Num(v);
        m.Op("w");
        break;
      }
      case 1: {
        uint32_t v = in.U32();
        b->SetLineCap(v);
        m.Int(v > 2 ? 0 : v);
        m.Op("J");
        break;
      }
      case 2: {
        uint32_t v = in.U32();
        b->SetLineJoin(v);
        m.Int(v > 2 ? 0 : v);
        m.Op("j");
        break;
      }
      case 3: {
        double v = in.Real();
        b->SetMiterLimit(v);
        m.Num(v);
        m.Op("M");
        break;
      }
      case 4: {
        uint32_t count = in.Byte() % 13;
        double values[12];
        for (uint32_t i = 0; i < count; ++i) values[i] = in.Real();
        double phase = in.Real();
        b->SetDash(values, count, phase);
        if (count <= 10) {
          m.tokens.push_back({OPEN, 0, {}});
          for (uint32_t i = 0; i < count; ++i) m.Num(values[i]);
          m.tokens.push_back({CLOSE, 0, {}});
          m.Num(phase);
          m.Op("d");
        }
        break;
      }
      case 5: {
        auto v = static_cast<int32_t>(in.U32());
        b->SetFlatness(v);
        m.Int(v);
        m.Op("i");
        break;
      }
      case 6: {
        double alpha = in.Real();
        b->SetOpacity(alpha);
        m.Name("TarvoGS_" + std::to_string(m.nextState++));
        m.Op("gs");
        break;
      }
      case 7: {
        auto mode = static_cast<int32_t>(in.Byte() % 3);
        b->SetBlendMode(mode);
        m.Name("TarvoGS_" + std::to_string(m.nextState++));
        m.Op("gs");
        break;
      }
      case 8:
        b->SaveState();
        m.Op("q");
        break;
      case 9:
        b->RestoreState();
        m.Op("Q");
        break;
      case 10: {
        QVP_APPEARANCE_MATRIX x{in.Real(), in.Real(), in.Real(), in.Real(), in.Real(), in.Real()};
        b->ConcatMatrix(x);
        for (double v : {x.a, x.b, x.c, x.d, x.e, x.f}) m.Num(v);
        m.Op("cm");
        break;
      }
      case 11:
      case 12: {
        double x = in.Real(), y = in.Real();
        bool move = n % 2 == 0;
        if (move)
          b->MoveTo(x, y);
        else
          b->LineTo(x, y);
        m.Num(x);
        m.Num(y);
        m.Op(move ? "m" : "l");
        break;
      }
      case 13: {
        uint32_t count = in.Byte() % 6;
        QVP_APPEARANCE_POINT points[5];
        for (uint32_t i = 0; i < count; ++i) points[i] = {in.Real(), in.Real()};
        b->AddPolyline(points, count);
        for (uint32_t i = 0; i < count; ++i) {
          m.Num(points[i].x);
          m.Num(points[i].y);
          m.Op(i == 0 ? "m" : "l");
        }
        break;
      }
      case 14: {
        double v[6];
        for (double& x : v) x = in.Real();
        b->CurveTo(v[0], v[1], v[2], v[3], v[4], v[5]);
        for (double x : v) m.Num(x);
        m.Op("c");
        break;
      }
      case 15:
        b->ClosePath();
        m.Op("h");
        break;
      case 16: {
        QVP_ANNOT_RECT r{in.Real(), in.Real(), in.Real(), in.Real()};
        b->AddRect(r);
        m.Num(r.left);
        m.Num(r.bottom);
        m.Num(r.right - r.left);
        m.Num(r.top - r.bottom);
        m.Op("re");
        break;
      }
      case 17: {
        uint8_t which = in.Byte() % 8;
        int32_t rule = which & 1;
        const char* ops[] = {"S", "S", "f*", "f", "B*", "B", "W*", "W"};
        if (which < 2)
          b->Stroke();
        else if (which < 4)
          b->Fill(rule);
        else if (which < 6)
          b->FillStroke(rule);
        else
          b->Clip(rule);
        m.Op(ops[which]);
        break;
      }
      case 18:
        b->EndPath();
        m.Op("n");
        break;
      case 19:
      case 20: {
        uint32_t count = in.Byte() % 6;
        QVP_APPEARANCE_COLOR c{{in.Real(), in.Real(), in.Real(), in.Real()}};
        bool stroke = n % 2 == 0;
        if (stroke)
          b->SetStrokeColor(c, count);
        else
          b->SetFillColor(c, count);
        if (count == 1 || count == 3 || count == 4) {
          for (uint32_t i = 0; i < count; ++i) m.Num(c.c[i]);
          const char* ops[] = {"", stroke ? "G" : "g", "", stroke ? "RG" : "rg", stroke ? "K" : "k"};
          m.Op(ops[count]);
        }
        break;
      }
      case 21:
        b->BeginText();
        if (!m.textOpen) m.tx = m.ty = 0;
        m.textOpen = true;
        m.Op("BT");
        break;
      case 22:
        b->EndText();
        m.textOpen = false;
        m.Op("ET");
        break;
      case 23: {
        int32_t cjk = in.Byte() & 1;
        auto size = static_cast<int32_t>(in.U32());
        b->SetFont(cjk, size);
        m.Name(cjk != 0 ? "Song" : "Helv");
        m.Int(size);
        m.Op("Tf");
        break;
      }
      case 24:
      case 25: {
        double x = in.Real(), y = in.Real();
        std::wstring text = in.Text();
        bool withText = n % 2 == 0;
        if (withText)
          b->ShowTextAt(text.c_str(), x, y);
        else
          b->MoveText(x, y);
        m.Num(x - (m.textOpen ? m.tx : 0));
        m.Num(y - (m.textOpen ? m.ty : 0));
        m.Op("Td");
        if (m.textOpen) {
          m.tx = x;
          m.ty = y;
        }
        if (withText) m.Text(text);
        break;
      }
      case 26: {
        std::wstring text = in.Text();
        b->ShowText(text.c_str());
        m.Text(text);
        break;
      }
      case 27:
        b->ShowText(nullptr);
        break;
      case 28:
        b->Reset();
        m.tokens.clear();
        m.textOpen = false;
        break;
      default: {
        // Several cheap operators in a row, so inputs reach larger content.
        uint32_t count = in.Byte();
        for (uint32_t i = 0; i < count; ++i) {
          b->ClosePath();
          m.Op("h");
        }
        break;
      }
    }
  }
  Check(b->GetContent(), b->GetContentLength(), m.tokens);
  // Stored, the content is the stream's data.
  if (b->IsModified()) {
    if (!b->StoreContent()) std::abort();
    ICommonStream* data = stream->GetDecodedStream(1.0);
    if (data == nullptr || data->GetSize() != b->GetContentLength()) std::abort();
    std::vector<uint8_t> back(static_cast<size_t>(b->GetContentLength()) + 1);
    int64_t got = 0;
    data->Seek(0);
    if (b->GetContentLength() > 0 &&
        (!data->Read(back.data(), b->GetContentLength(), &got) || got != b->GetContentLength() ||
         std::memcmp(back.data(), b->GetContent(), static_cast<size_t>(got)) != 0))
      std::abort();
  }
  delete b;
  SafeReleaseObject(stream);
  return 0;
}
