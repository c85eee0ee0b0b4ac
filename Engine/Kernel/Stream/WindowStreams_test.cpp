#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "Engine/Kernel/Stream/Header/IQvInputStream.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Stream/Header/SubStream.h"
#include "Engine/Kernel/Stream/StreamBase.h"
#include "Engine/Kernel/Stream/StreamTestUtil.h"

namespace {

using qv_stream_test::ErrorCase;
using qv_stream_test::MallocBuffer;
using qv_stream_test::ScratchDir;
using qv_stream_test::StreamPtr;

// 100 bytes: byte i is 'A' + i % 26.
std::string Hundred() {
  std::string s(100, '\0');
  for (int i = 0; i < 100; ++i) {
    s[i] = static_cast<char>('A' + i % 26);
  }
  return s;
}
const std::string kHundred = Hundred();

IQvStream* MemoryParent() {
  return CreateMemoryStream(kHundred.data(), static_cast<int64_t>(kHundred.size()),
                            static_cast<int64_t>(kHundred.size()));
}

// Counts what a window does to its parent, over a memory stream.
struct SpyLog {
  int closes = 0;
  int destroyed = 0;
};
class SpyStream final : public qv_stream::StreamBase {
 public:
  explicit SpyStream(SpyLog* log) : inner_(MemoryParent()), log_(log) {}
  ~SpyStream() override { ++log_->destroyed; }
  int32_t GetKind() override { return inner_->GetKind(); }
  IQvStream* Clone() override { return new SpyStream(log_); }
  int32_t Open(int32_t mode) override { return inner_->Open(mode); }
  int32_t Close() override {
    ++log_->closes;
    return inner_->Close();
  }
  int32_t GetState() override { return inner_->GetState(); }
  int64_t Tell() override { return inner_->Tell(); }
  int64_t GetSize() override { return inner_->GetSize(); }
  bool IsEOF() override { return inner_->IsEOF(); }
  int32_t Seek(int64_t offset, int32_t origin) override { return inner_->Seek(offset, origin); }
  bool CanSeek() override { return canSeek_; }
  int32_t Read(void* buffer, int64_t length, int64_t* count) override {
    return inner_->Read(buffer, length, count);
  }
  int32_t ReadAll(uint8_t** data, int64_t* length) override {
    return inner_->ReadAll(data, length);
  }
  int32_t Write(const void* data, int64_t length) override { return inner_->Write(data, length); }
  bool canSeek_ = true;

 private:
  StreamPtr inner_;
  SpyLog* log_;
};

std::string ReadAllText(IQvStream* s, int32_t* rc) {
  uint8_t* raw = nullptr;
  int64_t length = -1;
  *rc = s->ReadAll(&raw, &length);
  MallocBuffer owned(raw);
  if (*rc != QV_STREAM_OK || raw == nullptr) {
    return std::string();
  }
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(raw[length + i], 0) << "padding byte " << i;
  }
  return std::string(reinterpret_cast<char*>(raw), static_cast<size_t>(length));
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    file_ = dir_.Write("hundred.bin", kHundred);
  }
  IQvStream* FileParent() { return CreateFileStream(file_.c_str()); }
  IQvStream* InputWindow(int64_t offset, int64_t length) {
    IQvInputStream* input = CreateFileInputStream(file_.c_str());
    EXPECT_NE(input, nullptr);
    return CreateSubInputStream(input, offset, length);
  }

  ScratchDir dir_;
  std::string file_;
};

