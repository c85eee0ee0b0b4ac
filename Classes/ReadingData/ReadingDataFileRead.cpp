// The reading-data file read in one streaming pass: libxml2's SAX2 events
// go straight into plain fields, so a large file builds no node tree.
#include "Classes/ReadingData/ReadingDataFileRead.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "Classes/ReadingData/ReadingDataXml.h"
#include "Platform/Data/Header/XMLDocument.h"

namespace reading_file {
namespace {

// The element names the file's rules look at; Other for the rest.
enum Name : uint8_t {
  Other,
  Bookmark,
  Comment,
  Digest,
  Deleted,
  ReadingPosition,
  Content,
  RefPos,
  RefContent,
  Range,
  SegmentReference,
  Start,
  End,
  RefText,
};

Name NameOf(std::string_view n) {
  struct Entry {
    std::string_view text;
    Name name;
  };
  static constexpr Entry kNames[] = {
      {"Bookmark", Bookmark}, {"Comment", Comment},   {"Digest", Digest},
      {"Deleted", Deleted},   {"ReadingPosition", ReadingPosition},
      {"Content", Content},   {"RefPos", RefPos},     {"RefContent", RefContent},
      {"Range", Range},       {"SegmentReference", SegmentReference},
      {"Start", Start},       {"End", End},           {"RefText", RefText},
  };
  for (const auto& e : kNames) {
    if (e.text == n) return e.name;
  }
  return Other;
}

// What an open element feeds.
enum class Role : uint8_t { None, Root, Record, Deletion, ReadingPosition, Position, Text };

struct Frame {
  Name name = Other;
  // Every element from the record down to this one is the first child of
  // its name: the only elements the file's rules read below a record.
  bool chain = false;
  uint32_t seen = 0;  // names met among the children
};

// Takes elements, attributes and texts in document order, from the stream
// or from a tree, and keeps what the rules read.
class Collector {
 public:
  explicit Collector(FileData* out) : out_(out) { frames_.reserve(16); }

  // Opens an element; answers whether its attributes are wanted.
  bool start(std::string_view name) {
    const size_t depth = frames_.size() + 1;
    Frame f;
    f.name = NameOf(name);
    role_ = Role::None;
    position_ = nullptr;
    numbersSeen_ = 0;
    if (depth == 1) {
      role_ = Role::Root;
    } else if (depth == 2) {
      if (f.name == Bookmark || f.name == Comment || f.name == Digest) {
        out_->records.emplace_back();
        out_->records.back().kind = f.name == Bookmark ? Kind::Bookmark : f.name == Comment ? Kind::Comment : Kind::Digest;
        f.chain = true;
        role_ = Role::Record;
      } else if (f.name == Deleted) {
        out_->deletions.emplace_back();
        role_ = Role::Deletion;
      } else if (f.name == ReadingPosition) {
        out_->hasReadingPosition = true;
        out_->readingPosition = Position{};
        position_ = &out_->readingPosition;
        role_ = Role::ReadingPosition;
      }
    } else {
      Frame& parent = frames_.back();
      const uint32_t bit = f.name == Other ? 0 : uint32_t{1} << f.name;
      const bool first = bit != 0 && !(parent.seen & bit);
      parent.seen |= bit;
      f.chain = parent.chain && first && capture_ == nullptr;
      if (f.chain) findRole(depth, f.name);
    }
    frames_.push_back(f);
    if (role_ == Role::Text) {
      capture_->present = true;
      capture_->at = static_cast<uint32_t>(out_->arena.size());
      capture_->len = 0;
      captureDepth_ = depth;
    }
    return role_ != Role::None && role_ != Role::Text;
  }

