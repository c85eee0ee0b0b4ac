#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Stream/MemoryStreams.h"
#include "Engine/Kernel/Stream/StreamTestUtil.h"

namespace {

using qv_stream_test::ErrorCase;
using qv_stream_test::MallocBuffer;
using qv_stream_test::ReadFileBytes;
using qv_stream_test::ScratchDir;
using qv_stream_test::StreamPtr;

const char kSixteen[] = "0123456789abcdef";
constexpr int64_t kSixteenLength = 16;

class ByteStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    data_ = dir_.Write("data.bin", kSixteen);
    empty_ = dir_.Write("empty.bin", "");
    missing_ = dir_.path() + "/missing.bin";
  }

  // A stream over the 16 bytes, opened with `mode` when it is 3 or more.
  static IQvStream* Opened(IQvStream* stream, int32_t mode) {
    if (stream != nullptr && mode >= QV_STATE_READ) {
      EXPECT_EQ(stream->Open(mode), QV_STREAM_OK);
    }
    return stream;
  }
  IQvStream* File(int32_t mode) { return Opened(CreateFileStream(data_.c_str()), mode); }
  IQvStream* Mem(int32_t mode) {
    return Opened(CreateMemoryStream(kSixteen, kSixteenLength, kSixteenLength), mode);
  }
  IQvStream* Auto(int32_t mode) {
    IQvStream* stream = CreateAutoMemStream();
    EXPECT_EQ(stream->Open(QV_STATE_WRITE), QV_STREAM_OK);
    EXPECT_EQ(stream->Write(kSixteen, kSixteenLength), QV_STREAM_OK);
    EXPECT_EQ(stream->Close(), QV_STREAM_OK);
    return Opened(stream, mode);
  }

  ScratchDir dir_;
  std::string data_;
  std::string empty_;
  std::string missing_;
};