// Every error code of the windows, each where it arises.
TEST_F(WindowTest, ErrorCodeTable) {
  auto sub = [](int32_t mode) {
    IQvStream* w = CreateSubStream(MemoryParent(), 10, 20, 0);
    if (mode >= 3) {
      EXPECT_EQ(w->Open(mode), QV_STREAM_OK);
    }
    return w;
  };
  auto input = [this](int32_t mode) {
    IQvStream* w = InputWindow(10, 20);
    if (mode >= 3) {
      EXPECT_EQ(w->Open(mode), QV_STREAM_OK);
    }
    return w;
  };
  // Sharing windows whose parent someone else closed after the window opened.
  StreamPtr readParent(MemoryParent());
  StreamPtr seekParent(MemoryParent());
  auto closedBehind = [](IQvStream* parent) {
    IQvStream* w = CreateSubStream(parent, 10, 20, 1);
    EXPECT_EQ(w->Open(3), QV_STREAM_OK);
    parent->Close();
    return w;
  };
  char buf[64];
  int64_t count = 0;
  uint8_t* all = nullptr;
  const ErrorCase cases[] = {
      // 5500: unsupported slots; windows never write.
      {"sub Reserved4", [&] { return sub(2); }, [](IQvStream* s) { return s->Reserved4(); },
       QV_STREAM_UNSUPPORTED},
      {"input Reserved23", [&] { return input(2); }, [](IQvStream* s) { return s->Reserved23(); },
       QV_STREAM_UNSUPPORTED},
      {"sub Write", [&] { return sub(3); }, [](IQvStream* s) { return s->Write("x", 1); },
       QV_STREAM_UNSUPPORTED},
      {"input WriteByte", [&] { return input(3); }, [](IQvStream* s) { return s->WriteByte('x'); },
       QV_STREAM_UNSUPPORTED},
      // 1: no image info; a parent that cannot be repositioned.
      {"sub GetImageInfo", [&] { return sub(3); },
       [](IQvStream* s) { return s->GetImageInfo(nullptr); }, QV_STREAM_FAIL},
      {"sub Read with the shared parent closed", [&] { return closedBehind(readParent.get()); },
       [&](IQvStream* s) { return s->Read(buf, 1, &count); }, QV_STREAM_FAIL},
      {"sub ReadAll of a window open for writing", [&] { return sub(4); },
       [&](IQvStream* s) { return s->ReadAll(&all, &count); }, QV_STREAM_FAIL},
      {"sub ReadAll of a window that cannot open",
       [] { return CreateSubStream(MemoryParent(), 101, 5, 0); },
       [&](IQvStream* s) { return s->ReadAll(&all, &count); }, QV_STREAM_FAIL},
      // 5: bad arguments.
      {"sub Read null buffer", [&] { return sub(3); },
       [](IQvStream* s) { return s->Read(nullptr, 1, nullptr); }, QV_STREAM_BADARG},
      {"input Read negative length", [&] { return input(3); },
       [&](IQvStream* s) { return s->Read(buf, -1, &count); }, QV_STREAM_BADARG},
      {"sub Write null data", [&] { return sub(3); },
       [](IQvStream* s) { return s->Write(nullptr, 1); }, QV_STREAM_BADARG},
      {"input Write negative length", [&] { return input(3); },
       [](IQvStream* s) { return s->Write("x", -1); }, QV_STREAM_BADARG},
      {"sub ReadAll null length", [&] { return sub(2); },
       [&](IQvStream* s) { return s->ReadAll(&all, nullptr); }, QV_STREAM_BADARG},
      {"input ReadAll null data", [&] { return input(2); },
       [&](IQvStream* s) { return s->ReadAll(nullptr, &count); }, QV_STREAM_BADARG},
      // 5501 / 5504: bad modes.
      {"sub Open(2)", [&] { return sub(2); }, [](IQvStream* s) { return s->Open(2); },
       QV_STREAM_BADMODE},
      {"input Open(2)", [&] { return input(2); }, [](IQvStream* s) { return s->Open(2); },
       QV_STREAM_OPENFAILED},
      {"input Open(5)", [&] { return input(3); }, [](IQvStream* s) { return s->Open(5); },
       QV_STREAM_OPENFAILED},
      // 5502: a second Open (a SubInputStream simply opens again).
      {"sub opened twice", [&] { return sub(3); }, [](IQvStream* s) { return s->Open(3); },
       QV_STREAM_ALREADYOPEN},
      {"input opened twice", [&] { return input(3); }, [](IQvStream* s) { return s->Open(3); },
       QV_STREAM_OK},
      // 5503: not open.
      {"sub Close ready", [&] { return sub(2); }, [](IQvStream* s) { return s->Close(); },
       QV_STREAM_NOTOPEN},
      {"input Close ready", [&] { return input(2); }, [](IQvStream* s) { return s->Close(); },
       QV_STREAM_NOTOPEN},
      {"sub Seek ready", [&] { return sub(2); }, [](IQvStream* s) { return s->Seek(0, 0); },
       QV_STREAM_NOTOPEN},
      {"input Seek ready", [&] { return input(2); }, [](IQvStream* s) { return s->Seek(0, 0); },
       QV_STREAM_NOTOPEN},
      {"sub Read ready", [&] { return sub(2); },
       [&](IQvStream* s) { return s->Read(buf, 1, &count); }, QV_STREAM_NOTOPEN},
      {"input Read after failed Open", [&] { return input(3); },
       [&](IQvStream* s) {
         s->Open(4);
         return s->Read(buf, 1, &count);
       },
       QV_STREAM_NOTOPEN},
      // 5504: a window that cannot open.
      {"sub beyond the parent's end", [] { return CreateSubStream(MemoryParent(), 101, 5, 0); },
       [](IQvStream* s) { return s->Open(3); }, QV_STREAM_OPENFAILED},
      {"sub over a parent open in another mode",
       [] {
         IQvStream* parent = MemoryParent();
         parent->Open(3);
         return CreateSubStream(parent, 0, 5, 0);
       },
       [](IQvStream* s) { return s->Open(5); }, QV_STREAM_OPENFAILED},
      {"sub over a parent that cannot open",
       [this] { return CreateSubStream(CreateFileStream((file_ + ".gone").c_str()), 0, 5, 0); },
       [](IQvStream* s) { return s->Open(3); }, QV_STREAM_OPENFAILED},
      {"sub whose offset + length overflows, past the parent's end",
       [] { return CreateSubStream(MemoryParent(), INT64_MAX - 1, 10, 0); },
       [](IQvStream* s) { return s->Open(3); }, QV_STREAM_OPENFAILED},
      // 5505 / 5506: seeks.
      {"sub Seek(1, 2)", [&] { return sub(3); }, [](IQvStream* s) { return s->Seek(1, 2); },
       QV_STREAM_SEEKRANGE},
      {"sub Seek(-1, 0)", [&] { return sub(3); }, [](IQvStream* s) { return s->Seek(-1, 0); },
       QV_STREAM_SEEKRANGE},
      {"input Seek(INT64_MAX, 1) from 1", [&] { return input(3); },
       [](IQvStream* s) {
         s->SkipByte();
         return s->Seek(INT64_MAX, 1);
       },
       QV_STREAM_SEEKRANGE},
      {"input Seek(21, 0)", [&] { return input(3); }, [](IQvStream* s) { return s->Seek(21, 0); },
       QV_STREAM_SEEKRANGE},
      {"sub Seek(0, 3)", [&] { return sub(3); }, [](IQvStream* s) { return s->Seek(0, 3); },
       QV_STREAM_BADORIGIN},
      {"input Seek(0, -2)", [&] { return input(3); }, [](IQvStream* s) { return s->Seek(0, -2); },
       QV_STREAM_BADORIGIN},
      // 5507: short reads without a count pointer.
      {"sub short Read", [&] { return sub(3); },
       [&](IQvStream* s) { return s->Read(buf, 21, nullptr); }, QV_STREAM_SHORTREAD},
      {"input short Read", [&] { return input(3); },
       [&](IQvStream* s) { return s->Read(buf, 21, nullptr); }, QV_STREAM_SHORTREAD},
      // Errors of the parent pass through unchanged.
      {"sub Read over a write-only file parent",
       [this] {
         std::string out = dir_.path() + "/written.bin";
         IQvStream* w = CreateSubStream(CreateFileStream(out.c_str()), 0, -1, 0);
         EXPECT_EQ(w->Open(4), QV_STREAM_OK);  // a new "wb" file: an empty window
         return w;
       },
       [&](IQvStream* s) { return s->Read(buf, 0, nullptr); }, QV_STREAM_NOTREADABLE},
      {"sub Seek with the shared parent closed", [&] { return closedBehind(seekParent.get()); },
       [](IQvStream* s) { return s->Seek(2, 0); }, QV_STREAM_NOTOPEN},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    StreamPtr stream(c.make());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(c.op(stream.get()), c.expected);
    free(all);
    all = nullptr;
  }
}

