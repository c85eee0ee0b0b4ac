// Helpers shared by the bridge's tests: a scratch folder, the engines
// started for a test, a wrapper class that owns whatever book it is given,
// and an in-memory engine stream that can be told to fail.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

namespace bridge_test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bridge-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
    std::ofstream(file(name), std::ios::binary) << bytes;
    return file(name);
  }

 private:
  std::string path_;
};

inline Ref<NSString> ns(const std::string& s) { return NSString::fromUTF8(s); }

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The engines started as the app starts them, stopped after the test.
class EnginesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DocKernelAdapter::setScreenProvider(nullptr);
    ASSERT_TRUE(DocKernelAdapter::initialize(ns(SORVEL_BINARY_DIR)));
  }
  void TearDown() override {
    DocKernelAdapter::setBookWrapperMakers({});
    EXPECT_TRUE(DocKernelAdapter::destroy());
  }
};

// A wrapper of any format that owns the book it is given; it records the
// setters the reading style calls.
class TestBookWrapper : public QVBookWrapper {
  NS_CLASS(TestBookWrapper, QVBookWrapper)
 public:
  Ref<TestBookWrapper> initWithEngine(QVBookEngine engine, void* handle, bool fiction = false) {
    adoptEngineHandle(engine, handle);
    fiction_ = fiction;
    return self();
  }
  bool fiction() const { return fiction_; }
  void onClose() override { ++closes; }
  void setLineGap(double v) override {
    calls.push_back("lineGap " + std::to_string(v));
    rememberLineGap(v);
  }
  void setParaSpacing(double v) override { calls.push_back("paraSpacing " + std::to_string(v)); }
  void setFirstLineIndent(double v) override {
    calls.push_back("firstLineIndent " + std::to_string(v));
  }
  bool setBodyFontFamily_charset(const Ref<NSString>& family, int32_t charset) override {
    calls.push_back("bodyFont " + (family ? family->utf8() : std::string("nil")) + " " +
                    std::to_string(charset));
    return true;
  }

  std::vector<std::string> calls;
  int closes = 0;

 private:
  bool fiction_ = false;
};

// Makers that wrap every format's book in a TestBookWrapper.
inline QVBookWrapperMakers testMakers() {
  QVBookWrapperMakers m;
  m.text = [](IQVTBook* b) {
    return TestBookWrapper::alloc()->initWithEngine(QVBookEngine::kText, b);
  };
  m.pdf = [](IQVPDoc* d, const Ref<NSString>&, bool) {
    return TestBookWrapper::alloc()->initWithEngine(QVBookEngine::kPdf, d);
  };
  m.epub = [](IQVEBook* b, bool fiction) {
    return TestBookWrapper::alloc()->initWithEngine(QVBookEngine::kEpub, b, fiction);
  };
  return m;
}

// An engine stream over bytes in memory whose reads fail once `failAt`
// bytes have been delivered (never with -1).
class MemoryStream : public IQvStream {
 public:
  explicit MemoryStream(std::string bytes, int64_t failAt = -1)
      : reads(std::make_shared<std::vector<int64_t>>()), bytes_(std::move(bytes)), failAt_(failAt) {}
  int32_t GetKind() override { return QV_STREAM_MEMORY; }
  // Clones log their reads with the original.
  IQvStream* Clone() override {
    auto* c = new MemoryStream(bytes_, failAt_);
    c->reads = reads;
    return c;
  }
  int32_t Reserved4() override { return 0; }
  int32_t Open(int32_t mode) override {
    if (mode < QV_STATE_READ) return QV_STREAM_BADMODE;
    if (open_) return QV_STREAM_ALREADYOPEN;
    open_ = true;
    return QV_STREAM_OK;
  }
  int32_t Close() override {
    if (!open_) return QV_STREAM_NOTOPEN;
    open_ = false;
    return QV_STREAM_OK;
  }
  int32_t GetState() override { return open_ ? QV_STATE_READ : QV_STATE_READY; }
  int32_t GetImageInfo(CodecOutputInfo*) override { return QV_STREAM_UNSUPPORTED; }
  int64_t Tell() override { return pos_; }
  int64_t GetSize() override { return static_cast<int64_t>(bytes_.size()); }
  bool IsEOF() override { return pos_ >= GetSize(); }
  int32_t Seek(int64_t offset, int32_t origin) override {
    if (!open_) return QV_STREAM_NOTOPEN;
    if (origin != 0) return QV_STREAM_BADORIGIN;
    if (offset < 0 || offset > GetSize()) return QV_STREAM_SEEKRANGE;
    pos_ = offset;
    return QV_STREAM_OK;
  }
  bool CanSeek() override { return true; }
  int32_t Rewind() override { return Seek(0, 0); }
  int32_t SkipByte() override { return QV_STREAM_UNSUPPORTED; }
  int32_t Read(void* buffer, int64_t length, int64_t* count) override {
    if (!open_) return QV_STREAM_NOTREADABLE;
    if (failAt_ >= 0 && pos_ >= failAt_) return QV_STREAM_FAIL;
    int64_t n = std::min(length, GetSize() - pos_);
    if (failAt_ >= 0) n = std::min(n, failAt_ - pos_);
    std::memcpy(buffer, bytes_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    reads->push_back(n);
    if (count) *count = n;
    return QV_STREAM_OK;
  }
  int32_t ReadByte() override { return -1; }
  int32_t PeekByte() override { return -1; }
  int32_t ReadAll(uint8_t**, int64_t*) override { return QV_STREAM_UNSUPPORTED; }
  int32_t Write(const void*, int64_t) override { return QV_STREAM_NOTWRITABLE; }
  int32_t WriteByte(uint8_t) override { return QV_STREAM_NOTWRITABLE; }
  int32_t Reserved22() override { return 0; }
  int32_t Reserved23() override { return 0; }

  std::shared_ptr<std::vector<int64_t>> reads;

 private:
  std::string bytes_;
  int64_t failAt_;
  int64_t pos_ = 0;
  bool open_ = false;
};

}  // namespace bridge_test