// Every error code of the streams, each where it arises.
TEST_F(ByteStreamTest, ErrorCodeTable) {
  char buf[64];
  int64_t count = 0;
  uint8_t* all = nullptr;
  int64_t allLength = 0;
  const ErrorCase cases[] = {
      // 5500: slots no stream here supports; a memory stream cannot write.
      {"file Reserved4", [&] { return File(2); }, [](IQvStream* s) { return s->Reserved4(); },
       QV_STREAM_UNSUPPORTED},
      {"memory Reserved22", [&] { return Mem(2); }, [](IQvStream* s) { return s->Reserved22(); },
       QV_STREAM_UNSUPPORTED},
      {"auto Reserved23", [&] { return Auto(2); }, [](IQvStream* s) { return s->Reserved23(); },
       QV_STREAM_UNSUPPORTED},
      {"memory Write open for writing", [&] { return Mem(4); },
       [](IQvStream* s) { return s->Write("x", 1); }, QV_STREAM_UNSUPPORTED},
      // 1: no image info; unreadable file; auto stream that lost its buffer.
      {"file GetImageInfo", [&] { return File(3); },
       [](IQvStream* s) { return s->GetImageInfo(nullptr); }, QV_STREAM_FAIL},
      {"memory GetImageInfo", [&] { return Mem(3); },
       [](IQvStream* s) { return s->GetImageInfo(nullptr); }, QV_STREAM_FAIL},
      {"file ReadAll of an empty file", [&] { return CreateFileStream(empty_.c_str()); },
       [&](IQvStream* s) { return s->ReadAll(&all, &allLength); }, QV_STREAM_FAIL},
      {"file ReadAll of a missing file", [&] { return CreateFileStream(missing_.c_str()); },
       [&](IQvStream* s) { return s->ReadAll(&all, &allLength); }, QV_STREAM_FAIL},
      {"auto Read after failed growth", [&] { return Auto(5); },
       [&](IQvStream* s) {
         s->Seek(1, 0);
         EXPECT_EQ(s->Write(kSixteen, INT64_MAX), QV_STREAM_FAIL);
         return s->Read(buf, 1, &count);
       },
       QV_STREAM_FAIL},
      // 5: bad arguments.
      {"file Read null buffer", [&] { return File(3); },
       [](IQvStream* s) { return s->Read(nullptr, 1, nullptr); }, QV_STREAM_BADARG},
      {"memory Read negative length", [&] { return Mem(3); },
       [&](IQvStream* s) { return s->Read(buf, -1, &count); }, QV_STREAM_BADARG},
      {"auto Read null buffer", [&] { return Auto(3); },
       [&](IQvStream* s) { return s->Read(nullptr, 1, &count); }, QV_STREAM_BADARG},
      {"file Write negative length", [&] { return File(4); },
       [](IQvStream* s) { return s->Write("x", -1); }, QV_STREAM_BADARG},
      {"memory Write null data", [&] { return Mem(4); },
       [](IQvStream* s) { return s->Write(nullptr, 1); }, QV_STREAM_BADARG},
      {"auto Write null data", [&] { return Auto(4); },
       [](IQvStream* s) { return s->Write(nullptr, 1); }, QV_STREAM_BADARG},
      {"file ReadAll null length", [&] { return File(2); },
       [&](IQvStream* s) { return s->ReadAll(&all, nullptr); }, QV_STREAM_BADARG},
      {"memory ReadAll null data", [&] { return Mem(2); },
       [&](IQvStream* s) { return s->ReadAll(nullptr, &allLength); }, QV_STREAM_BADARG},
      {"auto ReadAll null data", [&] { return Auto(2); },
       [&](IQvStream* s) { return s->ReadAll(nullptr, &allLength); }, QV_STREAM_BADARG},
      // 5501: modes below 3.
      {"file Open(2)", [&] { return File(2); }, [](IQvStream* s) { return s->Open(2); },
       QV_STREAM_BADMODE},
      {"memory Open(2)", [&] { return Mem(2); }, [](IQvStream* s) { return s->Open(2); },
       QV_STREAM_BADMODE},
      {"auto Open(0)", [&] { return Auto(2); }, [](IQvStream* s) { return s->Open(0); },
       QV_STREAM_BADMODE},
      // 5502: a second Open.
      {"file opened twice", [&] { return File(3); }, [](IQvStream* s) { return s->Open(3); },
       QV_STREAM_ALREADYOPEN},
      {"memory opened twice", [&] { return Mem(3); }, [](IQvStream* s) { return s->Open(5); },
       QV_STREAM_ALREADYOPEN},
      {"auto opened twice", [&] { return Auto(5); }, [](IQvStream* s) { return s->Open(4); },
       QV_STREAM_ALREADYOPEN},
      // 5503: Close and Seek on streams that are not open.
      {"file Close ready", [&] { return File(2); }, [](IQvStream* s) { return s->Close(); },
       QV_STREAM_NOTOPEN},
      {"memory Close ready", [&] { return Mem(2); }, [](IQvStream* s) { return s->Close(); },
       QV_STREAM_NOTOPEN},
      {"auto Close ready", [&] { return Auto(2); }, [](IQvStream* s) { return s->Close(); },
       QV_STREAM_NOTOPEN},
      {"file Seek ready", [&] { return File(2); }, [](IQvStream* s) { return s->Seek(0, 0); },
       QV_STREAM_NOTOPEN},
      {"memory Seek ready", [&] { return Mem(2); }, [](IQvStream* s) { return s->Seek(0, 0); },
       QV_STREAM_NOTOPEN},
      {"auto Rewind ready", [&] { return Auto(2); }, [](IQvStream* s) { return s->Rewind(); },
       QV_STREAM_NOTOPEN},
      // 5504: files that cannot be opened, modes that do not exist.
      {"missing file Open(3)", [&] { return CreateFileStream(missing_.c_str()); },
       [](IQvStream* s) { return s->Open(3); }, QV_STREAM_OPENFAILED},
      {"folder Open(3)", [&] { return CreateFileStream(dir_.path().c_str()); },
       [](IQvStream* s) { return s->Open(3); }, QV_STREAM_OPENFAILED},
      {"file Open(6)", [&] { return File(2); }, [](IQvStream* s) { return s->Open(6); },
       QV_STREAM_OPENFAILED},
      {"memory Open(6)", [&] { return Mem(2); }, [](IQvStream* s) { return s->Open(6); },
       QV_STREAM_OPENFAILED},
      // 5505: targets outside 0..size, including ones that overflow.
      {"file Seek(1, 2)", [&] { return File(3); }, [](IQvStream* s) { return s->Seek(1, 2); },
       QV_STREAM_SEEKRANGE},
      {"file Seek(-17, 2)", [&] { return File(3); }, [](IQvStream* s) { return s->Seek(-17, 2); },
       QV_STREAM_SEEKRANGE},
      {"file Seek(17, 0)", [&] { return File(3); }, [](IQvStream* s) { return s->Seek(17, 0); },
       QV_STREAM_SEEKRANGE},
      {"file Seek(INT64_MAX, 1) from 1", [&] { return File(3); },
       [](IQvStream* s) {
         s->SkipByte();
         return s->Seek(INT64_MAX, 1);
       },
       QV_STREAM_SEEKRANGE},
      {"memory Seek(-1, 0)", [&] { return Mem(3); }, [](IQvStream* s) { return s->Seek(-1, 0); },
       QV_STREAM_SEEKRANGE},
      {"memory Seek(INT64_MAX, 1) from 1", [&] { return Mem(3); },
       [](IQvStream* s) {
         s->SkipByte();
         return s->Seek(INT64_MAX, 1);
       },
       QV_STREAM_SEEKRANGE},
      {"auto Seek(INT64_MIN, 2)", [&] { return Auto(3); },
       [](IQvStream* s) { return s->Seek(INT64_MIN, 2); }, QV_STREAM_SEEKRANGE},
      // 5506: origins other than 0, 1, 2.
      {"file Seek(0, 7)", [&] { return File(3); }, [](IQvStream* s) { return s->Seek(0, 7); },
       QV_STREAM_BADORIGIN},
      {"memory Seek(0, -1)", [&] { return Mem(3); }, [](IQvStream* s) { return s->Seek(0, -1); },
       QV_STREAM_BADORIGIN},
      {"auto Seek(0, 3)", [&] { return Auto(3); }, [](IQvStream* s) { return s->Seek(0, 3); },
       QV_STREAM_BADORIGIN},
      // 5507: Read without a count pointer cannot deliver everything.
      {"file short Read", [&] { return File(3); },
       [&](IQvStream* s) { return s->Read(buf, 17, nullptr); }, QV_STREAM_SHORTREAD},
      {"memory short Read", [&] { return Mem(3); },
       [&](IQvStream* s) { return s->Read(buf, 17, nullptr); }, QV_STREAM_SHORTREAD},
      {"auto short Read", [&] { return Auto(3); },
       [&](IQvStream* s) { return s->Read(buf, 17, nullptr); }, QV_STREAM_SHORTREAD},
      // 5508: file not open for reading.
      {"file Read ready", [&] { return File(2); },
       [&](IQvStream* s) { return s->Read(buf, 1, &count); }, QV_STREAM_NOTREADABLE},
      {"file Read write-only", [&] { return File(4); },
       [&](IQvStream* s) { return s->Read(buf, 1, &count); }, QV_STREAM_NOTREADABLE},
      {"failed file Read", [&] { return CreateFileStream(missing_.c_str()); },
       [&](IQvStream* s) {
         s->Open(3);
         return s->Read(buf, 1, &count);
       },
       QV_STREAM_NOTREADABLE},
      // 5509: not open for writing.
      {"file Write read-only", [&] { return File(3); },
       [](IQvStream* s) { return s->Write("x", 1); }, QV_STREAM_NOTWRITABLE},
      {"file WriteByte ready", [&] { return File(2); },
       [](IQvStream* s) { return s->WriteByte('x'); }, QV_STREAM_NOTWRITABLE},
      {"memory Write read-only", [&] { return Mem(3); },
       [](IQvStream* s) { return s->Write("x", 1); }, QV_STREAM_NOTWRITABLE},
      {"auto Write ready", [&] { return Auto(2); }, [](IQvStream* s) { return s->Write("x", 1); },
       QV_STREAM_NOTWRITABLE},
      {"auto Write read-only", [&] { return Auto(3); },
       [](IQvStream* s) { return s->Write("x", 1); }, QV_STREAM_NOTWRITABLE},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    StreamPtr stream(c.make());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(c.op(stream.get()), c.expected);
    EXPECT_EQ(all, nullptr);
    free(all);
    all = nullptr;
  }
}

