// The content-stream interpreter: its operator tables, the operator loop's
// dispatch and operand checks (with recording handlers), contents that
// cannot be read, inline images, collected entries, path ends, and the
// bounds on nesting and on the operators of a pass.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Pdf/Graphics/SLTestDoubles.h"
#include "Engine/Pdf/Header/ICommonStream.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/SLContentStream.h"
#include "Engine/Pdf/Header/SLResources.h"
#include "Engine/Pdf/Header/SLState.h"
#include "Engine/Pdf/Objects/PdfTestUtil.h"

using pdftest::Bytes;
using sltest::FakeGraphics;

namespace {

std::string Describe(OLObject* o) {
  char text[64];
  switch (o->GetType()) {
    case OL_INTEGER: return std::to_string(static_cast<OLInteger*>(o)->GetValue());
    case OL_DOUBLE:
      std::snprintf(text, sizeof(text), "%g", static_cast<OLDouble*>(o)->GetValue());
      return text;
    case OL_NAME: return std::string("/") + static_cast<OLName*>(o)->GetName();
    case OL_STRING: {
      auto* s = static_cast<OLString*>(o);
      return "(" + std::string(reinterpret_cast<char*>(s->GetBytes()), s->GetLength()) + ")";
    }
    case OL_ARRAY: return "[" + std::to_string(static_cast<OLArray*>(o)->GetCount()) + "]";
    case OL_DICT: return "<<" + std::to_string(static_cast<OLDict*>(o)->GetCount()) + ">>";
    case OL_BOOLEAN: return static_cast<OLBoolean*>(o)->GetValue() ? "true" : "false";
    default: return "?";
  }
}

// Objects shared by the passes of one test: the parser that owns the
// forms, and the bytes behind every stream.
struct Document {
  pdftest::FakeParser parser;
  std::vector<std::unique_ptr<Bytes>> bytes;

  // A stream object holding `content`; with `resources`, its dictionary's
  // /Resources.
  OLStream* Stream(const std::string& content, OLDict* resources = nullptr) {
    bytes.push_back(std::make_unique<Bytes>(content));
    OLStream* stream = pdftest::MemoryStreamObject(*bytes.back());
    if (resources != nullptr) stream->GetDict()->Set(pdfname::Resources, resources);
    return stream;
  }
  // /Resources << /XObject << /X n 0 R >> >>
  OLDict* XObjects(int32_t number) {
    auto* xobjects = new OLDict(&parser, 0, -1, -1);
    xobjects->Set(parser.GetNameTable()->Intern("X"), new OLRef(number, 0));
    auto* resources = new OLDict(&parser, 0, -1, -1);
    resources->Set(pdfname::XObject, xobjects);
    return resources;
  }
};

class FakePage : public ISLContentPage {
 public:
  FakePage(Document* doc, OLObject* contents, OLObject* resources = nullptr)
      : doc_(doc), contents_(contents), resources_(resources) {}
  ~FakePage() override {
    SafeReleaseObject(contents_);
    SafeReleaseObject(resources_);
  }
  int32_t GetPageIndex() override { return 4; }
  PDFParser* GetParser() override { return &doc_->parser; }
  OLObject* GetContents() override { return contents_; }
  OLObject* GetResources() override { return resources_; }
  int32_t GetRotation() override { return 0; }
  QV_BOX GetCropBox() override { return QV_BOX(0, 0, 100, 200); }
  SLDisplayList* GetDisplayList() override {
    if (!list_) list_ = std::make_unique<SLDisplayList>(4);
    return list_.get();
  }
  SLDisplayList* List() { return list_.get(); }