TEST_F(WindowTest, OpenEndedWindowTakesTheRestOfTheParent) {
  const std::string tail = kHundred.substr(30);
  StreamPtr windows[] = {StreamPtr(CreateSubStream(MemoryParent(), 30, -1, 0)),
                         StreamPtr(CreateSubStream(FileParent(), 30, -1, 0))};
  for (auto& w : windows) {
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetKind(), QV_STREAM_WINDOW);
    EXPECT_EQ(w->GetSize(), -1);  // still to be settled
    ASSERT_EQ(w->Open(3), QV_STREAM_OK);
    EXPECT_EQ(w->GetSize(), 70);
    char buf[80];
    int64_t count = 0;
    ASSERT_EQ(w->Read(buf, 80, &count), QV_STREAM_OK);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(count)), tail);
    EXPECT_TRUE(w->IsEOF());
  }
  // ReadAll opens an unopened window itself and leaves it open.
  StreamPtr fresh(CreateSubStream(FileParent(), 30, -1, 0));
  int32_t rc = -1;
  EXPECT_EQ(ReadAllText(fresh.get(), &rc), tail);
  EXPECT_EQ(rc, QV_STREAM_OK);
  EXPECT_EQ(fresh->GetState(), QV_STATE_READ);
}

TEST_F(WindowTest, WindowPastTheEndIsCutAtOpen) {
  struct Row {
    int64_t offset;
    int64_t length;
    int64_t settled;
  };
  const Row rows[] = {
      {90, 50, 10},         // runs past the end
      {10, INT64_MAX, 90},  // offset + length overflows
      {0, 100, 100},        // exactly the parent
      {100, 5, 0},          // empty window at the end
      {20, 5, 5},           // inside
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.offset);
    StreamPtr w(CreateSubStream(MemoryParent(), row.offset, row.length, 0));
    ASSERT_EQ(w->Open(3), QV_STREAM_OK);
    EXPECT_EQ(w->GetSize(), row.settled);
    int32_t rc = -1;
    EXPECT_EQ(ReadAllText(w.get(), &rc),
              kHundred.substr(static_cast<size_t>(row.offset), static_cast<size_t>(row.settled)));
    EXPECT_EQ(rc, QV_STREAM_OK);
  }
}

