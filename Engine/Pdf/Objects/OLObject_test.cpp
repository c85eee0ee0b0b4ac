// The object family: interning, container lookups with references resolved,
// ownership, and disposal of hostile nesting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Objects/PdfTestUtil.h"

using pdftest::FakeParser;

namespace {

// Counts its own deletion, to show what a container disposes of.
struct Counted : OLInteger {
  explicit Counted(int* deaths) : OLInteger(0), deaths_(deaths) {}
  ~Counted() override { ++*deaths_; }
  int* deaths_;
};

char* Malloced(const char* text) {
  char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
  std::strcpy(copy, text);
  return copy;
}

}  // namespace

TEST(PDFNameTable, WellKnownTableIsSortedUniqueAndFound) {
  ASSERT_GT(kPdfWellKnownNameCount, 300);
  for (int32_t i = 0; i < kPdfWellKnownNameCount; ++i) {
    if (i > 0) {
      EXPECT_LT(std::strcmp(kPdfWellKnownNames[i - 1], kPdfWellKnownNames[i]), 0) << i;
    }
    EXPECT_EQ(FindWellKnownName(kPdfWellKnownNames[i]), kPdfWellKnownNames[i]);
  }
  EXPECT_EQ(FindWellKnownName("Typ"), nullptr);
  EXPECT_EQ(FindWellKnownName("Types"), nullptr);
}

TEST(PDFNameTable, InterningAcrossAndWithinDocuments) {
  auto* a = new PDFNameTable;
  auto* b = new PDFNameTable;
  // Well-known names are the same static string in every document.
  EXPECT_EQ(a->Intern("Type"), pdfname::Type);
  EXPECT_EQ(b->Intern("Type"), pdfname::Type);
  // Other names are per document, unique within one.
  const char* own = a->Intern("MyKey");
  EXPECT_STREQ(own, "MyKey");
  EXPECT_NE(own, b->Intern("MyKey"));
  EXPECT_EQ(own, a->Intern("MyKey"));
  EXPECT_EQ(a->Lookup("MyKey"), own);
  EXPECT_EQ(a->Lookup("Unseen"), kPdfEmptyName);
  // A byte of 128 or more is never well-known, whatever its prefix.
  const char* high = a->Intern("Type\xC3\xA9");
  EXPECT_NE(high, pdfname::Type);
  EXPECT_STREQ(high, "Type\xC3\xA9");
  // Null is the shared empty name; the empty string gets an entry of its own.
  EXPECT_EQ(a->Intern(nullptr), kPdfEmptyName);
  const char* empty = a->Intern("");
  EXPECT_NE(empty, kPdfEmptyName);
  EXPECT_EQ(a->Intern(""), empty);
  a->Retain();
  EXPECT_EQ(a->GetRefCount(), 2);
  a->ReleaseRef();
  a->ReleaseRef();
  b->ReleaseRef();
}

TEST(PDFNameTable, ThreadsInterningOneNewNameGetOnePointer) {
  auto* table = new PDFNameTable;
  constexpr int kThreads = 4, kNames = 500;
  std::vector<std::vector<const char*>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      table->Retain();
      for (int i = 0; i < kNames; ++i)
        seen[t].push_back(table->Intern(("N" + std::to_string(i)).c_str()));
      table->ReleaseRef();
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
  EXPECT_EQ(table->GetRefCount(), 1);
  table->ReleaseRef();
}

TEST(OLDict, WithoutADocumentKeysUseTheDetachedTable) {
  OLDict dict;
  dict.SetByName(Malloced("Loose"), new OLInteger(3));
  ASSERT_NE(dict.GetByName("Loose"), nullptr);
  EXPECT_EQ(dict.GetKeyAt(0), PDFNameTable::Detached()->Lookup("Loose"));
}

TEST(OLArray, LookupsResolveReferencesThroughTheOwner) {
  FakeParser parser;
  parser.Put(5, 0, new OLInteger(42));
  OLArray array(&parser, 0, -1, -1);
  array.Push(new OLRef(5, 0));
  array.Push(new OLRef(6, 0));
  EXPECT_EQ(array.Get(-1), nullptr);
  EXPECT_EQ(array.Get(array.GetCount()), nullptr);
  ASSERT_NE(array.Get(0), nullptr);
  EXPECT_EQ(static_cast<OLInteger*>(array.Get(0))->GetValue(), 42);
  EXPECT_EQ(array.GetRaw(0)->GetType(), OL_REF);
  EXPECT_EQ(array.Get(1), nullptr);  // missing object
  // Without an owner every reference resolves to null.
  OLArray orphan;
  orphan.Push(new OLRef(5, 0));
  EXPECT_EQ(orphan.Get(0), nullptr);
  array.Remove(0);
  array.Remove(7);
  EXPECT_EQ(array.GetCount(), 1);
}

