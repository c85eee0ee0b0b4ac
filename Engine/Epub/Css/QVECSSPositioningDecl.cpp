#include "Engine/Epub/Css/Header/QVECSSPositioningDecl.h"

#include "Engine/Epub/Css/CssDeclUtil.h"

namespace {

using namespace QVECSSLexer;

const char* ReadOffset(const char* text, QVECSSLengthValue* out) {
  return ReadLengthValue(text, true, false, out);
}

const char* ReadPolygon(const char* text, QVECSSPointList* out) {
  out->clear();
  return ReadPointList(text, out);
}

}  // namespace

const char* QVECSSPositioningDecl::Parse(const char* text, int32_t propertyId) {
  if (!text) return nullptr;
  QVECSSPositioningValues& v = values_;
  switch (propertyId) {
    case QVE_CSS_PROP_POSITION:
      return qve_css::ReadKeyword(text, QVE_KW_POSITION, &v.position);
    case QVE_CSS_PROP_TOP:
      return ReadOffset(text, &v.top);
    case QVE_CSS_PROP_RIGHT:
      return ReadOffset(text, &v.right);
    case QVE_CSS_PROP_BOTTOM:
      return ReadOffset(text, &v.bottom);
    case QVE_CSS_PROP_LEFT:
      return ReadOffset(text, &v.left);
    case QVE_CSS_PROP_SORVEL_POLYGON_LEFT:
      return ReadPolygon(text, &v.polygonLeft);
    case QVE_CSS_PROP_SORVEL_POLYGON_RIGHT:
      return ReadPolygon(text, &v.polygonRight);
    default:
      return nullptr;
  }
}

IQVECSSDeclaration* QVECSSPositioningDecl::Clone(QVECSSImportantList* list) {
  return CloneBoundTo(*this, list);
}

void QVECSSPositioningDecl::Merge(IQVECSSDeclaration* other) {
  if (!CanMerge(other)) return;
  const QVECSSPositioningValues& o = *other->GetPositioningValues();
  QVECSSPositioningValues& v = values_;
  if (o.position != -1 && Admits(other, QVE_CSS_PROP_POSITION)) v.position = o.position;
  if (o.top.kind != -1 && Admits(other, QVE_CSS_PROP_TOP)) v.top = o.top;
  if (o.right.kind != -1 && Admits(other, QVE_CSS_PROP_RIGHT)) v.right = o.right;
  if (o.bottom.kind != -1 && Admits(other, QVE_CSS_PROP_BOTTOM)) v.bottom = o.bottom;
  if (o.left.kind != -1 && Admits(other, QVE_CSS_PROP_LEFT)) v.left = o.left;
  if (!o.polygonLeft.empty() && Admits(other, QVE_CSS_PROP_SORVEL_POLYGON_LEFT))
    v.polygonLeft = o.polygonLeft;
  if (!o.polygonRight.empty() && Admits(other, QVE_CSS_PROP_SORVEL_POLYGON_RIGHT))
    v.polygonRight = o.polygonRight;
}

const char* QVECSSPageBreakDecl::Parse(const char* text, int32_t propertyId) {
  if (!text || *text == '\0') return nullptr;
  QVECSSPageBreakValues& v = values_;
  switch (propertyId) {
    case QVE_CSS_PROP_PAGE_BREAK_BEFORE:
      return qve_css::ReadKeyword(text, QVE_KW_PAGE_BREAK, &v.before);
    case QVE_CSS_PROP_PAGE_BREAK_INSIDE:
      return qve_css::ReadKeyword(text, QVE_KW_PAGE_BREAK, &v.inside);
    case QVE_CSS_PROP_PAGE_BREAK_AFTER:
      return qve_css::ReadKeyword(text, QVE_KW_PAGE_BREAK, &v.after);
    default:
      return nullptr;
  }
}

IQVECSSDeclaration* QVECSSPageBreakDecl::Clone(QVECSSImportantList* list) {
  return CloneBoundTo(*this, list);
}

void QVECSSPageBreakDecl::Merge(IQVECSSDeclaration* other) {
  if (!CanMerge(other)) return;
  const QVECSSPageBreakValues& o = *other->GetPageBreakValues();
  QVECSSPageBreakValues& v = values_;
  if (o.before != -1 && Admits(other, QVE_CSS_PROP_PAGE_BREAK_BEFORE)) v.before = o.before;
  if (o.inside != -1 && Admits(other, QVE_CSS_PROP_PAGE_BREAK_INSIDE)) v.inside = o.inside;
  if (o.after != -1 && Admits(other, QVE_CSS_PROP_PAGE_BREAK_AFTER)) v.after = o.after;
}

const char* QVECSSRubyDecl::Parse(const char* text, int32_t propertyId) {
  if (!text) return nullptr;
  QVECSSRubyValues& v = values_;
  switch (propertyId) {
    case QVE_CSS_PROP_RUBY_ALIGN:
      return qve_css::ReadKeyword(text, QVE_KW_RUBY_ALIGN, &v.align);
    case QVE_CSS_PROP_RUBY_POSITION:
      return qve_css::ReadKeyword(text, QVE_KW_RUBY_POSITION, &v.position);
    default:
      return nullptr;
  }
}

IQVECSSDeclaration* QVECSSRubyDecl::Clone(QVECSSImportantList* list) {
  return CloneBoundTo(*this, list);
}

void QVECSSRubyDecl::Merge(IQVECSSDeclaration* other) {
  if (!CanMerge(other)) return;
  const QVECSSRubyValues& o = *other->GetRubyValues();
  if (o.align != -1 && Admits(other, QVE_CSS_PROP_RUBY_ALIGN)) values_.align = o.align;
  if (o.position != 0 && Admits(other, QVE_CSS_PROP_RUBY_POSITION)) values_.position = o.position;
}