TEST_F(WindowTest, FailedOpenIsPermanentAndLeavesTheParentOpen) {
  StreamPtr parent(MemoryParent());
  StreamPtr w(CreateSubStream(parent.get(), 101, 1, 1));
  EXPECT_EQ(w->Open(3), QV_STREAM_OPENFAILED);
  EXPECT_EQ(w->GetState(), QV_STATE_FAILED);
  EXPECT_EQ(parent->GetState(), QV_STATE_READ);  // the window opened it

  ASSERT_EQ(parent->Close(), QV_STREAM_OK);
  ASSERT_EQ(parent->Open(3), QV_STREAM_OK);
  StreamPtr mismatch(CreateSubStream(parent.get(), 0, 10, 1));
  EXPECT_EQ(mismatch->Open(5), QV_STREAM_OPENFAILED);
  EXPECT_EQ(mismatch->Open(3), QV_STREAM_OPENFAILED);  // failed for good
}

TEST_F(WindowTest, SharingWindowsRepositionTheParent) {
  StreamPtr parent(FileParent());
  StreamPtr first(CreateSubStream(parent.get(), 0, 10, 1));
  StreamPtr second(CreateSubStream(parent.get(), 50, 10, 1));
  ASSERT_EQ(first->Open(3), QV_STREAM_OK);
  ASSERT_EQ(second->Open(3), QV_STREAM_OK);
  std::string a, b;
  for (int i = 0; i < 10; ++i) {
    a += static_cast<char>(first->ReadByte());
    b += static_cast<char>(second->ReadByte());
    ASSERT_EQ(parent->Seek(99, 0), QV_STREAM_OK);  // a third user moves it too
  }
  EXPECT_EQ(a, kHundred.substr(0, 10));
  EXPECT_EQ(b, kHundred.substr(50, 10));
  EXPECT_EQ(first->PeekByte(), -1);

  ASSERT_EQ(first->Close(), QV_STREAM_OK);
  EXPECT_EQ(parent->GetState(), QV_STATE_READ);  // a sharing window leaves it alone
  first.reset();
  second.reset();
  ASSERT_EQ(parent->Seek(99, 0), QV_STREAM_OK);
  EXPECT_EQ(parent->ReadByte(), kHundred[99]);
}

