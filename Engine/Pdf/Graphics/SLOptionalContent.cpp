#include "Engine/Pdf/Header/SLOptionalContent.h"

#include <cstring>

#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFParser.h"

namespace {

// Visibility expressions nest no deeper than this; deeper parts count as on.
constexpr int32_t kMaxExpressionDepth = 32;

OLDict* AsDict(OLObject* o) {
  return o != nullptr && o->GetType() == OL_DICT ? static_cast<OLDict*>(o) : nullptr;
}

OLArray* AsArray(OLObject* o) {
  return o != nullptr && o->GetType() == OL_ARRAY ? static_cast<OLArray*>(o) : nullptr;
}

bool NameIs(OLObject* o, const char* text) {
  return o != nullptr && o->GetType() == OL_NAME &&
         std::strcmp(static_cast<OLName*>(o)->GetName(), text) == 0;
}

// The object number a group is known by: its reference, or the number of
// the indirect object it was read as; -1 for a direct object.
int32_t NumberOf(OLObject* o) {
  if (o == nullptr) return -1;
  if (o->GetType() == OL_REF) return static_cast<OLRef*>(o)->GetRefNum();
  return o->IsIndirect() ? o->GetObjNum() : -1;
}

// The elements of an array as stored (references unresolved).
template <typename F>
void ForEachRaw(OLArray* array, F&& f) {
  if (array == nullptr) return;
  for (int32_t i = 0; i < array->GetCount(); ++i) f(array->GetRaw(i), array->Get(i));
}

}  // namespace

void SLOptionalContent::Load(PDFParser* parser, OLDict* catalog) {
  states_.clear();
  if (parser == nullptr || catalog == nullptr) return;
  OLDict* properties = AsDict(catalog->GetByName("OCProperties"));
  if (properties == nullptr) return;
  OLDict* config = AsDict(properties->Get(pdfname::D));
  // The default configuration's base state: ON unless it says OFF.
  const bool base = config == nullptr || !NameIs(config->GetByName("BaseState"), "OFF");
  ForEachRaw(AsArray(properties->GetByName("OCGs")), [&](OLObject* raw, OLObject*) {
    const int32_t n = NumberOf(raw);
    if (n >= 0) states_[n] = base;
  });
  if (config == nullptr) return;
  ForEachRaw(AsArray(config->GetByName("ON")), [&](OLObject* raw, OLObject*) {
    const int32_t n = NumberOf(raw);
    if (n >= 0) states_[n] = true;
  });
  ForEachRaw(AsArray(config->GetByName("OFF")), [&](OLObject* raw, OLObject*) {
    const int32_t n = NumberOf(raw);
    if (n >= 0) states_[n] = false;
  });
}

int32_t SLOptionalContent::GetState(int32_t objectNumber) const {
  auto it = states_.find(objectNumber);
  return it == states_.end() ? -1 : (it->second ? 1 : 0);
}

bool SLOptionalContent::GroupVisible(OLObject* group) const {
  // A group the configuration does not list is on.
  return GetState(NumberOf(group)) != 0;
}

bool SLOptionalContent::ExpressionVisible(OLObject* expression, int32_t depth) const {
  OLArray* array = AsArray(expression);
  if (array == nullptr) return GroupVisible(expression);
  if (depth >= kMaxExpressionDepth || array->GetCount() < 2) return true;
  OLObject* op = array->Get(0);
  const bool isAnd = NameIs(op, "And"), isOr = NameIs(op, "Or"), isNot = NameIs(op, "Not");
  if (!isAnd && !isOr && !isNot) return true;
  auto operand = [&](int32_t i) {
    OLObject* raw = array->GetRaw(i);
    OLObject* resolved = array->Get(i);
    if (resolved == nullptr || resolved->GetType() == OL_NULL) return true;
    return resolved->GetType() == OL_ARRAY ? ExpressionVisible(resolved, depth + 1)
                                           : GroupVisible(raw);
  };
  if (isNot) return !operand(1);
  for (int32_t i = 1; i < array->GetCount(); ++i) {
    const bool v = operand(i);
    if (isAnd && !v) return false;
    if (isOr && v) return true;
  }
  return isAnd;
}

bool SLOptionalContent::MembershipVisible(OLDict* membership) const {
  OLObject* expression = membership->GetByName("VE");
  if (AsArray(expression) != nullptr) return ExpressionVisible(expression, 0);
  OLObject* raw = membership->GetRawByName("OCGs");
  OLObject* groups = membership->GetByName("OCGs");
  OLObject* policy = membership->Get(pdfname::P);
  const bool allOn = NameIs(policy, "AllOn"), anyOff = NameIs(policy, "AnyOff");
  const bool allOff = NameIs(policy, "AllOff");
  int32_t on = 0, off = 0;
  auto count = [&](OLObject* member, OLObject* resolved) {
    // Null members (deleted groups) are left out.
    if (resolved == nullptr || resolved->GetType() == OL_NULL) return;
    if (GroupVisible(member)) {
      ++on;
    } else {
      ++off;
    }
  };
  if (OLArray* array = AsArray(groups)) {
    ForEachRaw(array, count);
  } else {
    count(raw, groups);
  }
  if (on + off == 0) return true;
  if (allOn) return off == 0;
  if (anyOff) return off > 0;
  if (allOff) return on == 0;
  return on > 0;  // AnyOn
}

bool SLOptionalContent::IsHidden(OLObject* content) const {
  if (states_.empty() || content == nullptr) return false;
  OLDict* dict = AsDict(content);
  if (dict == nullptr) return false;
  if (NameIs(dict->Get(pdfname::Type), "OCMD")) return !MembershipVisible(dict);
  return !GroupVisible(dict);
}