TEST_F(ByteStreamTest, FactoriesRefuseUnusableSources) {
  EXPECT_EQ(CreateFileStream(nullptr), nullptr);
  EXPECT_EQ(CreateFileStream(""), nullptr);
  EXPECT_EQ(CreateFileStreamW(nullptr), nullptr);
  EXPECT_EQ(CreateFileStreamW(L""), nullptr);
  EXPECT_EQ(CreateMemoryStream(nullptr, 4, 4), nullptr);
  EXPECT_EQ(CreateMemoryStream(kSixteen, 4, 5), nullptr);  // length beyond capacity
  EXPECT_EQ(CreateMemoryStream(kSixteen, 4, -1), nullptr);
  StreamPtr empty(CreateMemoryStream(kSixteen, 0, 0));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetState(), QV_STATE_READY);
}

TEST_F(ByteStreamTest, KindsStatesAndUntouchedImageInfo) {
  StreamPtr streams[] = {StreamPtr(File(2)), StreamPtr(Mem(2)), StreamPtr(Auto(2))};
  const int32_t kinds[] = {QV_STREAM_FILE, QV_STREAM_MEMORY, QV_STREAM_MEMORY};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    IQvStream* s = streams[i].get();
    EXPECT_EQ(s->GetKind(), kinds[i]);
    EXPECT_EQ(s->GetState(), QV_STATE_READY);
    EXPECT_TRUE(s->CanSeek());
    CodecOutputInfo info = {7, 7, 7, 7};
    EXPECT_EQ(s->GetImageInfo(&info), QV_STREAM_FAIL);
    EXPECT_EQ(info.size + info.kind + info.width + info.height, 28u);
    EXPECT_EQ(s->Open(5), QV_STREAM_OK);
    EXPECT_EQ(s->GetState(), QV_STATE_READWRITE);
    EXPECT_EQ(s->Close(), QV_STREAM_OK);
    EXPECT_EQ(s->GetState(), QV_STATE_READY);
  }
}

