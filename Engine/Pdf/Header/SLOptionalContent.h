// Optional content (layers): which groups the document's default
// configuration turns off, and whether a group or membership dictionary
// named by marked content, an XObject or an annotation hides what it marks.
#pragma once

#include <cstdint>
#include <unordered_map>

class OLDict;
class OLObject;
class PDFParser;

class SLOptionalContent {
 public:
  // Reads /OCProperties of the catalog; a document without it hides nothing.
  void Load(PDFParser* parser, OLDict* catalog);
  bool HasGroups() const { return !states_.empty(); }
  // True when the group (/Type /OCG) is off or the membership dictionary
  // (/Type /OCMD) resolves to off; anything else hides nothing.
  bool IsHidden(OLObject* content) const;
  // The state of a group by object number: 1 on, 0 off, -1 not a group of
  // the document.
  int32_t GetState(int32_t objectNumber) const;

 private:
  bool GroupVisible(OLObject* group) const;
  bool ExpressionVisible(OLObject* expression, int32_t depth) const;
  bool MembershipVisible(OLDict* membership) const;

  // Object number of each group of /OCGs to whether it is on.
  std::unordered_map<int32_t, bool> states_;
};