TEST_F(WindowTest, SeekAndReadInsideTheWindow) {
  StreamPtr w(CreateSubStream(FileParent(), 40, 20, 0));
  ASSERT_EQ(w->Open(3), QV_STREAM_OK);
  ASSERT_EQ(w->Seek(-5, 2), QV_STREAM_OK);
  EXPECT_EQ(w->Tell(), 15);
  char buf[8];
  EXPECT_EQ(w->Read(buf, 6, nullptr), QV_STREAM_SHORTREAD);
  EXPECT_EQ(w->Tell(), 15);
  ASSERT_EQ(w->Read(buf, 5, nullptr), QV_STREAM_OK);
  EXPECT_EQ(std::string(buf, 5), kHundred.substr(55, 5));
  int64_t count = -1;
  ASSERT_EQ(w->Read(buf, 5, &count), QV_STREAM_OK);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(w->Seek(-2, 1), QV_STREAM_OK);
  EXPECT_EQ(w->PeekByte(), kHundred[58]);
  EXPECT_EQ(w->PeekByte(), kHundred[58]);
  ASSERT_EQ(w->Rewind(), QV_STREAM_OK);
  EXPECT_EQ(w->ReadByte(), kHundred[40]);
}

TEST_F(WindowTest, OwningWindowClosesAndDestroysItsParent) {
  SpyLog log;
  auto* spy = new SpyStream(&log);
  spy->canSeek_ = false;
  IQvStream* w = CreateSubStream(spy, 5, 10, 0);
  EXPECT_FALSE(w->CanSeek());  // taken from the parent
  ASSERT_EQ(w->Open(3), QV_STREAM_OK);
  ASSERT_EQ(w->Close(), QV_STREAM_OK);
  EXPECT_EQ(log.closes, 1);
  ASSERT_EQ(w->Open(3), QV_STREAM_OK);
  delete w;  // open: closes the parent first
  EXPECT_EQ(log.closes, 2);
  EXPECT_EQ(log.destroyed, 1);

  SpyLog shared;
  SpyStream kept(&shared);
  IQvStream* s = CreateSubStream(&kept, 5, 10, 1);
  ASSERT_EQ(s->Open(3), QV_STREAM_OK);
  delete s;
  EXPECT_EQ(shared.closes, 0);
  EXPECT_EQ(shared.destroyed, 0);
  EXPECT_EQ(kept.GetState(), QV_STATE_READ);

  EXPECT_EQ(CreateSubStream(nullptr, 0, 1, 0), nullptr);
  EXPECT_EQ(CreateSubStream(&kept, -1, 1, 0), nullptr);  // the caller keeps the parent
  EXPECT_EQ(shared.destroyed, 0);
}

