// Fuzz harness of the XML push parser: a document fed in chunks whose sizes
// the first input bytes choose (see SaxFuzzInput.h), every event's bytes
// read back, and the events checked against those of the same document fed
// whole.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"
#include "Engine/Kernel/QvTiXml/Source/SaxFuzzInput.h"

namespace {

void OnStart(void* user, const unsigned char* name, const unsigned char** attributes) {
  if (name == nullptr) std::abort();
  static_cast<sax_fuzz::EventLog*>(user)->Start(name, attributes);
}

void OnEnd(void* user, const unsigned char* name) {
  static_cast<sax_fuzz::EventLog*>(user)->End(name);
}

void OnText(void* user, const unsigned char* text, int length) {
  if (length < 0) std::abort();
  static_cast<sax_fuzz::EventLog*>(user)->Text(text, length);
}

// Bit 5 of the plan: the handlers are attached after the first chunk, as a
// caller that sets them up lazily does. Bit 6: a second Begin, which must
// refuse.
std::string Parse(const sax_fuzz::ChunkPlan& plan) {
  const bool lateHandlers = (plan.flags & 32) != 0;
  sax_fuzz::EventLog events;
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
  return events.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sax_fuzz::ChunkPlan plan;
  if (!plan.Read(data, size)) return 0;
  const std::string chunked = Parse(plan);
  // Late handlers miss the first chunk's events, so only the others compare.
  if ((plan.flags & 32) == 0 && sax_fuzz::CleanText(plan.text, plan.length, true) &&
      !sax_fuzz::OneIsPrefix(chunked, Parse(plan.Whole())))
    std::abort();
  return 0;
}
