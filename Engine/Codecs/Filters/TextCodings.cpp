// ASCIIHex, ASCII85 (PDF 32000-1 7.4.2, 7.4.3), Base64 (RFC 4648) and URL
// percent coding, all pulling bytes through one small reader.
#include <cstring>
#include <memory>
#include <new>

#include "Engine/Codecs/Filters/FilterLimits.h"

namespace filters {

// Pulls input in chunks of at most 1024 bytes and writes output in place,
// holding back up to 8 produced bytes that did not fit.
class CodecByteReader {
 public:
  CodecByteReader(void* context, CodecReadProc read) {
    if (context == nullptr || read == nullptr) {
      ended_ = true;
      return;
    }
    context_ = context;
    read_ = read;
    input_.reset(new (std::nothrow) uint8_t[kInputSize]());
    if (!input_) ended_ = true;
  }

  int ReadByte() {
    if (ended_) return -1;
    if (unread_ == 0) {
      uint32_t delivered = 0;
      if (read_(context_, input_.get(), kInputSize, &delivered) != 0 || delivered == 0) {
        ended_ = true;
        return -1;
      }
      cursor_ = 0;
      unread_ = delivered < kInputSize ? delivered : kInputSize;
    }
    --unread_;
    return input_[cursor_++];
  }
  void SetEnd() { ended_ = true; }
  bool IsEnded() const { return ended_; }

  void SetOutput(uint8_t* out, uint32_t room) {
    out_ = out;
    room_ = room;
  }
  uint32_t OutputRoom() const { return room_; }
  void PutByte(uint8_t b) {
    *out_++ = b;
    --room_;
  }
  void Carry(const uint8_t* bytes, uint32_t n) {
    if (n < 1 || n > sizeof(carry_)) return;
    std::memcpy(carry_, bytes, n);
    carryLength_ = n;
    carryDelivered_ = 0;
  }
  uint32_t CarryLeft() const { return carryLength_ - carryDelivered_; }
  void FlushCarry() {
    uint32_t n = CarryLeft() < room_ ? CarryLeft() : room_;
    std::memcpy(out_, carry_ + carryDelivered_, n);
    out_ += n;
    room_ -= n;
    carryDelivered_ += n;
  }

