// The page's scripts: one Duktape heap a page, with a time budget per
// evaluation or handler, a heap budget and the page's caps; past any of
// them the running script stops, its evaluation answers "" and the page
// goes on. The DOM is reached through a few natives; the rest of the API
// scripts see (nodes, events, style, timers, location) is a prelude.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Web/Source/Dom.h"
#include "Platform/Web/Source/PageLayout.h"

struct duk_hthread;

namespace web {

inline constexpr double kScriptCpuSeconds = 0.25;   // per evaluation or handler
inline constexpr size_t kScriptHeapBytes = 32u << 20;

// What the scripts reach outside the document.
class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  // The element's boxes in page points (the layout is brought up to date).
  virtual bool boxOf(Node* node, ElementBox* out) = 0;
  virtual void documentSize(double* w, double* h) = 0;
  virtual void viewportSize(double* w, double* h) = 0;
  virtual double scrollY() = 0;
  virtual void scrollTo(double x, double y) = 0;
  // A timer of the prelude's id; cancelled by id.
  virtual void setTimer(uint32_t id, double seconds, bool repeat) = 0;
  virtual void clearTimer(uint32_t id) = 0;
  virtual void navigate(const std::string& url) = 0;
  virtual std::string href() = 0;
  virtual std::string cookie() = 0;
  virtual void setCookie(const std::string& cookie) = 0;
  virtual void log(const std::string& text) = 0;
  // Registered native objects: whether name.member exists, and a call.
  virtual bool bridgeHas(const std::string& object, const std::string& member) = 0;
  virtual std::string bridgeCall(const std::string& object, const std::string& member,
                                 const std::vector<std::string>& jsonArgs, bool* isJson) = 0;
  // Forms: a submission (submitter null for form.submit()).
  virtual void submitForm(Node* form, Node* submitter) = 0;
  // XMLHttpRequest: a send of the prelude's id; the answer comes back
  // through Script::answerRequest, never inside the send.
  virtual void sendRequest(uint32_t id, const std::string& method, const std::string& url,
                           const std::vector<std::pair<std::string, std::string>>& headers,
                           const std::string& body) = 0;
  virtual void abortRequest(uint32_t id) = 0;
  // History: steps back (negative) or forward, and the list's length.
  virtual void historyGo(int steps) = 0;
  virtual int historyLength() = 0;
};

class Script {
 public:
  Script(Document* doc, ScriptHost* host);
  ~Script();
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  // The result as a string ("" for undefined, an error or a stop).
  std::string evaluate(std::string_view source, const char* name = "eval");
  // A native object under a global name.
  void defineBridge(const std::string& name);
  void fireTimer(uint32_t id);
  // A DOM event at a node (or window for null); answers whether a handler
  // called preventDefault. json is the event's extra fields.
  bool dispatch(Node* target, const std::string& type, const std::string& json);
  // A tap's default action on its target: checkboxes, radios and submit
  // buttons act; a text control answers itself (to be edited).
  Node* activate(Node* target);
  // An XMLHttpRequest's answer (status 0: failed).
  void answerRequest(uint32_t id, int status, const std::string& statusText, const std::string& headers,
                     const std::string& body);
  // Whether a script is running now (a native call is inside it).
  bool running() const { return depth_ > 0; }
  // Forgets the wrappers of a subtree that left the document.
  void forget(Node* node);

  // Whether the last run stopped on a budget.
  bool stopped() const { return stoppedLast_; }
  // Whether anything ran or was defined since the prelude.
  bool touched() const { return touched_; }
  size_t heapBytes() const { return used_; }

  // For the allocator and the time-out check.
  void* alloc(size_t n);
  void* realloc(void* p, size_t n);
  void free(void* p);
  bool timedOut();
  void runPrelude();
  void requestStop() { stopRequested_ = true; }

  Document* document() const { return doc_; }
  ScriptHost* host() const { return host_; }
  duk_hthread* context() const { return ctx_; }

 private:
  // Runs the function on the stack top with budgets (n arguments above it);
  // leaves the result, or undefined.
  bool protectedCall(int nargs);
  // Makes the heap on first use; false when it could not be made.
  bool ready();
  void begin();
  void end();
  duk_hthread* ctx_ = nullptr;
  bool started_ = false;  // the heap was made (or could not be)
  Document* doc_;
  ScriptHost* host_;
  size_t used_ = 0;
  double cpuStart_ = 0;
  double cpuCheckAt_ = 0;
  int depth_ = 0;
  bool stopRequested_ = false;
  bool stoppedLast_ = false;
  bool touched_ = false;
};

}  // namespace web