 private:
  Document* doc_;
  OLObject* contents_;
  OLObject* resources_;
  std::unique_ptr<SLDisplayList> list_;
};

// An interpreter whose every row runs a recording handler. `Do` runs the
// named XObject as a nested pass; `sh` appends a shading; `W`, `W*`, `n`
// and `S` end a test path as the painting operators will.
class Recorder : public SLContentStream {
 public:
  explicit Recorder(std::string* log, int32_t pass = SL_PASS_DISPLAY) : log_(log) {
    int32_t size = 0;
    const SLOperatorEntry* table = GetOperatorTable(pass, &size);
    table_.assign(table, table + size);
    for (auto& row : table_) row.handler = static_cast<SLOperatorHandler>(&Recorder::Record);
    UseOperatorTable(table_.data(), size);
  }

  void Record(OLObject** operands, int32_t count) {
    const std::string name = currentEntry_->name;
    ++records;
    if (name == "Do") {
      ++*dos_;
      OLObject* xobject = resources_ != nullptr
                              ? resources_->Find(SL_RES_XOBJECT,
                                                 static_cast<OLName*>(operands[0])->GetName())
                              : nullptr;
      if (xobject == nullptr) return;
      Recorder nested(log_);
      nested.dos_ = dos_;
      nested.quiet = quiet;
      nested.ParseSubStream(nullptr, nullptr, document_, xobject, state_, nullptr, resources_,
                            SL_PASS_DISPLAY, depth_ + 1);
      return;
    }
    if (quiet) return;
    if (name == "sh") {
      AppendEntry(new FakeGraphics(SL_SHADING), new SLState(state_));
      return;
    }
    if (name == "m") {
      if (currentObject_ == nullptr) currentObject_ = new FakeGraphics(SL_PATH);
      return;
    }
    if (name == "W" || name == "W*") pendingClip_ = name == "W" ? 1 : 2;
    if (name == "S") static_cast<FakeGraphics*>(currentObject_)->paintCode = 3;
    if (name == "n" || name == "S") FinishPath(currentObject_);
    if (name == "BI") {
      OLDict* dict = nullptr;
      ICommonStream* data = ReadInlineImage(&dict);
      std::string bytes;
      if (data != nullptr) {
        data->Rewind();
        for (int c; (c = data->ReadByte()) >= 0;) bytes += static_cast<char>(c);
      }
      *log_ += "BI[" + std::to_string(dict != nullptr ? dict->GetCount() : -1) + ":" + bytes +
               "] ";
      if (data != nullptr) data->Release();
      delete dict;
      return;
    }
    *log_ += name + "(";
    for (int32_t i = 0; i < count; ++i) *log_ += (i ? "," : "") + Describe(operands[i]);
    *log_ += ") ";
  }
  void OnUnknownOperator(const char* name, int32_t) override {
    *log_ += std::string("?") + name + " ";
  }

  ISLGraphics*& Current() { return currentObject_; }
  ISLGraphics*& Suspended() { return suspendedText_; }
  void SetSubStreamKind(int32_t kind) { subStreamKind_ = kind; }
  void SetDisplayList(SLDisplayList* list) { displayList_ = list; }
  void SetState(SLState* state) { state_ = state; }

  int64_t records = 0;
  bool quiet = false;
  int64_t ownDos = 0;
  int64_t* dos_ = &ownDos;

