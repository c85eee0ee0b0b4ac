// Fuzz harness of the HTML push parser: markup fed in chunks whose sizes the
// first input bytes choose (see SaxFuzzInput.h), with the element offsets
// asked from inside every callback, as the layout's reader does. The events
// are not compared with those of a whole feed, as the XML harness does:
// libxml2 2.9's HTML push parser ends unclosed style and script elements
// and stray tags at the end of the input differently depending on where
// chunks end.
#include <cstdint>
#include <cstdlib>

#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"
#include "Engine/Kernel/QvTiXml/Source/SaxFuzzInput.h"

namespace {

struct Events {
  HTMLSaxParser* parser = nullptr;
  size_t bytes = 0;
  int64_t offsets = 0;

  void Offsets() {
    for (int32_t flag = 0; flag < 3; ++flag)
      offsets += parser->GetElementStartOffset(flag) + parser->GetElementEndOffset(flag);
  }
};

void OnStart(void* user, const unsigned char* name, const unsigned char** attributes) {
  auto* e = static_cast<Events*>(user);
  if (name == nullptr) std::abort();
  e->bytes += sax_fuzz::Touch(name) + sax_fuzz::TouchAttributes(attributes);
  e->Offsets();
}

void OnEnd(void* user, const unsigned char* name) {
  auto* e = static_cast<Events*>(user);
  e->bytes += sax_fuzz::Touch(name);
  e->Offsets();
}

void OnText(void* user, const unsigned char* text, int length) {
  if (length < 0) std::abort();
  auto* e = static_cast<Events*>(user);
  e->bytes += sax_fuzz::TouchText(text, length);
  e->Offsets();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sax_fuzz::ChunkPlan plan;
  if (!plan.Read(data, size)) return 0;
  // Bit 5: ISO-8859-1 instead of UTF-8. Bit 6: a second Begin, which must
  // refuse. Bit 7: offsets asked between chunks too, outside any callback.
  HTMLSaxParser parser;
  Events events;
  events.parser = &parser;
  if (parser.Begin((plan.flags & 32) ? 8 : 7) != SAX_OK) std::abort();
  if ((plan.flags & 64) && parser.Begin(7) != SAX_HTML_BEGUN_TWICE) std::abort();
  parser.SetStartElementHandler(&OnStart);
  parser.SetEndElementHandler(&OnEnd);
  parser.SetCharactersHandler(&OnText);
  parser.SetUserData(&events);
  const bool between = (plan.flags & 128) != 0;
  plan.Run([&](const char* bytes, int32_t length, bool last) {
    if (parser.Feed(bytes, length, last) != SAX_OK) std::abort();
    if (between) events.Offsets();
  });
  return 0;
}