// The read contract and the byte operations, the same on every kind.
TEST_F(ByteStreamTest, ReadContractOnEveryKind) {
  StreamPtr streams[] = {StreamPtr(File(3)), StreamPtr(Mem(3)), StreamPtr(Auto(3))};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    IQvStream* s = streams[i].get();
    EXPECT_EQ(s->GetSize(), kSixteenLength);
    EXPECT_EQ(s->PeekByte(), '0');
    EXPECT_EQ(s->PeekByte(), '0');
    EXPECT_EQ(s->ReadByte(), '0');
    EXPECT_EQ(s->SkipByte(), QV_STREAM_OK);
    EXPECT_EQ(s->Tell(), 2);
    ASSERT_EQ(s->Seek(12, 0), QV_STREAM_OK);
    char buf[10] = {};
    int64_t count = -1;
    EXPECT_EQ(s->Read(buf, 10, &count), QV_STREAM_OK);  // 4 left
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::string(buf, 4), "cdef");
    EXPECT_TRUE(s->IsEOF());
    EXPECT_EQ(s->Read(buf, 10, &count), QV_STREAM_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(s->ReadByte(), -1);
    EXPECT_EQ(s->PeekByte(), -1);
    ASSERT_EQ(s->Seek(-4, 2), QV_STREAM_OK);
    EXPECT_EQ(s->Read(buf, 10, nullptr), QV_STREAM_SHORTREAD);
    ASSERT_EQ(s->Rewind(), QV_STREAM_OK);
    EXPECT_EQ(s->Read(buf, 10, nullptr), QV_STREAM_OK);
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    EXPECT_EQ(s->Tell(), 10);
    EXPECT_EQ(s->Seek(0, 2), QV_STREAM_OK);
    EXPECT_TRUE(s->IsEOF());
    EXPECT_EQ(s->Seek(-3, 1), QV_STREAM_OK);
    EXPECT_EQ(s->Tell(), 13);
  }
}

TEST_F(ByteStreamTest, ShortReadMovesOnlyTheFileStream) {
  StreamPtr file(File(3));
  StreamPtr mem(Mem(3));
  char buf[10];
  ASSERT_EQ(file->Seek(12, 0), QV_STREAM_OK);
  ASSERT_EQ(mem->Seek(12, 0), QV_STREAM_OK);
  EXPECT_EQ(file->Read(buf, 10, nullptr), QV_STREAM_SHORTREAD);
  EXPECT_EQ(mem->Read(buf, 10, nullptr), QV_STREAM_SHORTREAD);
  EXPECT_EQ(file->Tell(), 16);  // consumed what the file still had
  EXPECT_EQ(mem->Tell(), 12);
}

