// Per-document interning of PDF names, so that names compare by pointer,
// and the process-wide well-known names that the engine's code uses as
// constants (compared by pointer without interning first).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>

// The well-known names, in byte order (the trie is built in this order and a
// test checks it). Names that later code uses as constants are added here.
#define PDF_WELL_KNOWN_NAMES(X) \
  X(A) X(A85) X(AIS) X(ALaw) X(AP) X(AS) X(ASCII85Decode) X(AcroForm) X(Alternate) X(Annot) \
  X(Annots) X(Approved) X(AsIs) X(Ascent) X(Aspect) X(Author) X(B) X(BBox) X(BC) X(BE) X(BM) \
  X(BPC) X(BS) X(Background) X(Base) X(BaseEncoding) X(BaseFont) X(BitsPerComponent) \
  X(BitsPerCoordinate) X(BitsPerFlag) X(BitsPerSample) X(BlackIs1) X(BlackPoint) X(Border) \
  X(Bounds) X(BoxColorInfo) X(Btn) X(Butt) X(C) X(C0) X(C1) X(CA) X(CF) X(CFM) X(CIDFontType0) \
  X(CIDFontType0C) X(CIDFontType2) X(CIDSystemInfo) X(CIDToGIDMap) X(CL) X(CMYK) X(CMapName) \
  X(CS) X(CalGray) X(CalRGB) X(CapHeight) X(Caret) X(Catalog) X(Ch) X(CharProcs) X(CheckSum) \
  X(Circle) X(ClosedArrow) X(ColorSpace) X(Colors) X(Columns) X(Comment) X(Components) \
  X(Confidential) X(Contents) X(Coords) X(Count) X(CreationDate) X(Creator) \
  X(CryptFilterDecodeParms) X(D) X(DA) X(DCT) X(DCTDecode) X(DP) X(DW) X(DW2) X(Decode) \
  X(DecodeParms) X(Departmental) X(DescendantFonts) X(Descent) X(Dest) X(Dests) X(DeviceCMYK) \
  X(DeviceGray) X(DeviceN) X(DeviceRGB) X(Diamond) X(Differences) X(Domain) X(Draft) X(E) X(EF) \
  X(EarlyChange) X(Encode) X(EncodedByteAlign) X(Encoding) X(Encrypt) X(EncryptMetadata) \
  X(EncryptType) X(EndOfBlock) X(EndOfLine) X(Experimental) X(Expired) X(ExtGState) X(Extend) \
  X(F) X(FS) X(FT) X(Ff) X(Fields) X(FileAttachment) X(Filter) X(Final) X(First) X(FirstChar) \
  X(Fit) X(FitB) X(FitBH) X(FitBV) X(FitH) X(FitR) X(FitV) X(FixedPrint) X(Flags) \
  X(FlateDecode) X(Font) X(FontBBox) X(FontDescriptor) X(FontFamily) X(FontFile) X(FontFile2) \
  X(FontFile3) X(FontMatrix) X(FontName) X(ForComment) X(ForPublicRelease) X(Form) X(FormType) \
  X(FreeText) X(Function) X(FunctionType) X(Functions) X(G) X(Gamma) X(GoTo) X(GoToR) X(Graph) \
  X(Group) X(H) X(Height) X(Help) X(Helv) X(Helvetica) X(Highlight) X(I) X(IC) X(ICCBased) X(ID) X(IM) X(IRT) X(IT) \
  X(Identity) X(Image) X(ImageMask) X(Index) X(Indexed) X(Info) X(Ink) X(InkList) X(Insert) \
  X(ItalicAngle) X(JBIG2Globals) X(K) X(Key) X(Keywords) X(Kids) X(L) X(LE) X(Lab) X(Lang) \
  X(LastChar) X(LastModified) X(Launch) X(Length) X(Limits) X(Line) X(Linearized) X(Link) X(M) \
  X(MMType1) X(MacExpertEncoding) X(MacRomanEncoding) X(Mask) X(Matrix) X(Metadata) X(Mic) \
  X(MissingWidth) X(ModDate) X(Movie) X(Multiply) X(N) X(NM) X(Name) X(Named) X(Names) \
  X(NewParagraph) X(NewWindow) X(Next) X(None) X(Normal) X(NotApproved) X(NotForPublicRelease) \
  X(Note) X(O) X(OE) X(ObjStm) X(Open) X(OpenArrow) X(Ordering) X(Outlines) X(P) X(PDF) X(Page) \
  X(Pages) X(PaintType) X(Paperclip) X(Paragraph) X(Params) X(Parent) X(Pattern) X(PatternType) \
  X(PieceInfo) X(PolyLine) X(Polygon) X(Popup) X(Poster) X(Predictor) X(Prev) X(ProcSet) \
  X(Producer) X(PushPin) X(Q) X(QuadPoints) X(R) X(RC) X(RClosedArrow) X(RD) X(RGB) \
  X(ROpenArrow) X(RT) X(Range) X(Raw) X(Rect) X(Registry) X(Resources) X(Root) X(Rotate) \
  X(Rows) X(S) X(SMask) X(Screen) X(Separation) X(SeparationInfo) X(Shading) X(ShadingType) \
  X(Sig) X(Signed) X(SimSun) X(Size) X(Slash) X(Smask) X(Sold) X(Song) X(Sound) X(Speaker) X(Square) X(Squiggly) \
  X(Stamp) X(Standard) X(StandardEncoding) X(State) X(StateModel) X(StdCF) X(StemV) X(StmF) \
  X(StrF) X(StrikeOut) X(Subject) X(Subtype) X(Supplement) X(Sy) X(T) X(TK) X(TR) X(Tag) \
  X(Text) X(TilingType) X(Title) X(ToUnicode) X(TopSecret) X(TrueType) X(Tx) X(Type) X(Type0) \
  X(Type1) X(Type1C) X(Type3) X(U) X(UE) X(UF) X(URI) X(Underline) X(UseCMap) X(UserUnit) X(V) \
  X(Vertices) X(W) X(W2) X(WMode) X(Watermark) X(WhitePoint) X(Widget) X(Width) X(Widths) \
  X(Win) X(WinAnsiEncoding) X(Wmode) X(XHeight) X(XObject) X(XRef) X(XRefStm) X(XStep) X(XYZ) \
  X(Xstep) X(YStep) X(Ystep) X(ca) X(muLaw)