  // An attribute of the element start() just opened; the first of a name
  // counts.
  void attribute(std::string_view name, std::string_view value) {
    switch (role_) {
      case Role::Root: {
        FileData& d = *out_;
        if (name == "Version") keep(&d.version, value);
        else if (name == "BookRevision") keep(&d.bookRevision, value);
        else if (name == "KernelVersion") keep(&d.kernelVersion, value);
        else if (name == "SyncRevision") keep(&d.syncRevision, value);
        else if (name == "LocalModified") keep(&d.localModified, value);
        else if (name == "ReadingProgress") keep(&d.readingProgress, value);
        break;
      }
      case Role::Record: {
        Record& r = out_->records.back();
        if (name == "ID") keep(&r.id, value);
        else if (name == "Author") keep(&r.author, value);
        else if (name == "Tag") keep(&r.tag, value);
        else if (name == "CreateTime") keep(&r.createTime, value);
        else if (name == "LastModTime") keep(&r.lastModTime, value);
        else if (name == "LastModeTime") keep(&r.lastModeTime, value);
        else if (name == "Color") keep(&r.color, value);
        break;
      }
      case Role::Deletion: {
        Deletion& t = out_->deletions.back();
        if (name == "ID") keep(&t.id, value);
        else if (name == "Time") keep(&t.time, value);
        break;
      }
      case Role::ReadingPosition:
      case Role::Position: {
        Position& p = *position_;
        if (name == "ChapterID") {
          keep(&p.chapterID, value);
        } else if (name == "Offset") {
          if (!p.hasOffset) p.offset = reading_xml::Integer(value);
          p.hasOffset = true;
        } else {
          number(name, value);
        }
        break;
      }
      default: break;
    }
  }

  void characters(std::string_view text) {
    if (!capture_) return;
    out_->arena.append(text);
    capture_->len += static_cast<uint32_t>(text.size());
  }

  void end() {
    if (capture_ && frames_.size() == captureDepth_) capture_ = nullptr;
    frames_.pop_back();
    role_ = Role::None;
  }

  size_t depth() const { return frames_.size(); }

 private:
  void keep(Span* s, std::string_view value) {
    if (s->present) return;
    s->present = true;
    s->at = static_cast<uint32_t>(out_->arena.size());
    s->len = static_cast<uint32_t>(value.size());
    out_->arena.append(value);
  }

  void number(std::string_view name, std::string_view value) {
    // Each counts once, as the first attribute of its name.
    Position& p = *position_;
    int64_t* field = nullptr;
    uint8_t bit = 0;
    if (name == "ChapterIndex") field = &p.chapterIndex, bit = 1;
    else if (name == "ParaIndex") field = &p.paraIndex, bit = 2;
    else if (name == "AtomIndex") field = &p.atomIndex, bit = 4;
    if (!field || (numbersSeen_ & bit)) return;
    numbersSeen_ |= bit;
    *field = reading_xml::Integer(value);
  }

  // The role of an element on a record's chain of first children, by its
  // path below the record.
  void findRole(size_t depth, Name name) {
    Record& r = out_->records.back();
    const Kind kind = r.kind;
    auto at = [&](size_t d) { return frames_[d - 1].name; };  // the open element at depth d
    Span* text = nullptr;
    Position* pos = nullptr;
    if (depth == 3) {
      if (name == Content) text = &r.content;
      else if (name == RefPos && kind == Kind::Bookmark) pos = &r.refPos;
    } else if (kind != Kind::Bookmark && at(3) == RefContent) {
      if (depth == 4 && name == RefText) {
        text = &r.refText;
      } else if (depth == 5 && at(4) == SegmentReference && (name == Start || name == End)) {
        pos = name == Start ? &r.start10 : &r.end10;
      } else if (depth == 6 && at(4) == Range && at(5) == SegmentReference && (name == Start || name == End)) {
        pos = name == Start ? &r.start : &r.end;
      }
    }
    if (text) {
      capture_ = text;
      role_ = Role::Text;
    } else if (pos) {
      position_ = pos;
      role_ = Role::Position;
    }
  }