TEST(OLRef, ChainsEndAtLoopsAndAfterTheHopBound) {
  FakeParser parser;
  parser.Put(1, 0, new OLRef(2, 0));
  parser.Put(2, 0, new OLRef(1, 0));
  EXPECT_EQ(OLRef(1, 0).Resolve(&parser), nullptr);
  EXPECT_LE(parser.Lookups(), kMaxReferenceHops + 1);
  // A chain of 31 hops reaches its end; one of 40 does not.
  for (int32_t i = 10; i < 50; ++i) parser.Put(i, 0, new OLRef(i + 1, 0));
  parser.Put(50, 0, new OLInteger(7));
  OLObject* near = OLRef(20, 0).Resolve(&parser);
  ASSERT_NE(near, nullptr);
  EXPECT_EQ(near->GetType(), OL_INTEGER);
  EXPECT_EQ(OLRef(10, 0).Resolve(&parser), nullptr);
  EXPECT_EQ(OLRef(1, 0).Resolve(nullptr), nullptr);
}

TEST(OLDict, SetReplaceRemoveAndTypeCheck) {
  FakeParser parser;
  parser.Put(3, 0, new OLName(pdfname::Page));
  OLDict dict(&parser, 0, -1, -1);
  int deaths = 0;
  dict.Set(pdfname::Count, new Counted(&deaths));
  dict.Set(pdfname::Count, new OLInteger(2));
  EXPECT_EQ(deaths, 1);  // the replaced value is deleted
  EXPECT_EQ(dict.GetCount(), 1);
  // SetByName interns the caller's malloc'ed text and frees it.
  dict.SetByName(Malloced("Custom"), new OLInteger(9));
  ASSERT_NE(dict.GetByName("Custom"), nullptr);
  EXPECT_EQ(static_cast<OLInteger*>(dict.GetByName("Custom"))->GetValue(), 9);
  EXPECT_EQ(dict.GetByName("Absent"), nullptr);
  // /Type given by reference does not count for IsType, though Get resolves.
  dict.Set(pdfname::Type, new OLRef(3, 0));
  EXPECT_FALSE(dict.IsType(pdfname::Page));
  ASSERT_NE(dict.Get(pdfname::Type), nullptr);
  EXPECT_EQ(dict.Get(pdfname::Type)->GetType(), OL_NAME);
  dict.Set(pdfname::Type, new OLName(pdfname::Page));
  EXPECT_TRUE(dict.IsType(pdfname::Page));
  EXPECT_FALSE(dict.IsType(pdfname::Pages));
  EXPECT_EQ(dict.Remove(pdfname::Type), 1);
  EXPECT_EQ(dict.Remove(pdfname::Type), 0);
  EXPECT_EQ(dict.GetValueAt(dict.GetCount()), nullptr);
  EXPECT_NE(dict.GetValueAt(0), nullptr);
}

TEST(OLObjects, TypeCodesConstructorsAndTokens) {
  OLCmd cmd("abcde");
  EXPECT_STREQ(cmd.GetText(), "abc");
  EXPECT_TRUE(cmd.Is("abc"));
  EXPECT_FALSE(cmd.Is("abcde"));
  EXPECT_EQ(OLDouble(1.5).GetObjNum(), -1);
  EXPECT_EQ(OLDouble(1.5).GetGenNum(), 0);
  EXPECT_EQ(OLRef(4, 1).GetGenNum(), 0);
  EXPECT_EQ(OLInteger(3).GetGenNum(), -1);
  OLString s(nullptr, 0, 0, 0, "ab", 2);
  EXPECT_EQ(s.GetGenNum(), 0);
  EXPECT_TRUE(s.Append("cd", 2));
  EXPECT_EQ(s.GetLength(), 4);
  EXPECT_EQ(s.GetBytes()[4], 0);
  EXPECT_STREQ(s.GetText(), "abcd");
  const int32_t codes[] = {OL_BASE, OL_NULL, OL_INTEGER, OL_DOUBLE, OL_BOOLEAN, OL_NAME};
  OLObject base;
  OLNull null;
  OLInteger i(1);
  OLDouble d(1);
  OLBoolean b(true);
  OLName n(pdfname::A);
  OLObject* objects[] = {&base, &null, &i, &d, &b, &n};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(objects[k]->GetType(), codes[k]);
  // Lexer separators and the callers' shared ones are different objects.
  for (int32_t kind = 0; kind < SEP_KIND_COUNT; ++kind) {
    EXPECT_EQ(OLSeparator::Get(kind), OLSeparator::Get(kind));
    EXPECT_EQ(OLSeparator::GetShared(kind), OLSeparator::GetShared(kind));
    EXPECT_NE(OLSeparator::Get(kind), OLSeparator::GetShared(kind));
    EXPECT_EQ(OLSeparator::Get(kind)->GetKind(), kind);
  }
  EXPECT_EQ(OLSeparator::Get(11), nullptr);
}