// pdfname::Type and so on: the static strings interning answers for them.
namespace pdfname {
#define PDF_DECLARE_NAME(n) extern const char n[];
PDF_WELL_KNOWN_NAMES(PDF_DECLARE_NAME)
#undef PDF_DECLARE_NAME
}  // namespace pdfname

// The well-known names by index, and their count.
extern const char* const kPdfWellKnownNames[];
extern const int32_t kPdfWellKnownNameCount;
// The well-known static string of a whole name, or null (no lock taken).
const char* FindWellKnownName(const char* text);
// The same for a name whose length and 32-bit FNV-1a hash are known.
const char* FindWellKnownName(const char* text, size_t length, uint32_t hash);
// What interning a null pointer yields; matches no real key.
extern const char kPdfEmptyName[];

class PDFNameTable {
 public:
  // Count 1: the creator holds the first reference.
  PDFNameTable();
  PDFNameTable(const PDFNameTable&) = delete;
  PDFNameTable& operator=(const PDFNameTable&) = delete;

  // The name's unique pointer: a well-known static string, else the table's
  // own copy (made when new). Null gives kPdfEmptyName, as does a failed
  // allocation.
  const char* Intern(const char* text);
  // As Intern, but never inserts: kPdfEmptyName for an unknown name.
  const char* Lookup(const char* text);
  void Retain();
  // The last release destroys the table.
  void ReleaseRef();
  int32_t GetRefCount() const { return refs_.load(); }
  // The table used by objects made without a document; never destroyed.
  static PDFNameTable* Detached();

 private:
  struct Less {
    bool operator()(const char* a, const char* b) const;
  };
  ~PDFNameTable();

  std::atomic<int32_t> refs_;
  std::mutex mutex_;
  std::set<const char*, Less> names_;
};