TEST_F(ByteStreamTest, MemoryStreamKeepsPositionAcrossReopenAutoMemStreamDoesNot) {
  StreamPtr mem(Mem(3));
  StreamPtr autoMem(Auto(3));
  for (IQvStream* s : {mem.get(), autoMem.get()}) {
    char buf[10];
    ASSERT_EQ(s->Read(buf, 10, nullptr), QV_STREAM_OK);
    ASSERT_EQ(s->Close(), QV_STREAM_OK);
    ASSERT_EQ(s->Open(3), QV_STREAM_OK);
  }
  EXPECT_EQ(mem->Tell(), 10);
  EXPECT_EQ(autoMem->Tell(), 0);
}

TEST_F(ByteStreamTest, MemoryReadAllPadsWithEightZeros) {
  StreamPtr empty(CreateMemoryStream(kSixteen, 0, 0));
  uint8_t* raw = nullptr;
  int64_t length = -1;
  ASSERT_EQ(empty->ReadAll(&raw, &length), QV_STREAM_OK);
  MallocBuffer emptyAll(raw);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(memcmp(raw, "\0\0\0\0\0\0\0\0", 8), 0);

  StreamPtr mem(Mem(3));
  ASSERT_EQ(mem->Seek(5, 0), QV_STREAM_OK);
  ASSERT_EQ(mem->ReadAll(&raw, &length), QV_STREAM_OK);  // from the start, position kept
  MallocBuffer all(raw);
  EXPECT_EQ(length, kSixteenLength);
  EXPECT_EQ(memcmp(raw, kSixteen, 16), 0);
  EXPECT_EQ(memcmp(raw + 16, "\0\0\0\0\0\0\0\0", 8), 0);
  EXPECT_EQ(mem->Tell(), 5);
}

TEST_F(ByteStreamTest, MemoryCloneIsIndependent) {
  StreamPtr mem(Mem(3));
  ASSERT_EQ(mem->Seek(5, 0), QV_STREAM_OK);
  StreamPtr clone(mem->Clone());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetState(), QV_STATE_READY);
  EXPECT_EQ(clone->Tell(), 0);
  EXPECT_EQ(clone->GetSize(), kSixteenLength);
  EXPECT_EQ(clone->ReadByte(), '0');
  EXPECT_EQ(mem->ReadByte(), '5');
}

TEST(AutoMemStreamTest, GrowsToExactSizeAfterInlineBuffer) {
  qv_stream::AutoMemStream stream;
  ASSERT_EQ(stream.Open(4), QV_STREAM_OK);
  std::string first(1000, 'a');
  std::string second(100, 'b');
  ASSERT_EQ(stream.Write(first.data(), 1000), QV_STREAM_OK);
  EXPECT_TRUE(stream.UsesInlineBuffer());
  EXPECT_EQ(stream.GetCapacity(), 1024);
  ASSERT_EQ(stream.Write(second.data(), 100), QV_STREAM_OK);
  EXPECT_FALSE(stream.UsesInlineBuffer());
  EXPECT_EQ(stream.GetCapacity(), 1100);
  EXPECT_EQ(stream.GetSize(), 1100);
  ASSERT_EQ(stream.WriteByte('c'), QV_STREAM_OK);
  EXPECT_EQ(stream.GetCapacity(), 1101);

  uint8_t* raw = nullptr;
  int64_t length = 0;
  ASSERT_EQ(stream.ReadAll(&raw, &length), QV_STREAM_OK);
  MallocBuffer all(raw);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), length), first + second + "c");
}

TEST(AutoMemStreamTest, SeekBackOverwritesAndKeepsSize) {
  StreamPtr stream(CreateAutoMemStream());
  ASSERT_EQ(stream->Open(5), QV_STREAM_OK);
  ASSERT_EQ(stream->Write("hello world", 11), QV_STREAM_OK);
  ASSERT_EQ(stream->Seek(0, 0), QV_STREAM_OK);
  ASSERT_EQ(stream->Write("J", 1), QV_STREAM_OK);
  EXPECT_EQ(stream->GetSize(), 11);
  EXPECT_EQ(stream->Tell(), 1);
  ASSERT_EQ(stream->Seek(6, 0), QV_STREAM_OK);
  ASSERT_EQ(stream->Write("there!", 6), QV_STREAM_OK);  // runs past the end
  EXPECT_EQ(stream->GetSize(), 12);
  ASSERT_EQ(stream->Close(), QV_STREAM_OK);
  ASSERT_EQ(stream->Open(3), QV_STREAM_OK);
  char buf[12];
  ASSERT_EQ(stream->Read(buf, 12, nullptr), QV_STREAM_OK);
  EXPECT_EQ(std::string(buf, 12), "Jello there!");
}