 private:
  std::string* log_;
  std::vector<SLOperatorEntry> table_;
};

// The log of one page pass over `content`.
std::string RunPage(const std::string& content) {
  Document doc;
  FakePage page(&doc, doc.Stream(content));
  std::string log;
  Recorder recorder(&log);
  EXPECT_EQ(recorder.ParsePage(&page, SL_PASS_DISPLAY), 1);
  return log;
}

std::string RowText(const SLOperatorEntry& row) {
  std::string text = std::string(row.name) + " " + std::to_string(row.count) + " ";
  const int32_t n = row.count < 0 ? -row.count : (row.count == 0 ? 1 : row.count);
  for (int32_t i = 0; i < n; ++i) text += std::to_string(row.kinds[i]);
  return text;
}

TEST(SLContentStreamTest, TablesAreSortedAndHoldEveryOperator) {
  // name, count, kinds (8 for an operator without operands).
  const char* const kDisplayRows[] = {
      "\" 3 223", "' 1 3",     "B 0 8",     "B* 0 8",     "BDC 2 46",  "BI 0 8",
      "BMC 1 4",  "BT 0 8",    "BX 0 8",    "CS 1 4",     "DP 2 46",   "Do 1 4",
      "EI 0 8",   "EMC 0 8",   "ET 0 8",    "EX 0 8",     "F 0 8",     "G 1 2",
      "ID 0 8",   "J 1 1",     "K 4 2222",  "M 1 2",      "MP 1 4",    "Q 0 8",
      "RG 3 222", "S 0 8",     "SC -4 2222", "SCN -5 77777", "T* 0 8", "TD 2 22",
      "TJ 1 5",   "TL 1 2",    "Tc 1 2",    "Td 2 22",    "Tf 2 42",   "Tj 1 3",
      "Tm 6 222222", "Tr 1 1", "Ts 1 2",    "Tw 1 2",     "Tz 1 2",    "W 0 8",
      "W* 0 8",   "b 0 8",     "b* 0 8",    "c 6 222222", "cm 6 222222", "cs 1 4",
      "d 2 52",   "d0 2 22",   "d1 6 222222", "f 0 8",    "f* 0 8",    "g 1 2",
      "gs 1 4",   "h 0 8",     "i 1 2",     "j 1 1",      "k 4 2222",  "l 2 22",
      "m 2 22",   "n 0 8",     "q 0 8",     "re 4 2222",  "rg 3 222",  "ri 1 4",
      "s 0 8",    "sc -4 2222", "scn -5 77777", "sh 1 4", "v 4 2222",  "w 1 2",
      "y 4 2222"};
  const std::string kNotInText = " CS EI F G ID J K RG SC SCN W W* c d gs h j l m re ri v y ";
  // The distiller reads marked content too: text of a layer that is off
  // is not the page's.
  const std::string kDistiller =
      " \" ' B B* BDC BI BMC BT Do EMC ET Q S T* TD TJ TL Tc Td Tf Tj Tm Ts Tw Tz b b* cm f f* n q "
      "s sh ";
  struct Pass {
    int32_t pass;
    int32_t size;
  } passes[] = {{SL_PASS_DISPLAY, 73}, {SL_PASS_DISTILLER, 34}, {SL_PASS_TEXT, 50}};
  for (const auto& p : passes) {
    std::vector<std::string> expected;
    for (const char* row : kDisplayRows) {
      const std::string name = std::string(row).substr(0, std::string(row).find(' '));
      const bool in = p.pass == SL_PASS_DISPLAY ||
                      (p.pass == SL_PASS_TEXT && kNotInText.find(" " + name + " ") ==
                                                     std::string::npos) ||
                      (p.pass == SL_PASS_DISTILLER &&
                       kDistiller.find(" " + name + " ") != std::string::npos);
      if (in) expected.push_back(row);
    }
    int32_t size = 0;
    const SLOperatorEntry* table = SLContentStream::GetOperatorTable(p.pass, &size);
    ASSERT_EQ(size, p.size) << p.pass;
    ASSERT_EQ(static_cast<int32_t>(expected.size()), p.size) << p.pass;
    for (int32_t i = 0; i < size; ++i) {
      EXPECT_EQ(RowText(table[i]), expected[i]) << p.pass;
      if (i > 0) {
        EXPECT_LT(std::strcmp(table[i - 1].name, table[i].name), 0) << table[i].name;
      }
      for (int32_t k = table[i].count < 0 ? -table[i].count : table[i].count; k < 8; ++k) {
        if (k > 0) {
          EXPECT_EQ(table[i].kinds[k], SL_KIND_NONE) << table[i].name;
        }
      }
      EXPECT_EQ(SLContentStream::FindOperator(table, size, table[i].name), &table[i]);
      // The display pass runs every operator; the text passes' handlers
      // come with those passes.
      EXPECT_EQ(table[i].handler != nullptr, p.pass == SL_PASS_DISPLAY) << table[i].name;
    }
    EXPECT_EQ(SLContentStream::FindOperator(table, size, "Tx"), nullptr);
    EXPECT_EQ(SLContentStream::FindOperator(table, size, ""), nullptr);
    EXPECT_EQ(SLContentStream::FindOperator(table, size, "zz"), nullptr);
  }
  int32_t repairs = 0;
  const SLOperatorRepair* repair = SLContentStream::GetRepairTable(&repairs);
  ASSERT_EQ(repairs, 1);
  EXPECT_STREQ(repair->name, "Tz");
  EXPECT_EQ(repair->count, 1);
}

TEST(SLContentStreamTest, DispatchChecksCountsAndKinds) {
  struct Case {
    const char* content;
    const char* log;
  } cases[] = {
      {"1 0 0 1 5 5 cm", "cm(1,0,0,1,5,5) "},
      {"1 0 0 1 5 5 7 cm", ""},             // seven numbers
      {"1 2 3 4 5 6 7 8 9 re", ""},          // eight kept, count check fails
      {"1 2 3 4 re", "re(1,2,3,4) "},
      {"/N Tz", "Tz(100) "},                 // repaired
      {"Tz", "Tz(100) "},
      {"1 2 Tz", "Tz(100) "},
      {"50 Tz", "Tz(50) "},
      {"0.5 sc", "sc(0.5) "},                // zero to four, whatever the space
      {"sc", "sc() "},
      {"1 2 3 4 5 sc", ""},
      {"0.1 0.2 /P1 scn", "scn(0.1,0.2,/P1) "},
      {"(x) scn", ""},
      {"5 foo 10 Tc", "?foo Tc(10) "},        // the unknown keyword drops the 5
      {"3 ] w", ""},                          // so does a stray delimiter
      {"[1 2] 0 d", "d([2],0) "},
      {"1 0 d", ""},
      {"1 j 1.5 j", "j(1) "},                // integers only
      {"/Tag <</A 1>> BDC /Tag /P BDC", "BDC(/Tag,<<1>>) BDC(/Tag,/P) "},
      {"true w 2 w", "w(2) "},
      {"q Q", "q() Q() "},
      {"BX /Foo 7 Zq EX", "BX() ?Zq EX() "},
      {"(a) 1 2 \"", ""},
      {"1 2 (a) \"", "\"(1,2,(a)) "},
      {"% comment\n/F1 12 Tf", "Tf(/F1,12) "},
      {"[(a) -20 [(b)] <<>>] TJ", "TJ([4]) "},
      {"[(a) 1 2 0 R] TJ", "TJ([5]) "},          // no references in content
      {"/P << /A 1 2 /B >> BDC", "BDC(/P,<<1>>) "},  // junk key skipped, key without value
      {"/P << /A [1 >> BDC 3 w", ""},            // the array runs to the end
      {"(a) [ Tj", ""},                         // an open array takes the keyword in
      {"[[[[[[[[[[1]]]]]]]]]] TJ", "TJ([1]) "},
  };
  for (const auto& c : cases) EXPECT_EQ(RunPage(c.content), c.log) << c.content;
}

TEST(SLContentStreamTest, ArraysNestedTooDeepAreErrors) {
  const std::string deep = std::string(300, '[') + std::string(300, ']') + " TJ 5 w";
  EXPECT_EQ(RunPage(deep), "w(5) ");
}

TEST(SLContentStreamTest, DisplayPassHandlersRun) {
  Document doc;
  FakePage page(&doc, doc.Stream("q 1 0 0 1 5 5 cm /F1 12 Tf BT (x) Tj ET Q"));
  SLContentStream stream;
  EXPECT_EQ(stream.ParsePage(&page, SL_PASS_DISPLAY), 1);
  // The save record, the text object ET ends (no font: nothing shown) and
  // the restore record.
  EXPECT_EQ(page.List()->GetLayer(0)->GetCount(), 3);
  EXPECT_EQ(stream.GetOperatorsRun(), 7);
  // The state was made from the page and its CTM is the page's.
  ASSERT_NE(stream.GetState(), nullptr);
  EXPECT_EQ(stream.GetState()->GetMatrix()->f, -200);
}

TEST(SLContentStreamTest, ContentsThatCannotBeRead) {
  Document doc;
  std::string log;
  {
    Recorder recorder(&log);
    EXPECT_EQ(recorder.ParsePage(nullptr, SL_PASS_DISPLAY), 0);
  }
  {
    FakePage page(&doc, new OLArray);  // empty array: an empty page
    Recorder recorder(&log);
    EXPECT_EQ(recorder.ParsePage(&page, SL_PASS_DISPLAY), 1);
    ASSERT_NE(page.List(), nullptr);
    EXPECT_EQ(page.List()->GetLayer(0)->GetCount(), 0);
  }
  {
    auto* array = new OLArray;
    array->Push(doc.Stream("1 w"));
    array->Push(new OLInteger(3));
    FakePage page(&doc, array);
    Recorder recorder(&log);
    EXPECT_EQ(recorder.ParsePage(&page, SL_PASS_DISPLAY), 0);
  }
  {
    FakePage page(&doc, new OLInteger(3));
    Recorder recorder(&log);
    EXPECT_EQ(recorder.ParsePage(&page, SL_PASS_DISPLAY), 0);
  }
  {
    FakePage page(&doc, new OLRef(77, 0));  // missing object
    Recorder recorder(&log);
    EXPECT_EQ(recorder.ParsePage(&page, SL_PASS_DISPLAY), 0);
  }
  EXPECT_EQ(log, "");
  {
    // Two streams read as one input; a reference resolves.
    doc.parser.Put(9, 0, doc.Stream("1 0 0 0 cm"));
    auto* array = new OLArray(&doc.parser, 0, -1, -1);
    array->Push(doc.Stream("1 w 0 0"));
    array->Push(new OLRef(9, 0));
    FakePage page(&doc, array);
    Recorder recorder(&log);
    EXPECT_EQ(recorder.ParsePage(&page, SL_PASS_DISPLAY), 1);
    EXPECT_EQ(log, "w(1) cm(0,0,1,0,0,0) ");  // operands carry over from stream to stream
  }
}

TEST(SLContentStreamTest, InlineImageBytesAreNotOperators) {
  const std::string content = std::string("q BI /W 2 /H 2 /BPC 8 /CS /G ID ") + "B*Tj" +
                              "\nEI Q";
  EXPECT_EQ(RunPage(content), "q() BI[4:B*Tj] EI() Q() ");
  // Binary data with a false end inside, and an image at the very end.
  EXPECT_EQ(RunPage("BI /W 1 /H 1 ID \x01\x45\x49\x02 EI 1 w"), "BI[2:\x01" "EI\x02] EI() w(1) ");
  EXPECT_EQ(RunPage("BI /W 3 ID abc"), "BI[1:abc] ");
  // A dictionary that breaks off at a key that is not a name takes the rest
  // of the stream as its data; the reader still steps over the real data.
  EXPECT_EQ(RunPage("BI /W 3 4 ID xy EI 2 w"), "BI[1: ID xy EI 2 w] ID() EI() w(2) ");
  // Abbreviated filter names decode.
  EXPECT_EQ(RunPage("BI /W 1 /F /AHx ID 4142> EI"), "BI[2:AB] EI() ");
  EXPECT_EQ(RunPage("BI /W 1 /F [/AHx /AHx] ID 3431343> EI"), "BI[2:A@] EI() ");
}

TEST(SLContentStreamTest, PagePassHandsItsEntriesToTheDisplayList) {
  Document doc;
  FakePage page(&doc, doc.Stream("/S1 sh 2 0 0 2 0 0 cm /S2 sh"));
  std::string log;
  Recorder recorder(&log);
  ASSERT_EQ(recorder.ParsePage(&page, SL_PASS_DISPLAY), 1);
  SLGraphicsList* layer = page.List()->GetLayer(0);
  ASSERT_EQ(layer->GetCount(), 2);
  EXPECT_EQ(layer->Entries()[0].kind, SL_ENTRY_PAGE);
  EXPECT_EQ(layer->Entries()[0].object->GetRefCount(), 2);  // the pass and the list
  EXPECT_EQ(recorder.GetCollected().size(), 2u);
  // A second display pass runs the contents again; only its own entries go
  // to the list, so no state is owned twice.
  EXPECT_EQ(recorder.ParsePage(&page, SL_PASS_DISPLAY), 1);
  EXPECT_EQ(layer->GetCount(), 4);
  EXPECT_NE(layer->Entries()[2].state, layer->Entries()[0].state);
  recorder.Clear();
  EXPECT_EQ(layer->Entries()[1].object->GetRefCount(), 1);
  EXPECT_EQ(recorder.GetCollected().size(), 0u);
}

TEST(SLContentStreamTest, SubStreamCollectsForItsTargetList) {
  Document doc;
  OLStream* form = doc.Stream("/S1 sh");
  SLGraphicsList target(6);
  std::string log;
  {
    Recorder recorder(&log);
    SLState given(0, QV_BOX(0, 0, 10, 10));
    given.fontSize = 9;
    recorder.ParseSubStream(nullptr, &target, &doc.parser, form, &given, nullptr, nullptr,
                            SL_PASS_DISPLAY);
    ASSERT_EQ(recorder.GetCollected().size(), 1u);
    const SLGraphicsEntry& entry = recorder.GetCollected()[0];
    EXPECT_EQ(entry.kind, SL_ENTRY_NESTED);
    EXPECT_EQ(entry.state->fontSize, 1.0);       // text state reset in the copy
    EXPECT_EQ(entry.state->GetMatrix()->f, -10);  // the given CTM kept
    for (const auto& e : recorder.GetCollected()) target.Append(nullptr, &e);
  }
  ASSERT_EQ(target.GetCount(), 1);
  EXPECT_EQ(target.Entries()[0].object->GetRefCount(), 1);
  target.Clear();
  // Nothing without a document or a stream.
  Recorder idle(&log);
  idle.ParseSubStream(nullptr, &target, nullptr, form, nullptr, nullptr, nullptr, 0);
  idle.ParseSubStream(nullptr, &target, &doc.parser, nullptr, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(idle.GetState(), nullptr);
  SafeReleaseObject(form);
}

TEST(SLContentStreamTest, CurrentObjectPolicies) {
  std::string log;
  Recorder recorder(&log);
  SLDisplayList list(0);
  recorder.SetDisplayList(&list);
  recorder.SetState(new SLState);
  auto* text = new FakeGraphics(SL_TEXT);
  recorder.Current() = text;
  EXPECT_EQ(recorder.GetCurrentObject(SL_TEXT, 1), text);
  EXPECT_EQ(recorder.GetCurrentObject(SL_SPECIAL, 1), nullptr);
  // Policy 2 sets a text object aside instead of appending it.
  ISLGraphics* made = recorder.GetCurrentObject(SL_SPECIAL, 2);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(recorder.Suspended(), text);
  EXPECT_EQ(recorder.GetCurrentObject(SL_SPECIAL, 2), made);
  EXPECT_TRUE(recorder.GetCollected().empty());
  // Policy 0 appends the current object first.
  ISLGraphics* next = recorder.GetCurrentObject(SL_SPECIAL, 0);
  ASSERT_EQ(recorder.GetCollected().size(), 1u);
  EXPECT_EQ(recorder.GetCollected()[0].object, made);
  EXPECT_NE(next, made);
  // Unknown policies and codes give nothing.
  EXPECT_EQ(recorder.GetCurrentObject(SL_SPECIAL, 7), nullptr);
  ISLGraphics::Destroy(next);
  recorder.Current() = nullptr;
  ISLGraphics::Destroy(text);
  recorder.Suspended() = nullptr;
  for (auto& entry : recorder.GetCollected()) delete entry.state;  // never handed on
}

TEST(SLContentStreamTest, PathEndsWithAndWithoutClip) {
  struct Case {
    const char* content;
    size_t entries;
    int32_t paint;
    int32_t rule;
    int32_t clips;
  } cases[] = {
      {"0 0 m n", 0, 0, 0, 0},    // n alone drops the path
      {"0 0 m S", 1, 3, 0, 0},
      {"0 0 m W n", 1, 9, 1, 1},  // clip only
      {"0 0 m W* S", 1, 3, 2, 1},
      {"0 0 m W n 0 0 m W* n", 2, 9, 2, 2},
  };
  for (const auto& c : cases) {
    Document doc;
    FakePage page(&doc, doc.Stream(c.content));
    std::string log;
    Recorder recorder(&log);
    ASSERT_EQ(recorder.ParsePage(&page, SL_PASS_DISPLAY), 1);
    const auto& collected = recorder.GetCollected();
    ASSERT_EQ(collected.size(), c.entries) << c.content;
    EXPECT_EQ(FakeGraphics::live, static_cast<int32_t>(c.entries)) << c.content;
    if (c.entries == 0) continue;
    auto* path = static_cast<FakeGraphics*>(collected.back().object);
    EXPECT_EQ(path->paintCode, c.paint) << c.content;
    EXPECT_EQ(path->clipRule, c.rule) << c.content;
    SLClipList* clips = collected.back().state->GetClipList();
    EXPECT_EQ(clips != nullptr ? clips->GetCount() : 0, c.clips) << c.content;
  }
}

TEST(SLContentStreamTest, PathInsideTextGivesTheTextBack) {
  std::string log;
  Recorder recorder(&log);
  SLDisplayList list(0);
  recorder.SetDisplayList(&list);
  recorder.SetState(new SLState);
  auto* text = new FakeGraphics(SL_TEXT);
  auto* path = new FakeGraphics(SL_PATH);
  path->paintCode = 3;
  recorder.Suspended() = text;
  recorder.Current() = path;
  recorder.FinishPath(path);
  EXPECT_EQ(recorder.Current(), text);
  EXPECT_EQ(recorder.Suspended(), nullptr);
  EXPECT_EQ(path->GetRefCount(), 1);
  recorder.FinishPath(text);  // not a path: nothing
  EXPECT_EQ(recorder.Current(), text);
  recorder.Current() = nullptr;
  ISLGraphics::Destroy(text);
  for (auto& entry : recorder.GetCollected()) delete entry.state;  // never handed on
}

// Forms 1..n, each drawing the next with /X Do; form n draws nothing more.
OLStream* Chain(Document* doc, int32_t n) {
  for (int32_t k = n; k >= 1; --k) {
    const std::string marker = std::to_string(k) + " w ";
    doc->parser.Put(k, 0,
                    k == n ? doc->Stream(marker) : doc->Stream(marker + "/X Do", doc->XObjects(k + 1)));
  }
  return doc->Stream("/X Do");
}

TEST(SLContentStreamTest, NestingStopsAtTheLimit) {
  Document doc;
  FakePage page(&doc, Chain(&doc, kMaxSubStreamDepth + 1), doc.XObjects(1));
  std::string log;
  Recorder recorder(&log);
  ASSERT_EQ(recorder.ParsePage(&page, SL_PASS_DISPLAY), 1);
  std::string expected;
  for (int32_t k = 1; k <= kMaxSubStreamDepth; ++k) expected += "w(" + std::to_string(k) + ") ";
  EXPECT_EQ(log, expected);
}

TEST(SLContentStreamTest, AStreamOpenOnTheChainIsSkipped) {
  Document doc;
  // Form 1 draws form 2, which draws form 1 again.
  doc.parser.Put(1, 0, doc.Stream("1 w /X Do", doc.XObjects(2)));
  doc.parser.Put(2, 0, doc.Stream("2 w /X Do", doc.XObjects(1)));
  FakePage page(&doc, doc.Stream("/X Do /X Do"), doc.XObjects(1));
  std::string log;
  Recorder recorder(&log);
  ASSERT_EQ(recorder.ParsePage(&page, SL_PASS_DISPLAY), 1);
  EXPECT_EQ(log, "w(1) w(2) w(1) w(2) ");
  // A stream that draws itself directly.
  Document self;
  self.parser.Put(1, 0, self.Stream("1 w /X Do", self.XObjects(1)));
  FakePage selfPage(&self, self.Stream("/X Do"), self.XObjects(1));
  log.clear();
  Recorder again(&log);
  ASSERT_EQ(again.ParsePage(&selfPage, SL_PASS_DISPLAY), 1);
  EXPECT_EQ(log, "w(1) ");
}

TEST(SLContentStreamTest, OperatorBudgetEndsThePass) {
  // One stream of more operators than a pass runs: what ran stays. Some
  // seconds under the sanitizers, so opt-in.
  if (std::getenv("SORVEL_LONG_TESTS") == nullptr) GTEST_SKIP() << "set SORVEL_LONG_TESTS";
  std::string content;
  content.reserve(static_cast<size_t>(kMaxPageOperators) * 2 + 16);
  for (int64_t i = 0; i < kMaxPageOperators + 5; ++i) content += "n ";
  Document doc;
  FakePage page(&doc, doc.Stream(content));
  SLContentStream stream;
  ASSERT_EQ(stream.ParsePage(&page, SL_PASS_DISPLAY), 1);
  EXPECT_TRUE(stream.WasCutShort());
  EXPECT_EQ(stream.GetOperatorsRun(), kMaxPageOperators);
}

TEST(SLContentStreamTest, FanOutEndsAtTheOperatorBudget) {
  // Ten levels of forms, each drawing the next ten times: 10^10 operators.
  Document doc;
  std::string tenDos;
  for (int i = 0; i < 10; ++i) tenDos += "/X Do ";
  for (int32_t k = 10; k >= 1; --k) {
    doc.parser.Put(k, 0, k == 10 ? doc.Stream("1 w 2 w 3 w 4 w 5 w 6 w 7 w 8 w 9 w 0 w")
                                 : doc.Stream(tenDos, doc.XObjects(k + 1)));
  }
  FakePage page(&doc, doc.Stream(tenDos + "5 w"), doc.XObjects(1));
  std::string log;
  Recorder recorder(&log);
  recorder.quiet = true;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(recorder.ParsePage(&page, SL_PASS_DISPLAY), 1);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(recorder.WasCutShort());
  EXPECT_LE(recorder.ownDos, kMaxPageSubStreams + 20);
  EXPECT_GE(recorder.ownDos, kMaxPageSubStreams);
  EXPECT_TRUE(log.empty());
  RecordProperty("seconds", std::to_string(seconds));
  std::printf("fan-out: %lld Do in %.2f s\n", static_cast<long long>(recorder.ownDos), seconds);
  // A fresh page pass has its own budget again.
  Document small;
  FakePage next(&small, small.Stream("1 w"));
  std::string nextLog;
  Recorder fresh(&nextLog);
  ASSERT_EQ(fresh.ParsePage(&next, SL_PASS_DISPLAY), 1);
  EXPECT_EQ(nextLog, "w(1) ");
}

}  // namespace