  FileData* out_;
  std::vector<Frame> frames_;
  Role role_ = Role::None;
  Position* position_ = nullptr;
  uint8_t numbersSeen_ = 0;
  Span* capture_ = nullptr;
  size_t captureDepth_ = 0;
};

// ---- the stream

struct Stream {
  explicit Stream(FileData* out) : collector(out) {}
  Collector collector;
  xmlParserCtxtPtr ctxt = nullptr;
  size_t maxRecords = 0;
  FileData* out = nullptr;
  ReadStatus stop = ReadStatus::Read;
  // Prefixed names without a namespace, as the tree names them.
  std::string name, attributeName;
  std::string value;  // an attribute value with "&" put back
};

Stream* StreamOf(void* ctx) { return static_cast<Stream*>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }

void Halt(Stream* s, ReadStatus why) {
  if (s->stop == ReadStatus::Read) s->stop = why;
  xmlStopParser(s->ctxt);
}

// A name whose prefix is bound to no namespace keeps the prefix, as the
// tree keeps it.
std::string_view QualifiedName(std::string* scratch, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri) {
  const char* l = reinterpret_cast<const char*>(local);
  if (!prefix || uri) return l;
  scratch->assign(reinterpret_cast<const char*>(prefix));
  *scratch += ':';
  *scratch += l;
  return *scratch;
}

// Without entity substitution libxml2 hands on an attribute's "&" as the
// reference "&#38;" (its tree builder decodes it again); every other
// reference comes decoded.
std::string_view AttributeValue(std::string* scratch, const xmlChar* begin, const xmlChar* end) {
  std::string_view v(reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin));
  size_t amp = v.find('&');
  if (amp == std::string_view::npos) return v;
  scratch->clear();
  size_t from = 0;
  while (amp != std::string_view::npos) {
    scratch->append(v.substr(from, amp - from));
    if (v.compare(amp, 5, "&#38;") == 0) {
      *scratch += '&';
      from = amp + 5;
    } else {
      *scratch += '&';
      from = amp + 1;
    }
    amp = v.find('&', from);
  }
  scratch->append(v.substr(from));
  return *scratch;
}

void OnStart(void* ctx, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri, int, const xmlChar**,
             int attributes, int defaulted, const xmlChar** attrs) {
  Stream* s = StreamOf(ctx);
  if (s->stop != ReadStatus::Read) return;
  if (s->collector.depth() + 1 > static_cast<size_t>(kXMLMaxDepth)) return Halt(s, ReadStatus::NotXml);
  const bool wanted = s->collector.start(QualifiedName(&s->name, local, prefix, uri));
  if (wanted) {
    // Values a DTD supplies are not the file's (the tree leaves them out).
    const int given = attributes - defaulted;
    for (int i = 0; i < given; ++i) {
      const xmlChar** a = attrs + 5 * i;
      s->collector.attribute(QualifiedName(&s->attributeName, a[0], a[1], a[2]),
                             AttributeValue(&s->value, a[3], a[4]));
    }
  }
  const size_t depth = s->collector.depth();
  if (depth == 1 && !s->out->version.present) return Halt(s, ReadStatus::NoVersion);
  if (depth == 2 && s->out->records.size() > s->maxRecords) return Halt(s, ReadStatus::TooManyRecords);
}

void OnEnd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  Stream* s = StreamOf(ctx);
  if (s->stop != ReadStatus::Read || s->collector.depth() == 0) return;
  s->collector.end();
}

void OnCharacters(void* ctx, const xmlChar* text, int len) {
  Stream* s = StreamOf(ctx);
  if (s->stop != ReadStatus::Read || len <= 0) return;
  s->collector.characters(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(len)));
}

void OnEntityDecl(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  Halt(StreamOf(ctx), ReadStatus::NotXml);
}

void OnUnparsedEntityDecl(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*) {
  Halt(StreamOf(ctx), ReadStatus::NotXml);
}

void Quiet(void*, xmlErrorPtr) {}

bool SameSpan(const FileData& a, const Span& x, const FileData& b, const Span& y) {
  return x.present == y.present && (!x.present || a.view(x) == b.view(y));
}

bool SamePosition(const FileData& a, const Position& x, const FileData& b, const Position& y) {
  return SameSpan(a, x.chapterID, b, y.chapterID) && x.hasOffset == y.hasOffset && x.offset == y.offset &&
         x.chapterIndex == y.chapterIndex && x.paraIndex == y.paraIndex && x.atomIndex == y.atomIndex;
}

// An element's attributes as the tree holds them.
void TreeAttributes(Collector* c, xmlNodePtr e) {
  for (xmlAttrPtr a = e->properties; a; a = a->next) {
    std::string_view name(reinterpret_cast<const char*>(a->name));
    if (!a->children) {
      c->attribute(name, std::string_view());
    } else if (a->children->type == XML_TEXT_NODE && !a->children->next) {
      c->attribute(name, a->children->content ? reinterpret_cast<const char*>(a->children->content) : "");
    } else {
      xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
      c->attribute(name, v ? reinterpret_cast<const char*>(v) : "");
      xmlFree(v);
    }
  }
}

}  // namespace