TEST(AutoMemStreamTest, CloneCopiesSmallAndLargeContent) {
  for (size_t size : {size_t{5}, size_t{1024}, size_t{3000}}) {
    SCOPED_TRACE(size);
    qv_stream::AutoMemStream stream;
    ASSERT_EQ(stream.Open(4), QV_STREAM_OK);
    std::string content(size, 'x');
    content[0] = 'A';
    content[size - 1] = 'Z';
    ASSERT_EQ(stream.Write(content.data(), static_cast<int64_t>(size)), QV_STREAM_OK);
    std::unique_ptr<IQvStream> clone(stream.Clone());
    ASSERT_NE(clone, nullptr);
    auto* copy = static_cast<qv_stream::AutoMemStream*>(clone.get());
    EXPECT_EQ(copy->GetState(), QV_STATE_READY);
    EXPECT_EQ(copy->Tell(), 0);
    EXPECT_EQ(copy->UsesInlineBuffer(), size <= 1024);
    ASSERT_EQ(stream.Seek(0, 0), QV_STREAM_OK);
    ASSERT_EQ(stream.Write("changed", 7), QV_STREAM_OK);  // the clone keeps its own copy
    uint8_t* raw = nullptr;
    int64_t length = 0;
    ASSERT_EQ(clone->ReadAll(&raw, &length), QV_STREAM_OK);
    MallocBuffer all(raw);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), length), content);
  }
}

TEST(AutoMemStreamTest, FailedGrowthLeavesNoData) {
  StreamPtr stream(CreateAutoMemStream());
  ASSERT_EQ(stream->Open(5), QV_STREAM_OK);
  ASSERT_EQ(stream->Write("abc", 3), QV_STREAM_OK);
  // position + length does not fit in 64 bits: the growth cannot happen.
  EXPECT_EQ(stream->Write("x", INT64_MAX), QV_STREAM_FAIL);
  EXPECT_EQ(stream->Write("x", 1), QV_STREAM_FAIL);
  EXPECT_EQ(stream->ReadByte(), -1);
  EXPECT_EQ(stream->PeekByte(), -1);
  uint8_t* raw = reinterpret_cast<uint8_t*>(1);
  int64_t length = 0;
  EXPECT_EQ(stream->ReadAll(&raw, &length), QV_STREAM_FAIL);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(stream->GetSize(), 0);
}

TEST_F(ByteStreamTest, MissingFileFailsThenOpensOnceItExists) {
  StreamPtr stream(CreateFileStream(missing_.c_str()));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Open(3), QV_STREAM_OPENFAILED);
  EXPECT_EQ(stream->GetState(), QV_STATE_FAILED);
  EXPECT_EQ(stream->Tell(), -1);
  EXPECT_EQ(stream->GetSize(), -1);
  dir_.Write("missing.bin", "now here");
  EXPECT_EQ(stream->Open(3), QV_STREAM_OK);
  EXPECT_EQ(stream->GetSize(), 8);
}

TEST_F(ByteStreamTest, FileCloseForgetsSizeAndPosition) {
  StreamPtr stream(File(3));
  ASSERT_EQ(stream->Seek(3, 0), QV_STREAM_OK);
  ASSERT_EQ(stream->Close(), QV_STREAM_OK);
  EXPECT_EQ(stream->GetState(), QV_STATE_READY);
  EXPECT_EQ(stream->GetSize(), -1);
  EXPECT_EQ(stream->Tell(), -1);
  EXPECT_TRUE(stream->IsEOF());
}