TEST_F(WindowTest, CloneFollowsOwnership) {
  SpyLog log;
  StreamPtr owning(CreateSubStream(new SpyStream(&log), 20, -1, 0));
  ASSERT_EQ(owning->Open(3), QV_STREAM_OK);
  ASSERT_EQ(owning->Seek(3, 0), QV_STREAM_OK);
  StreamPtr ownClone(owning->Clone());
  ASSERT_NE(ownClone, nullptr);
  EXPECT_EQ(ownClone->GetState(), QV_STATE_READY);
  EXPECT_EQ(ownClone->GetSize(), 80);  // the settled length
  ASSERT_EQ(ownClone->Open(3), QV_STREAM_OK);
  EXPECT_EQ(ownClone->ReadByte(), kHundred[20]);
  EXPECT_EQ(owning->ReadByte(), kHundred[23]);
  ownClone.reset();
  EXPECT_EQ(log.destroyed, 1);  // its own parent clone

  StreamPtr parent(MemoryParent());
  StreamPtr sharing(CreateSubStream(parent.get(), 10, 5, 1));
  StreamPtr shareClone(sharing->Clone());
  ASSERT_NE(shareClone, nullptr);
  ASSERT_EQ(shareClone->Open(3), QV_STREAM_OK);
  EXPECT_EQ(parent->GetState(), QV_STATE_READ);  // the same parent
  EXPECT_EQ(shareClone->ReadByte(), kHundred[10]);
}

TEST_F(WindowTest, InputWindowReadsThroughReadAt) {
  StreamPtr w(InputWindow(10, 20));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetKind(), QV_STREAM_WINDOW);
  EXPECT_TRUE(w->CanSeek());
  EXPECT_EQ(w->GetState(), QV_STATE_READY);
  ASSERT_EQ(w->Open(3), QV_STREAM_OK);
  EXPECT_EQ(w->ReadByte(), kHundred[10]);
  EXPECT_EQ(w->ReadByte(), kHundred[11]);
  EXPECT_EQ(w->PeekByte(), kHundred[12]);
  EXPECT_EQ(w->PeekByte(), kHundred[12]);
  ASSERT_EQ(w->Seek(-3, 2), QV_STREAM_OK);
  char buf[8];
  EXPECT_EQ(w->Read(buf, 4, nullptr), QV_STREAM_SHORTREAD);
  EXPECT_EQ(w->Tell(), 17);
  int64_t count = 0;
  ASSERT_EQ(w->Read(buf, 4, &count), QV_STREAM_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::string(buf, 3), kHundred.substr(27, 3));
  EXPECT_TRUE(w->IsEOF());
  // A failed Open closes the window; Open(3) works again.
  EXPECT_EQ(w->Open(4), QV_STREAM_OPENFAILED);
  EXPECT_EQ(w->GetState(), QV_STATE_FAILED);
  ASSERT_EQ(w->Open(3), QV_STREAM_OK);
  EXPECT_EQ(w->Tell(), 0);
  ASSERT_EQ(w->Close(), QV_STREAM_OK);
  EXPECT_EQ(w->Tell(), 0);
}

