#include "Engine/Epub/Css/Header/QVECSSDeclaration.h"

#include <algorithm>
#include <new>

#include "Engine/Epub/Css/Header/QVECSSBackgroundDecl.h"
#include "Engine/Epub/Css/Header/QVECSSBorderDecl.h"
#include "Engine/Epub/Css/Header/QVECSSBoxShadowDecl.h"
#include "Engine/Epub/Css/Header/QVECSSDivideDecl.h"
#include "Engine/Epub/Css/Header/QVECSSFontDecl.h"
#include "Engine/Epub/Css/Header/QVECSSLexer.h"
#include "Engine/Epub/Css/Header/QVECSSListDecl.h"
#include "Engine/Epub/Css/Header/QVECSSMarginDecl.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"
#include "Engine/Epub/Css/Header/QVECSSPaddingDecl.h"
#include "Engine/Epub/Css/Header/QVECSSPositioningDecl.h"
#include "Engine/Epub/Css/Header/QVECSSTextDecl.h"
#include "Engine/Epub/Css/Header/QVECSSVisualDecl.h"

namespace {

struct Expansion {
  int32_t shorthand;
  int32_t ids[16];
  int32_t count;
};

#define QVE_SIDE(side)                                            \
  QVE_CSS_PROP_BORDER_##side, QVE_CSS_PROP_BORDER_##side##_COLOR, \
      QVE_CSS_PROP_BORDER_##side##_STYLE, QVE_CSS_PROP_BORDER_##side##_WIDTH

// What "!important" on a shorthand marks; any other id marks itself.
const Expansion kExpansions[] = {
    {QVE_CSS_PROP_FONT,
     {QVE_CSS_PROP_FONT_FAMILY, QVE_CSS_PROP_FONT_SIZE, QVE_CSS_PROP_FONT_STYLE,
      QVE_CSS_PROP_FONT_VARIANT, QVE_CSS_PROP_FONT_WEIGHT, QVE_CSS_PROP_LINE_HEIGHT},
     6},
    {QVE_CSS_PROP_PADDING,
     {QVE_CSS_PROP_PADDING_TOP, QVE_CSS_PROP_PADDING_BOTTOM, QVE_CSS_PROP_PADDING_LEFT,
      QVE_CSS_PROP_PADDING_RIGHT},
     4},
    {QVE_CSS_PROP_MARGIN,
     {QVE_CSS_PROP_MARGIN_TOP, QVE_CSS_PROP_MARGIN_BOTTOM, QVE_CSS_PROP_MARGIN_LEFT,
      QVE_CSS_PROP_MARGIN_RIGHT},
     4},
    {QVE_CSS_PROP_BORDER, {QVE_SIDE(TOP), QVE_SIDE(RIGHT), QVE_SIDE(BOTTOM), QVE_SIDE(LEFT)}, 16},
    {QVE_CSS_PROP_BORDER_TOP, {QVE_SIDE(TOP)}, 4},
    {QVE_CSS_PROP_BORDER_RIGHT, {QVE_SIDE(RIGHT)}, 4},
    {QVE_CSS_PROP_BORDER_BOTTOM, {QVE_SIDE(BOTTOM)}, 4},
    {QVE_CSS_PROP_BORDER_LEFT, {QVE_SIDE(LEFT)}, 4},
    {QVE_CSS_PROP_BORDER_STYLE,
     {QVE_CSS_PROP_BORDER_TOP_STYLE, QVE_CSS_PROP_BORDER_RIGHT_STYLE,
      QVE_CSS_PROP_BORDER_BOTTOM_STYLE, QVE_CSS_PROP_BORDER_LEFT_STYLE},
     4},
    {QVE_CSS_PROP_BORDER_COLOR,
     {QVE_CSS_PROP_BORDER_TOP_COLOR, QVE_CSS_PROP_BORDER_RIGHT_COLOR,
      QVE_CSS_PROP_BORDER_BOTTOM_COLOR, QVE_CSS_PROP_BORDER_LEFT_COLOR},
     4},
    {QVE_CSS_PROP_BORDER_WIDTH,
     {QVE_CSS_PROP_BORDER_TOP_WIDTH, QVE_CSS_PROP_BORDER_RIGHT_WIDTH,
      QVE_CSS_PROP_BORDER_BOTTOM_WIDTH, QVE_CSS_PROP_BORDER_LEFT_WIDTH},
     4},
    {QVE_CSS_PROP_BORDER_RADIUS,
     {QVE_CSS_PROP_BORDER_TOP_LEFT_RADIUS, QVE_CSS_PROP_BORDER_TOP_RIGHT_RADIUS,
      QVE_CSS_PROP_BORDER_BOTTOM_RIGHT_RADIUS, QVE_CSS_PROP_BORDER_BOTTOM_LEFT_RADIUS},
     4},
    {QVE_CSS_PROP_BACKGROUND,
     {QVE_CSS_PROP_BACKGROUND_ATTACHMENT, QVE_CSS_PROP_BACKGROUND_COLOR,
      QVE_CSS_PROP_BACKGROUND_IMAGE, QVE_CSS_PROP_BACKGROUND_POSITION,
      QVE_CSS_PROP_BACKGROUND_REPEAT},
     5},
    {QVE_CSS_PROP_LIST_STYLE,
     {QVE_CSS_PROP_LIST_STYLE_IMAGE, QVE_CSS_PROP_LIST_STYLE_TYPE,
      QVE_CSS_PROP_LIST_STYLE_POSITION},
     3},
    {QVE_CSS_PROP_TEXT_EMPHASIS,
     {QVE_CSS_PROP_TEXT_EMPHASIS_COLOR, QVE_CSS_PROP_TEXT_EMPHASIS_STYLE},
     2},
};

#undef QVE_SIDE

}  // namespace