TEST_F(ByteStreamTest, FileWriteModes) {
  std::string out = dir_.path() + "/out.bin";
  StreamPtr writer(CreateFileStream(out.c_str()));
  ASSERT_EQ(writer->Open(4), QV_STREAM_OK);
  EXPECT_EQ(writer->GetSize(), 0);  // taken at Open
  ASSERT_EQ(writer->Write("abcdef", 6), QV_STREAM_OK);
  ASSERT_EQ(writer->WriteByte('g'), QV_STREAM_OK);
  EXPECT_EQ(writer->Seek(1, 0), QV_STREAM_SEEKRANGE);
  ASSERT_EQ(writer->Close(), QV_STREAM_OK);
  EXPECT_EQ(ReadFileBytes(out), "abcdefg");

  // Mode 5 reads and writes the same handle in turn.
  StreamPtr both(CreateFileStream(out.c_str()));
  ASSERT_EQ(both->Open(5), QV_STREAM_OK);
  EXPECT_EQ(both->ReadByte(), 'a');
  ASSERT_EQ(both->Write("XY", 2), QV_STREAM_OK);
  EXPECT_EQ(both->ReadByte(), 'd');
  ASSERT_EQ(both->Seek(0, 2), QV_STREAM_OK);
  ASSERT_EQ(both->Write("h", 1), QV_STREAM_OK);
  ASSERT_EQ(both->Rewind(), QV_STREAM_OK);
  char buf[8];
  ASSERT_EQ(both->Read(buf, 8, nullptr), QV_STREAM_OK);
  EXPECT_EQ(std::string(buf, 8), "aXYdefgh");
  both.reset();  // destroying an open stream closes its file
  EXPECT_EQ(ReadFileBytes(out), "aXYdefgh");
}

// Bytes buffered by the C library are written at Close; when that fails
// (here: a full device) the data is lost and Close must say so.
TEST_F(ByteStreamTest, FileCloseReportsALostFlush) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  StreamPtr full(CreateFileStream("/dev/full"));
  ASSERT_EQ(full->Open(4), QV_STREAM_OK);
  ASSERT_EQ(full->Write("abc", 3), QV_STREAM_OK);  // still in the buffer
  EXPECT_EQ(full->Close(), QV_STREAM_FAIL);
  EXPECT_EQ(full->GetState(), QV_STATE_READY);
}

TEST_F(ByteStreamTest, FileReadAllIgnoresStateAndPosition) {
  StreamPtr closed(File(2));
  uint8_t* raw = nullptr;
  int64_t length = 0;
  ASSERT_EQ(closed->ReadAll(&raw, &length), QV_STREAM_OK);
  MallocBuffer first(raw);
  EXPECT_EQ(length, kSixteenLength);
  EXPECT_EQ(memcmp(raw, kSixteen, 16), 0);
  for (int i = 16; i < 32; ++i) {
    EXPECT_EQ(raw[i], 0) << i;
  }

  StreamPtr open(File(3));
  ASSERT_EQ(open->Seek(7, 0), QV_STREAM_OK);
  ASSERT_EQ(open->ReadAll(&raw, &length), QV_STREAM_OK);
  MallocBuffer second(raw);
  EXPECT_EQ(open->Tell(), 7);
  EXPECT_EQ(open->ReadByte(), '7');
}

TEST_F(ByteStreamTest, FileCloneIsReadyOnTheSamePath) {
  StreamPtr stream(File(3));
  ASSERT_EQ(stream->Seek(4, 0), QV_STREAM_OK);
  StreamPtr clone(stream->Clone());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetKind(), QV_STREAM_FILE);
  EXPECT_EQ(clone->GetState(), QV_STATE_READY);
  ASSERT_EQ(clone->Open(3), QV_STREAM_OK);
  EXPECT_EQ(clone->ReadByte(), '0');
  EXPECT_EQ(stream->ReadByte(), '4');
}

