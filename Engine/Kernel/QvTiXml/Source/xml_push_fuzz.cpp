// Fuzz harness of the XML push parser: a document fed in chunks whose sizes
// the first input bytes choose (see SaxFuzzInput.h), every event's bytes
// read back.
#include <cstdint>
#include <cstdlib>

#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"
#include "Engine/Kernel/QvTiXml/Source/SaxFuzzInput.h"

namespace {

struct Events {
  size_t depth = 0;
  size_t bytes = 0;
};

void OnStart(void* user, const unsigned char* name, const unsigned char** attributes) {
  auto* e = static_cast<Events*>(user);
  if (name == nullptr) std::abort();
  e->bytes += sax_fuzz::Touch(name) + sax_fuzz::TouchAttributes(attributes);
  ++e->depth;
}

void OnEnd(void* user, const unsigned char* name) {
  auto* e = static_cast<Events*>(user);
  e->bytes += sax_fuzz::Touch(name);
  if (e->depth > 0) --e->depth;
}

void OnText(void* user, const unsigned char* text, int length) {
  if (length < 0) std::abort();
  static_cast<Events*>(user)->bytes += sax_fuzz::TouchText(text, length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sax_fuzz::ChunkPlan plan;
  if (!plan.Read(data, size)) return 0;
  // Bit 5: the handlers are attached after the first chunk, as a caller
  // that sets them up lazily does. Bit 6: a second Begin, which must refuse.
  const bool lateHandlers = (plan.flags & 32) != 0;
  Events events;
  XMLSaxParser parser;
  if (parser.Begin(7) != SAX_OK) std::abort();
  if ((plan.flags & 64) && parser.Begin(7) != SAX_XML_BEGUN_TWICE) std::abort();
  auto attach = [&] {
    parser.SetStartElementHandler(&OnStart);
    parser.SetEndElementHandler(&OnEnd);
    parser.SetCharactersHandler(&OnText);
    parser.SetUserData(&events);
  };
  if (!lateHandlers) attach();
  bool first = true;
  plan.Run([&](const char* bytes, int32_t length, bool last) {
    if (parser.Feed(bytes, length, last) != SAX_OK) std::abort();
    if (first && lateHandlers) attach();
    first = false;
  });
  return 0;
}