ReadStatus ReadBytes(const char* bytes, size_t size, size_t maxRecords, FileData* out) {
  *out = FileData{};
  if (!bytes || size == 0 || size > static_cast<size_t>(std::numeric_limits<int>::max())) return ReadStatus::NotXml;
  // Texts take about a third of a file, a record about 400 bytes of it.
  out->arena.reserve(size / 2);
  out->records.reserve(std::min(size / 400, maxRecords + 1));
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(bytes, static_cast<int>(size));
  if (!ctxt) return ReadStatus::NotXml;
  xmlSAXHandler handler;
  std::memset(&handler, 0, sizeof handler);
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = OnStart;
  handler.endElementNs = OnEnd;
  handler.characters = OnCharacters;
  handler.ignorableWhitespace = OnCharacters;
  handler.cdataBlock = OnCharacters;
  handler.entityDecl = OnEntityDecl;
  handler.unparsedEntityDecl = OnUnparsedEntityDecl;
  handler.serror = Quiet;
  Stream stream(out);
  stream.ctxt = ctxt;
  stream.maxRecords = maxRecords;
  stream.out = out;
  xmlSAXHandlerPtr own = ctxt->sax;
  ctxt->sax = &handler;
  ctxt->userData = ctxt;
  ctxt->_private = &stream;
  // The XML kit's options: no network, no entity substitution, libxml2's
  // default limits.
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
  const int parsed = xmlParseDocument(ctxt);
  const bool wellFormed = parsed == 0 && ctxt->wellFormed;
  ctxt->sax = own;
  ctxt->_private = nullptr;
  // libxml2 keeps declared entities in a document of its own, even here.
  if (ctxt->myDoc) {
    xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
  }
  xmlFreeParserCtxt(ctxt);
  if (stream.stop != ReadStatus::Read) return stream.stop;
  if (!wellFormed) return ReadStatus::NotXml;
  return ReadStatus::Read;
}

void ReadTree(xmlNodePtr root, FileData* out) {
  *out = FileData{};
  if (!root) return;
  Collector c(out);
  // Walked without recursion, in document order.
  xmlNodePtr n = root;
  while (n) {
    bool descend = false;
    if (n->type == XML_ELEMENT_NODE) {
      if (c.start(reinterpret_cast<const char*>(n->name))) TreeAttributes(&c, n);
      descend = true;
    } else if ((n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) && n->content) {
      c.characters(reinterpret_cast<const char*>(n->content));
    }
    if (descend && n->children) {
      n = n->children;
      continue;
    }
    if (descend) c.end();
    // Up until a next sibling, closing each element left.
    while (n != root && !n->next) {
      n = n->parent;
      c.end();
    }
    if (n == root) break;
    n = n->next;
  }
}

bool SameData(const FileData& a, const FileData& b) {
  if (!SameSpan(a, a.version, b, b.version) || !SameSpan(a, a.bookRevision, b, b.bookRevision) ||
      !SameSpan(a, a.kernelVersion, b, b.kernelVersion) || !SameSpan(a, a.syncRevision, b, b.syncRevision) ||
      !SameSpan(a, a.localModified, b, b.localModified) || !SameSpan(a, a.readingProgress, b, b.readingProgress))
    return false;
  if (a.hasReadingPosition != b.hasReadingPosition ||
      !SamePosition(a, a.readingPosition, b, b.readingPosition))
    return false;
  if (a.records.size() != b.records.size() || a.deletions.size() != b.deletions.size()) return false;
  for (size_t i = 0; i < a.records.size(); ++i) {
    const Record& x = a.records[i];
    const Record& y = b.records[i];
    const bool same = x.kind == y.kind && SameSpan(a, x.id, b, y.id) && SameSpan(a, x.author, b, y.author) &&
                      SameSpan(a, x.tag, b, y.tag) && SameSpan(a, x.createTime, b, y.createTime) &&
                      SameSpan(a, x.lastModTime, b, y.lastModTime) && SameSpan(a, x.lastModeTime, b, y.lastModeTime) &&
                      SameSpan(a, x.color, b, y.color) && SameSpan(a, x.content, b, y.content) &&
                      SameSpan(a, x.refText, b, y.refText) && SamePosition(a, x.refPos, b, y.refPos) &&
                      SamePosition(a, x.start10, b, y.start10) && SamePosition(a, x.end10, b, y.end10) &&
                      SamePosition(a, x.start, b, y.start) && SamePosition(a, x.end, b, y.end);
    if (!same) return false;
  }
  for (size_t i = 0; i < a.deletions.size(); ++i) {
    if (!SameSpan(a, a.deletions[i].id, b, b.deletions[i].id) ||
        !SameSpan(a, a.deletions[i].time, b, b.deletions[i].time))
      return false;
  }
  return true;
}

}  // namespace reading_file