void QVECSSImportantList::AddOne(int32_t propertyId) {
  if (!Contains(propertyId)) ids_.push_back(propertyId);
}

void QVECSSImportantList::Add(int32_t propertyId) {
  if (propertyId == -1) return;
  for (const Expansion& e : kExpansions) {
    if (e.shorthand != propertyId) continue;
    for (int32_t i = 0; i < e.count; ++i) AddOne(e.ids[i]);
    return;
  }
  AddOne(propertyId);
}

void QVECSSImportantList::AddAll(const QVECSSImportantList* other) {
  if (!other || other == this) return;
  for (int32_t id : other->ids_) Add(id);
}

bool QVECSSImportantList::Contains(int32_t propertyId) const {
  return std::find(ids_.begin(), ids_.end(), propertyId) != ids_.end();
}

const char* QVECSSDeclarationBase::ReadPropertyName(const char* text, int32_t* id) {
  return QVECSSLexer::ReadPropertyName(text, id);
}

int32_t QVECSSDeclarationBase::GetPropertyGroup(int32_t id) {
  return QVECSSPropertyNames::GetGroup(id);
}

bool QVECSSDeclarationBase::CanMerge(IQVECSSDeclaration* other) {
  return other && other != this && other->GetGroup() == group_ && important_ &&
         other->GetImportantList();
}

bool QVECSSDeclarationBase::Admits(IQVECSSDeclaration* other, int32_t propertyId) const {
  if (important_->Empty()) return true;
  return other->GetImportantList()->Contains(propertyId) || !important_->Contains(propertyId);
}

IQVECSSDeclaration* QVECSSCreateDeclaration(int32_t group, QVECSSImportantList* list) {
  switch (group) {
    case QVE_CSS_GROUP_FONT:
      return new (std::nothrow) QVECSSFontDecl(list);
    case QVE_CSS_GROUP_BACKGROUND:
      return new (std::nothrow) QVECSSBackgroundDecl(list);
    case QVE_CSS_GROUP_BORDER:
      return new (std::nothrow) QVECSSBorderDecl(list);
    case QVE_CSS_GROUP_BORDER_RADIUS:
      return new (std::nothrow) QVECSSBorderRadiusDecl(list);
    case QVE_CSS_GROUP_BORDER_IMAGE:
      return new (std::nothrow) QVECSSBorderImageDecl(list);
    case QVE_CSS_GROUP_BORDER_LENGTH:
      return new (std::nothrow) QVECSSBorderLengthDecl(list);
    case QVE_CSS_GROUP_BOX_SHADOW:
      return new (std::nothrow) QVECSSBoxShadowDecl(list);
    case QVE_CSS_GROUP_LIST:
      return new (std::nothrow) QVECSSListDecl(list);
    case QVE_CSS_GROUP_MARGIN:
      return new (std::nothrow) QVECSSMarginDecl(list);
    case QVE_CSS_GROUP_DIVIDE:
      return new (std::nothrow) QVECSSDivideDecl(list);
    case QVE_CSS_GROUP_TEXT:
      return new (std::nothrow) QVECSSTextDecl(list);
    case QVE_CSS_GROUP_TEXT_EMPHASIS:
      return new (std::nothrow) QVECSSTextEmphasisDecl(list);
    case QVE_CSS_GROUP_RECT_SIZE:
      return new (std::nothrow) QVECSSRectSizeDecl(list);
    case QVE_CSS_GROUP_PADDING:
      return new (std::nothrow) QVECSSPaddingDecl(list);
    case QVE_CSS_GROUP_POSITIONING:
      return new (std::nothrow) QVECSSPositioningDecl(list);
    case QVE_CSS_GROUP_TABLE:
      return new (std::nothrow) QVECSSTableDecl(list);
    case QVE_CSS_GROUP_VISUAL:
      return new (std::nothrow) QVECSSVisualDecl(list);
    case QVE_CSS_GROUP_RUBY:
      return new (std::nothrow) QVECSSRubyDecl(list);
    case QVE_CSS_GROUP_TRANSFORM:
      return new (std::nothrow) QVECSSTransformDecl(list);
    case QVE_CSS_GROUP_PAGE_BREAK:
      return new (std::nothrow) QVECSSPageBreakDecl(list);
    default:
      return nullptr;
  }
}
