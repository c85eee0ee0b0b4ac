// The element handlers the dispatch calls. Each answers "not handled" until
// its own part of the parser is built: images, links and footnotes, media
// and 3D models, tables, exercise inputs, option lists and block classes.
#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"

void QVEHTMLSaxParser::OnImageElement() {}
void QVEHTMLSaxParser::OnLinkElement() {}
void QVEHTMLSaxParser::OnImageMapElement(const QVEHTMLElementStyle*) {}
void QVEHTMLSaxParser::BeginFootnoteItem(const char*) {}
void QVEHTMLSaxParser::OnOptionElement(const QVEHTMLElementStyle*) {}
void QVEHTMLSaxParser::EndOptionElement(const QVEHTMLElementStyle*) {}
void QVEHTMLSaxParser::BeginBlockClass(const QVEHTMLElementStyle*) {}
void QVEHTMLSaxParser::EndBlockClass(const QVEHTMLElementStyle*) {}
bool QVEHTMLSaxParser::HandleTableElement(int32_t, int32_t, uint64_t, QVEHTMLNodeStyle*) {
  return false;
}