TEST_F(WindowTest, InputWindowPastTheFileDeliversWhatIsThere) {
  // A length taken from a hostile header: no allocation of that size, and
  // ReadAll delivers the bytes the file has.
  StreamPtr huge(InputWindow(90, int64_t{1} << 50));
  int32_t rc = -1;
  EXPECT_EQ(ReadAllText(huge.get(), &rc), kHundred.substr(90));
  EXPECT_EQ(rc, QV_STREAM_OK);
  char buf[20];
  ASSERT_EQ(huge->Rewind(), QV_STREAM_OK);
  EXPECT_EQ(huge->Read(buf, 20, nullptr), QV_STREAM_SHORTREAD);  // the file ends first
  EXPECT_EQ(huge->Tell(), 0);

  // offset + position would overflow: nothing is read at a wrapped offset.
  StreamPtr far(InputWindow(INT64_MAX, 10));
  ASSERT_EQ(far->Open(3), QV_STREAM_OK);
  int64_t count = -1;
  EXPECT_EQ(far->Read(buf, 1, &count), QV_STREAM_OK);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(far->Seek(5, 0), QV_STREAM_OK);
  EXPECT_EQ(far->Read(buf, 1, &count), QV_STREAM_FAIL);
}

TEST_F(WindowTest, InputWindowFactoryLeavesRefusedInputToTheCaller) {
  std::unique_ptr<IQvInputStream> input(CreateFileInputStream(file_.c_str()));
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(CreateSubInputStream(input.get(), 0, -1), nullptr);
  EXPECT_EQ(CreateSubInputStream(input.get(), -1, 5), nullptr);
  EXPECT_EQ(CreateSubInputStream(nullptr, 0, 5), nullptr);
  // Still ours and usable (ASan reports a double free otherwise).
  char c = 0;
  EXPECT_EQ(input->ReadAt(3, &c, 1), 1);
  EXPECT_EQ(c, kHundred[3]);

  class ClosedInput final : public IQvInputStream {
   public:
    IQvInputStream* Clone() override { return new ClosedInput; }
    bool IsOpen() override { return false; }
    int64_t GetSize() override { return -1; }
    int64_t ReadAt(int64_t, void*, int64_t) override { return 0; }
  } closed;
  EXPECT_EQ(CreateSubInputStream(&closed, 0, 5), nullptr);
}

TEST_F(WindowTest, InputWindowCloneOpensTheFileAnew) {
  StreamPtr w(InputWindow(5, 10));
  ASSERT_EQ(w->Open(3), QV_STREAM_OK);
  ASSERT_EQ(w->SkipByte(), QV_STREAM_OK);
  StreamPtr clone(w->Clone());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetState(), QV_STATE_READY);
  ASSERT_EQ(clone->Open(3), QV_STREAM_OK);
  EXPECT_EQ(clone->ReadByte(), kHundred[5]);
  EXPECT_EQ(w->ReadByte(), kHundred[6]);

  // With the file gone the input clone cannot open: no window either.
  ASSERT_EQ(std::remove(file_.c_str()), 0);
  EXPECT_EQ(w->Clone(), nullptr);
  EXPECT_EQ(w->ReadByte(), kHundred[7]);  // the open handle still reads
}

TEST_F(WindowTest, FileInputStreamReadsAtOffsetsAndSeesGrowth) {
  EXPECT_EQ(CreateFileInputStream(nullptr), nullptr);
  EXPECT_EQ(CreateFileInputStream((file_ + ".missing").c_str()), nullptr);
  std::unique_ptr<IQvInputStream> input(CreateFileInputStream(file_.c_str()));
  ASSERT_NE(input, nullptr);
  EXPECT_TRUE(input->IsOpen());
  EXPECT_EQ(input->GetSize(), 100);
  char buf[16];
  EXPECT_EQ(input->ReadAt(95, buf, 16), 5);
  EXPECT_EQ(std::string(buf, 5), kHundred.substr(95));
  EXPECT_EQ(input->ReadAt(0, buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "ABC");
  EXPECT_EQ(input->ReadAt(500, buf, 3), 0);
  EXPECT_EQ(input->ReadAt(-1, buf, 3), 0);

  dir_.Write("hundred.bin", kHundred + "more");
  EXPECT_EQ(input->GetSize(), 104);
  std::unique_ptr<IQvInputStream> clone(input->Clone());
  ASSERT_TRUE(clone->IsOpen());
  EXPECT_EQ(clone->ReadAt(100, buf, 16), 4);
}

}  // namespace