 private:
  static constexpr uint32_t kInputSize = 1024;
  void* context_ = nullptr;
  CodecReadProc read_ = nullptr;
  std::unique_ptr<uint8_t[]> input_;
  uint32_t cursor_ = 0, unread_ = 0;
  bool ended_ = false;
  uint8_t* out_ = nullptr;
  uint32_t room_ = 0;
  uint8_t carry_[8] = {};
  uint32_t carryLength_ = 0, carryDelivered_ = 0;
};

namespace {

int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Blanks the two PDF decoders pass over.
bool IsSkipped(int c) {
  return c == 0x00 || c == 0x08 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20 ||
         c == 0xB1;
}

int Base64Value(int c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The frame every text filter shares; Step codes one unit and answers false
// when the call must end.
template <class Interface, bool kDecoder>
class TextFilter : public Interface {
 public:
  ~TextFilter() override { End(); }

  int32_t Init(void* source, CodecReadProc read, const CodecParams*) override {
    if (reader_) return CODEC_WRONGSTATE;
    std::unique_ptr<CodecByteReader> reader(new (std::nothrow) CodecByteReader(source, read));
    if (!reader || reader->IsEnded()) return CODEC_BADARG;
    reader_ = std::move(reader);
    budget_.Reset();
    Reset();
    return CODEC_OK;
  }

  int32_t GetOutputSize(uint32_t inputSize, void* out) override {
    if (!reader_ || out == nullptr) return CODEC_BADARG;
    static_cast<uint32_t*>(out)[0] = OutputBound(inputSize);
    return CODEC_OK;
  }

  int32_t Process(void* buffer, uint32_t capacity, uint32_t* count) override {
    if (!reader_) return CODEC_WRONGSTATE;
    if (buffer == nullptr) return CODEC_BADARG;
    uint32_t allowed = kDecoder ? budget_.Allow(capacity) : capacity;
    CodecByteReader& r = *reader_;
    r.SetOutput(static_cast<uint8_t*>(buffer), allowed);
    while (r.OutputRoom() > 0) {
      if (r.CarryLeft() > 0) {
        r.FlushCarry();
      } else if (!Step(r)) {
        break;
      }
    }
    uint32_t produced = allowed - r.OutputRoom();
    bool capped = kDecoder && budget_.Spend(capacity, allowed, produced);
    return ProcessResult(capped, produced, capacity, count);
  }

  int32_t End() override {
    reader_.reset();
    return CODEC_OK;
  }

 protected:
  virtual uint32_t OutputBound(uint32_t n) const = 0;
  virtual bool Step(CodecByteReader& r) = 0;
  virtual void Reset() {}

 private:
  std::unique_ptr<CodecByteReader> reader_;  // present while ready
  DecodedBudget budget_;
};

class AsciiHexDecode final : public TextFilter<IQvDecode, true> {
  uint32_t OutputBound(uint32_t n) const override { return n / 2; }
  bool Step(CodecByteReader& r) override {
    int pending = -1;
    for (;;) {
      int c = r.ReadByte();
      if (c >= 0 && IsSkipped(c)) continue;
      int v = HexValue(c);
      if (v >= 0) {
        if (pending < 0) {
          pending = v;
          continue;
        }
        r.PutByte(static_cast<uint8_t>(pending * 16 + v));
        return true;
      }
      if (c == '>') {
        // An odd final digit counts as followed by 0.
        if (pending >= 0) r.PutByte(static_cast<uint8_t>(pending * 16));
      }
      r.SetEnd();
      return false;
    }
  }
};

class Ascii85Decode final : public TextFilter<IQvDecode, true> {
  uint32_t OutputBound(uint32_t n) const override { return SaturatedSize(uint64_t{n} * 5); }
  bool Step(CodecByteReader& r) override {
    uint64_t v = 0;
    int k = 0;
    for (;;) {
      int c = r.ReadByte();
      if (c >= 0 && IsSkipped(c)) continue;
      if (c >= '!' && c <= 'u') {
        v = v * 85 + static_cast<uint64_t>(c - '!');
        if (++k < 5) continue;
        if (v > 0xFFFFFFFFu) break;
        CarryGroup(r, v, 4);
        return true;
      }
      if (c == 'z') {
        if (k != 0) break;
        CarryGroup(r, 0, 4);
        return true;
      }
      if (c == '~') {
        int d = r.ReadByte();
        if (d != '>') continue;  // both ignored; the group goes on
        if (k >= 2) {
          for (int i = k; i < 5; ++i) v = v * 85 + 84;
          if (v <= 0xFFFFFFFFu) CarryGroup(r, v, k - 1);
        }
        r.SetEnd();
        return true;  // the frame delivers the carry, then the reader is over
      }
      break;
    }
    r.SetEnd();
    return false;
  }
  static void CarryGroup(CodecByteReader& r, uint64_t v, int n) {
    uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    r.Carry(b, static_cast<uint32_t>(n));
  }
};

class Base64Decode final : public TextFilter<IQvDecode, true> {
  uint32_t OutputBound(uint32_t n) const override { return SaturatedSize(uint64_t{n / 4} * 3 + 3); }
  bool Step(CodecByteReader& r) override {
    int c[4];
    for (int& ch : c) ch = r.ReadByte();
    if (c[3] < 0) return false;  // a partial group is dropped; the input is over
    int v[4];
    for (int i = 0; i < 4; ++i) v[i] = Base64Value(c[i]);
    uint8_t out[3];
    if (c[3] == '=' && c[2] == '=') {
      if (c[0] == '=' || c[1] == '=') return false;
      r.SetEnd();
      if (v[0] >= 0 && v[1] >= 0) r.PutByte(static_cast<uint8_t>(v[0] << 2 | v[1] >> 4));
      return true;
    }
    if (c[3] == '=') {
      r.SetEnd();
      if (v[0] >= 0 && v[1] >= 0 && v[2] >= 0) {
        out[0] = static_cast<uint8_t>(v[0] << 2 | v[1] >> 4);
        out[1] = static_cast<uint8_t>(v[1] << 4 | v[2] >> 2);
        r.Carry(out, 2);
      }
      return true;
    }
    if (v[0] < 0 || v[1] < 0 || v[2] < 0 || v[3] < 0) return false;  // this call only
    out[0] = static_cast<uint8_t>(v[0] << 2 | v[1] >> 4);
    out[1] = static_cast<uint8_t>(v[1] << 4 | v[2] >> 2);
    out[2] = static_cast<uint8_t>(v[2] << 6 | v[3]);
    r.Carry(out, 3);
    return true;
  }
};

class Base64Encode final : public TextFilter<IQvEncode, false> {
  uint32_t OutputBound(uint32_t n) const override { return SaturatedSize(uint64_t{n / 3} * 4 + 4); }
  bool Step(CodecByteReader& r) override {
    int b1 = r.ReadByte();
    if (b1 < 0) return false;
    int b2 = r.ReadByte();
    int b3 = b2 < 0 ? -1 : r.ReadByte();
    uint32_t bits = static_cast<uint32_t>(b1) << 16 | static_cast<uint32_t>(b2 < 0 ? 0 : b2) << 8 |
                    static_cast<uint32_t>(b3 < 0 ? 0 : b3);
    uint8_t out[4] = {static_cast<uint8_t>(kBase64Alphabet[bits >> 18 & 63]),
                      static_cast<uint8_t>(kBase64Alphabet[bits >> 12 & 63]),
                      static_cast<uint8_t>(b2 < 0 ? '=' : kBase64Alphabet[bits >> 6 & 63]),
                      static_cast<uint8_t>(b3 < 0 ? '=' : kBase64Alphabet[bits & 63])};
    r.Carry(out, 4);
    return true;
  }
};

class UrlDecode final : public TextFilter<IQvDecode, true> {
  uint32_t OutputBound(uint32_t n) const override { return n; }
  bool Step(CodecByteReader& r) override {
    int c = r.ReadByte();
    if (c < 0) return false;
    if (c != '%') {
      r.PutByte(static_cast<uint8_t>(c));
      return true;
    }
    int hi = HexValue(r.ReadByte());
    int lo = HexValue(r.ReadByte());
    if (hi < 0 || lo < 0) return false;  // nothing for the three bytes; this call ends
    r.PutByte(static_cast<uint8_t>(hi * 16 + lo));
    return true;
  }
};

bool UrlKeeps(int c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != 0 && std::strchr("!$&'()*,-./:;=?@_", c) != nullptr;
}

class UrlEncode final : public TextFilter<IQvEncode, false> {
  uint32_t OutputBound(uint32_t n) const override { return SaturatedSize(uint64_t{n} * 3); }
  bool Step(CodecByteReader& r) override {
    int c = r.ReadByte();
    if (c < 0) return false;
    if (UrlKeeps(c)) {
      r.PutByte(static_cast<uint8_t>(c));
      return true;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    uint8_t out[3] = {'%', static_cast<uint8_t>(kHex[c >> 4]), static_cast<uint8_t>(kHex[c & 15])};
    if (r.OutputRoom() >= 3) {
      for (uint8_t b : out) r.PutByte(b);
    } else {
      r.Carry(out, 3);
    }
    return true;
  }
};

}  // namespace

IQvDecode* NewAsciiHexDecode() { return new (std::nothrow) AsciiHexDecode; }
IQvDecode* NewAscii85Decode() { return new (std::nothrow) Ascii85Decode; }
IQvDecode* NewBase64Decode() { return new (std::nothrow) Base64Decode; }
IQvEncode* NewBase64Encode() { return new (std::nothrow) Base64Encode; }
IQvDecode* NewUrlDecode() { return new (std::nothrow) UrlDecode; }
IQvEncode* NewUrlEncode() { return new (std::nothrow) UrlEncode; }

}  // namespace filters