// Clones of a shared file stream read the one open file, each at its own
// position, on several threads at once; nothing is written through them.
TEST_F(ByteStreamTest, SharedFileClonesReadTheOneOpenFile) {
  StreamPtr stream(CreateSharedFileStream(data_.c_str()));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->GetKind(), QV_STREAM_FILE);
  EXPECT_EQ(stream->GetSize(), -1);  // not known before it opens
  EXPECT_EQ(stream->Open(QV_STATE_WRITE), QV_STREAM_OPENFAILED);
  ASSERT_EQ(stream->Open(QV_STATE_READ), QV_STREAM_OK);
  EXPECT_EQ(stream->GetSize(), kSixteenLength);
  EXPECT_EQ(stream->Write("x", 1), QV_STREAM_NOTWRITABLE);
  ASSERT_EQ(stream->Seek(4, 0), QV_STREAM_OK);
  // The file leaves its folder: a clone still reads it, as it never opens
  // the path again.
  ASSERT_EQ(std::remove(data_.c_str()), 0);
  StreamPtr clone(stream->Clone());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetState(), QV_STATE_READY);
  ASSERT_EQ(clone->Open(QV_STATE_READ), QV_STREAM_OK);
  EXPECT_EQ(clone->ReadByte(), '0');
  EXPECT_EQ(stream->ReadByte(), '4');
  char tail[8];
  int64_t got = 0;
  ASSERT_EQ(clone->Seek(-3, 2), QV_STREAM_OK);
  EXPECT_EQ(clone->Read(tail, 8, &got), QV_STREAM_OK);
  EXPECT_EQ(std::string(tail, static_cast<size_t>(got)), "def");
  EXPECT_EQ(clone->Read(tail, 1, nullptr), QV_STREAM_SHORTREAD);
  uint8_t* all = nullptr;
  int64_t length = 0;
  ASSERT_EQ(clone->ReadAll(&all, &length), QV_STREAM_OK);
  MallocBuffer whole(all);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(all), static_cast<size_t>(length)), kSixteen);
  EXPECT_EQ(all[length], 0);
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      StreamPtr own(stream->Clone());
      if (!own || own->Open(QV_STATE_READ) != QV_STREAM_OK) {
        wrong[t] = 1;
        return;
      }
      for (int i = 0; i < 2000; ++i) {
        const int at = (i + t) % 16;
        if (own->Seek(at, 0) != QV_STREAM_OK || own->ReadByte() != kSixteen[at]) ++wrong[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST_F(ByteStreamTest, SharedFileOfNothingReadsNothing) {
  EXPECT_EQ(CreateSharedFileStream(nullptr), nullptr);
  EXPECT_EQ(CreateSharedFileStream(""), nullptr);
  StreamPtr missing(CreateSharedFileStream(missing_.c_str()));
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->Open(QV_STATE_READ), QV_STREAM_OPENFAILED);
  StreamPtr folder(CreateSharedFileStream(dir_.path().c_str()));
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->Open(QV_STATE_READ), QV_STREAM_OPENFAILED);
  StreamPtr empty(CreateSharedFileStream(empty_.c_str()));
  ASSERT_EQ(empty->Open(QV_STATE_READ), QV_STREAM_OK);
  uint8_t* all = nullptr;
  int64_t length = 0;
  EXPECT_EQ(empty->ReadAll(&all, &length), QV_STREAM_FAIL);
  EXPECT_EQ(all, nullptr);
}

// A cut path would name a different file; a path that does not fit is
// refused instead.
TEST_F(ByteStreamTest, OverlongPathIsRefusedNotCut) {
  constexpr size_t kLongestKept = 1022;
  std::string path = dir_.path();
  while (path.size() + 1 + 200 + 1 + 100 < kLongestKept) {
    path += "/" + std::string(200, 'd');
    ASSERT_TRUE(std::filesystem::create_directory(path));
  }
  path += "/" + std::string(kLongestKept - path.size() - 1, 'f');
  ASSERT_EQ(path.size(), kLongestKept);
  { std::ofstream(path, std::ios::binary) << "kept"; }

  StreamPtr fits(CreateFileStream(path.c_str()));
  ASSERT_NE(fits, nullptr);
  ASSERT_EQ(fits->Open(3), QV_STREAM_OK);
  EXPECT_EQ(fits->GetSize(), 4);

  std::string longer = path + "x";  // its first 1022 bytes name the file above
  EXPECT_EQ(CreateFileStream(longer.c_str()), nullptr);
  EXPECT_EQ(CreateFileStream(std::string(5000, 'p').c_str()), nullptr);
}

TEST_F(ByteStreamTest, WidePathIsConvertedToUtf8) {
  std::string utf8Name = "\xE4\xB9\xA6.txt";  // U+4E66
  dir_.Write(utf8Name, "wide");
  std::wstring wide;
  for (char c : dir_.path()) {
    wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
  }
  wide += L"/\u4E66.txt";
  StreamPtr stream(CreateFileStreamW(wide.c_str()));
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(stream->Open(3), QV_STREAM_OK);
  EXPECT_EQ(stream->GetSize(), 4);

  // A unit that is no character would leave only a prefix of the path.
  std::wstring bad = wide;
  bad[bad.size() - 5] = static_cast<wchar_t>(0xD800);
  EXPECT_EQ(CreateFileStreamW(bad.c_str()), nullptr);
}

}  // namespace