TEST(OLObjects, DisposalLeavesSeparatorsAndNeedsNoStack) {
  auto* array = new OLArray;
  array->Push(OLSeparator::Get(SEP_DICT_END));
  OLObject* sep = OLSeparator::Get(SEP_DICT_END);
  SafeReleaseObject(&sep);
  EXPECT_NE(sep, nullptr);  // a separator is never disposed of
  OLObject* object = array;
  SafeReleaseObject(&object);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(OLSeparator::Get(SEP_DICT_END)->GetKind(), SEP_DICT_END);
  // Deep nesting built by hand disposes without recursion.
  OLObject* outer = new OLArray;
  OLObject* inner = outer;
  for (int i = 0; i < 200000; ++i) {
    OLObject* next = (i % 2) ? static_cast<OLObject*>(new OLArray) : new OLDict;
    if (inner->GetType() == OL_ARRAY)
      static_cast<OLArray*>(inner)->Push(next);
    else
      static_cast<OLDict*>(inner)->Set(pdfname::A, next);
    inner = next;
  }
  SafeReleaseObject(&outer);
  EXPECT_EQ(outer, nullptr);
}

TEST(DLObject, OwnsItsObject) {
  int deaths = 0;
  {
    DLObject holder(new Counted(&deaths));
    holder.SetObject(new Counted(&deaths));
    EXPECT_EQ(deaths, 1);
  }
  EXPECT_EQ(deaths, 2);
  EXPECT_EQ(DLObject().Reserved2(), 0);
}

// Streams built in memory take new data and keep their dictionary, whoever
// of their byte sources owned it; file streams refuse.
TEST(OLStream, InMemoryStreamsTakeNewData) {
  auto read = [](OLStream* s) {
    ICommonStream* in = s->GetDecodedStream(1.0);
    std::string out;
    if (in == nullptr) return out;
    in->Seek(0);
    char buf[64];
    int64_t got = 0;
    while (in->Read(buf, sizeof buf, &got) && got > 0) out.append(buf, static_cast<size_t>(got));
    return out;
  };
  pdftest::Bytes plain("old");
  OLStream* owned = pdftest::MemoryStreamObject(plain);
  OLDict* dict = owned->GetDict();
  dict->Set(pdfname::Length, new OLInteger(3));
  ASSERT_TRUE(owned->IsInMemory());
  EXPECT_EQ(read(owned), "old");
  EXPECT_TRUE(owned->SetMemoryData(reinterpret_cast<const uint8_t*>("new data"), 8));
  EXPECT_EQ(owned->GetDict(), dict);
  EXPECT_EQ(read(owned), "new data");
  EXPECT_TRUE(owned->SetMemoryData(nullptr, 0));
  EXPECT_EQ(read(owned), "");
  EXPECT_EQ(owned->GetDict()->GetType(), OL_DICT);
  SafeReleaseObject(owned);

  // A decoded filter node: the dictionary belongs to the source under it.
  pdftest::Bytes hex("414243>");
  auto* filterDict = new OLDict;
  filterDict->Set(pdfname::Filter, new OLName(filterDict->GetNameTable()->Intern("AHx")));
  ICommonStream* decoded = OLStream::ApplyFilters(hex.Source(filterDict, true), filterDict, 1.0);
  ASSERT_NE(decoded, nullptr);
  auto* filtered = new OLStream(nullptr, 0, -1, -1, decoded);
  EXPECT_EQ(read(filtered), "ABC");
  EXPECT_TRUE(filtered->SetMemoryData(reinterpret_cast<const uint8_t*>("xy"), 2));
  EXPECT_EQ(filtered->GetDict(), filterDict);
  EXPECT_EQ(read(filtered), "xy");
  SafeReleaseObject(filtered);  // the dictionary once, with the stream

  pdftest::Bytes file("stream data");
  auto* fromFile = new OLStream(nullptr, 0, -1, -1, new OLDict, file.Source(), 0, 6);
  EXPECT_FALSE(fromFile->IsInMemory());
  EXPECT_FALSE(fromFile->SetMemoryData(reinterpret_cast<const uint8_t*>("x"), 1));
  EXPECT_EQ(read(fromFile), "stream");
  SafeReleaseObject(fromFile);
}

// Modification states start unchanged.
TEST(DLObject, ModificationState) {
  DLObject object;
  EXPECT_EQ(object.GetModState(), DL_UNCHANGED);
  object.SetModState(DL_DELETED);
  EXPECT_EQ(object.GetModState(), 3u);
}
