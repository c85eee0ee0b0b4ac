#include "Platform/Web/Source/Script.h"

#include <duktape.h>
#include <time.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "Platform/Web/Source/Prelude.h"

// Duktape asks this between bytecodes (the interrupt counter): non-zero
// throws a RangeError, again and again, until the script has unwound.
extern "C" int sorvel_script_timed_out(void* udata) {
  return udata && static_cast<web::Script*>(udata)->timedOut() ? 1 : 0;
}

namespace web {
namespace {

constexpr const char* kNodeKey = DUK_HIDDEN_SYMBOL("node");
constexpr const char* kStashNodes = DUK_HIDDEN_SYMBOL("nodes");
constexpr const char* kStashProtos = DUK_HIDDEN_SYMBOL("protos");
constexpr const char* kStashHooks = DUK_HIDDEN_SYMBOL("hooks");
constexpr const char* kStashScript = DUK_HIDDEN_SYMBOL("script");
constexpr size_t kAllocHeader = 16;
// Past the time budget an allocation this large fails: a built-in's own loop
// (a join over millions of holes, which copies its growing result again and
// again) never reaches the executor's check. Smaller ones go on, so a native
// of ours finishes what it pushes, and the executor stops the script next.
constexpr size_t kLateAllocBytes = 1u << 20;

double ThreadCpu() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double WallClock() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void* Alloc(void* udata, duk_size_t n) { return static_cast<Script*>(udata)->alloc(n); }
void* Realloc(void* udata, void* p, duk_size_t n) { return static_cast<Script*>(udata)->realloc(p, n); }
void Free(void* udata, void* p) { static_cast<Script*>(udata)->free(p); }
void Fatal(void*, const char* msg) {
  // Only reached outside a protected call, which the kit never makes.
  std::fprintf(stderr, "script engine fault: %s\n", msg ? msg : "");
  std::abort();
}

Script* Me(duk_context* ctx) {
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, kStashScript);
  auto* s = static_cast<Script*>(duk_get_pointer(ctx, -1));
  duk_pop_2(ctx);
  return s;
}

Node* NodeAt(duk_context* ctx, duk_idx_t i) {
  if (!duk_is_object(ctx, i)) return nullptr;
  duk_get_prop_string(ctx, i, kNodeKey);
  auto* ref = static_cast<std::shared_ptr<Node>*>(duk_get_pointer(ctx, -1));
  duk_pop(ctx);
  return ref ? ref->get() : nullptr;
}

duk_ret_t FinalizeNode(duk_context* ctx) {
  duk_get_prop_string(ctx, 0, kNodeKey);
  auto* ref = static_cast<std::shared_ptr<Node>*>(duk_get_pointer(ctx, -1));
  duk_pop(ctx);
  if (ref) {
    if ((*ref)->wrapper == duk_get_heapptr(ctx, 0)) (*ref)->wrapper = nullptr;
    delete ref;
    duk_push_pointer(ctx, nullptr);
    duk_put_prop_string(ctx, 0, kNodeKey);
  }
  return 0;
}

// The node's wrapper: one per connected node (kept in the stash, so scripts
// compare them by identity); a detached node gets a fresh one.
void PushNode(duk_context* ctx, Node* n) {
  if (!n) {
    duk_push_null(ctx);
    return;
  }
  if (n->wrapper && n->connected()) {
    duk_push_heapptr(ctx, n->wrapper);
    return;
  }
  duk_push_object(ctx);
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, kStashProtos);
  const int slot = n->kind() == Node::kElement ? 0 : n->kind() == Node::kText ? 1 : n->kind() == Node::kComment ? 2 : 3;
  duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(slot));
  if (duk_is_object(ctx, -1)) duk_set_prototype(ctx, -4);
  else duk_pop(ctx);
  duk_pop_2(ctx);
  duk_push_pointer(ctx, new std::shared_ptr<Node>(n->ref()));
  duk_put_prop_string(ctx, -2, kNodeKey);
  duk_push_c_function(ctx, &FinalizeNode, 1);
  duk_set_finalizer(ctx, -2);
  if (n->connected()) {
    n->wrapper = duk_get_heapptr(ctx, -1);
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kStashNodes);
    duk_dup(ctx, -3);
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(n->serial()));
    duk_pop_2(ctx);
  }
}

// A wrapper passed in again for a node that became connected goes into
// the cache, so the script's own reference stays the node's identity.
void Remember(duk_context* ctx, duk_idx_t i, Node* n) {
  if (!n || n->wrapper || !n->connected()) return;
  n->wrapper = duk_get_heapptr(ctx, i);
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, kStashNodes);
  duk_dup(ctx, i);
  duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(n->serial()));
  duk_pop_2(ctx);
}

void PushNodes(duk_context* ctx, const std::vector<Node*>& nodes) {
  duk_push_array(ctx);
  for (size_t i = 0; i < nodes.size(); ++i) {
    PushNode(ctx, nodes[i]);
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
  }
}

std::string Str(duk_context* ctx, duk_idx_t i) {
  duk_size_t len = 0;
  const char* s = duk_safe_to_lstring(ctx, i, &len);
  return s ? std::string(s, len) : std::string();
}

#define NODE0 Node* n = NodeAt(ctx, 0)

duk_ret_t NRoot(duk_context* ctx) {
  PushNode(ctx, Me(ctx)->document()->root().get());
  return 1;
}
duk_ret_t NKind(duk_context* ctx) {
  NODE0;
  duk_push_int(ctx, n ? static_cast<int>(n->kind()) : 0);
  return 1;
}
duk_ret_t NName(duk_context* ctx) {
  NODE0;
  duk_push_string(ctx, n ? n->name().c_str() : "");
  return 1;
}
duk_ret_t NParent(duk_context* ctx) {
  NODE0;
  PushNode(ctx, n ? n->parent() : nullptr);
  return 1;
}
duk_ret_t NFirst(duk_context* ctx) {
  NODE0;
  PushNode(ctx, n && !n->children().empty() ? n->children().front().get() : nullptr);
  return 1;
}
duk_ret_t NLast(duk_context* ctx) {
  NODE0;
  PushNode(ctx, n && !n->children().empty() ? n->children().back().get() : nullptr);
  return 1;
}
duk_ret_t NNext(duk_context* ctx) {
  NODE0;
  PushNode(ctx, n ? n->nextSibling() : nullptr);
  return 1;
}
duk_ret_t NPrev(duk_context* ctx) {
  NODE0;
  PushNode(ctx, n ? n->previousSibling() : nullptr);
  return 1;
}
duk_ret_t NAttr(duk_context* ctx) {
  NODE0;
  const std::string* v = n ? n->attribute(Str(ctx, 1)) : nullptr;
  if (v) duk_push_lstring(ctx, v->data(), v->size());
  else duk_push_null(ctx);
  return 1;
}
duk_ret_t NSetAttr(duk_context* ctx) {
  NODE0;
  if (n && n->kind() == Node::kElement) n->setAttribute(Str(ctx, 1), Str(ctx, 2));
  return 0;
}
duk_ret_t NRmAttr(duk_context* ctx) {
  NODE0;
  if (n) n->removeAttribute(Str(ctx, 1));
  return 0;
}
duk_ret_t NAttrNames(duk_context* ctx) {
  NODE0;
  duk_push_array(ctx);
  if (!n) return 1;
  duk_uarridx_t i = 0;
  for (auto& [k, v] : n->attributes()) {
    duk_push_lstring(ctx, k.data(), k.size());
    duk_put_prop_index(ctx, -2, i++);
  }
  return 1;
}
duk_ret_t NText(duk_context* ctx) {
  NODE0;
  const std::string t = n ? n->textContent() : std::string();
  duk_push_lstring(ctx, t.data(), t.size());
  return 1;
}
duk_ret_t NSetText(duk_context* ctx) {
  NODE0;
  if (!n) return 0;
  std::string t = Str(ctx, 1);
  if (t.size() > kMaxHtmlBytes) {
    Me(ctx)->requestStop();
    return 0;
  }
  if (n->kind() == Node::kText || n->kind() == Node::kComment) {
    n->setData(std::move(t));
    return 0;
  }
  n->removeAllChildren();
  if (!t.empty())
    if (auto c = n->document()->createText(t)) n->appendChild(c);
  return 0;
}
duk_ret_t NData(duk_context* ctx) {
  NODE0;
  const std::string& d = n ? n->data() : std::string();
  duk_push_lstring(ctx, d.data(), d.size());
  return 1;
}
duk_ret_t NSetData(duk_context* ctx) {
  NODE0;
  if (n && (n->kind() == Node::kText || n->kind() == Node::kComment)) n->setData(Str(ctx, 1));
  return 0;
}
duk_ret_t NInner(duk_context* ctx) {
  NODE0;
  const std::string s = n ? n->innerHTML() : std::string();
  duk_push_lstring(ctx, s.data(), s.size());
  return 1;
}
duk_ret_t NOuter(duk_context* ctx) {
  NODE0;
  const std::string s = n ? n->outerHTML() : std::string();
  duk_push_lstring(ctx, s.data(), s.size());
  return 1;
}
duk_ret_t NSetInner(duk_context* ctx) {
  NODE0;
  if (!n || n->kind() != Node::kElement) return 0;
  std::vector<std::shared_ptr<Node>> nodes;
  const std::string html = Str(ctx, 1);
  // Past the page's caps the script stops; the element keeps its content.
  if (!n->document()->parseFragment(html, &nodes)) {
    Me(ctx)->requestStop();
    return 0;
  }
  n->removeAllChildren();
  for (auto& c : nodes)
    if (!n->appendChild(c)) {
      Me(ctx)->requestStop();
      break;
    }
  return 0;
}
duk_ret_t NAppend(duk_context* ctx) {
  Node* p = NodeAt(ctx, 0);
  Node* c = NodeAt(ctx, 1);
  const bool ok = p && c && p->appendChild(c->ref());
  if (ok) Remember(ctx, 1, c);
  duk_push_boolean(ctx, ok);
  return 1;
}
duk_ret_t NInsert(duk_context* ctx) {
  Node* p = NodeAt(ctx, 0);
  Node* c = NodeAt(ctx, 1);
  Node* before = NodeAt(ctx, 2);
  const bool ok = p && c && p->insertBefore(c->ref(), before);
  if (ok) Remember(ctx, 1, c);
  duk_push_boolean(ctx, ok);
  return 1;
}
duk_ret_t NRemove(duk_context* ctx) {
  Node* p = NodeAt(ctx, 0);
  Node* c = NodeAt(ctx, 1);
  if (!p || !c || c->parent() != p) {
    duk_push_false(ctx);
    return 1;
  }
  auto keep = c->ref();
  // The script's reference keeps the node: the wrapper it passed holds it.
  p->removeChild(c);
  duk_push_true(ctx);
  return 1;
}
duk_ret_t NCreate(duk_context* ctx) {
  auto n = Me(ctx)->document()->createElement(Str(ctx, 0));
  if (!n) {
    Me(ctx)->requestStop();
    duk_push_null(ctx);
    return 1;
  }
  PushNode(ctx, n.get());
  return 1;
}
duk_ret_t NCreateText(duk_context* ctx) {
  auto n = Me(ctx)->document()->createText(Str(ctx, 0));
  if (!n) Me(ctx)->requestStop();
  PushNode(ctx, n.get());
  return 1;
}
duk_ret_t NCreateComment(duk_context* ctx) {
  auto n = Me(ctx)->document()->createComment(Str(ctx, 0));
  if (!n) Me(ctx)->requestStop();
  PushNode(ctx, n.get());
  return 1;
}
duk_ret_t NById(duk_context* ctx) {
  PushNode(ctx, Me(ctx)->document()->elementById(Str(ctx, 0)));
  return 1;
}
duk_ret_t NByTag(duk_context* ctx) {
  NODE0;
  std::vector<Node*> out;
  if (n) Me(ctx)->document()->elementsByTag(n, Str(ctx, 1), &out);
  PushNodes(ctx, out);
  return 1;
}
duk_ret_t NByClass(duk_context* ctx) {
  NODE0;
  std::vector<Node*> out;
  if (n) Me(ctx)->document()->elementsByClass(n, Str(ctx, 1), &out);
  PushNodes(ctx, out);
  return 1;
}
duk_ret_t NQuery(duk_context* ctx) {
  NODE0;
  std::vector<Node*> out;
  if (n) Me(ctx)->document()->querySelectorAll(n, Str(ctx, 1), &out, duk_to_boolean(ctx, 2));
  PushNodes(ctx, out);
  return 1;
}
void PushNumbers(duk_context* ctx, std::initializer_list<double> v) {
  duk_push_array(ctx);
  duk_uarridx_t i = 0;
  for (double d : v) {
    duk_push_number(ctx, d);
    duk_put_prop_index(ctx, -2, i++);
  }
}
duk_ret_t NBox(duk_context* ctx) {
  NODE0;
  ElementBox b;
  if (!n || !Me(ctx)->host()->boxOf(n, &b)) {
    duk_push_null(ctx);
    return 1;
  }
  PushNumbers(ctx, {b.border.x, b.border.y, b.border.w, b.border.h, b.padding.x, b.padding.y, b.padding.w,
                    b.padding.h});
  return 1;
}
duk_ret_t NDocSize(duk_context* ctx) {
  double w = 0, h = 0;
  Me(ctx)->host()->documentSize(&w, &h);
  PushNumbers(ctx, {w, h});
  return 1;
}
duk_ret_t NViewport(duk_context* ctx) {
  double w = 0, h = 0;
  Me(ctx)->host()->viewportSize(&w, &h);
  PushNumbers(ctx, {w, h});
  return 1;
}
duk_ret_t NScrollY(duk_context* ctx) {
  duk_push_number(ctx, Me(ctx)->host()->scrollY());
  return 1;
}
duk_ret_t NScrollTo(duk_context* ctx) {
  Me(ctx)->host()->scrollTo(duk_to_number(ctx, 0), duk_to_number(ctx, 1));
  return 0;
}
duk_ret_t NScale(duk_context* ctx) {
  duk_push_number(ctx, 2);
  return 1;
}
duk_ret_t NReady(duk_context* ctx) {
  duk_push_true(ctx);
  return 1;
}
duk_ret_t NTimer(duk_context* ctx) {
  const double ms = duk_to_number(ctx, 1);
  Me(ctx)->host()->setTimer(static_cast<uint32_t>(duk_to_uint32(ctx, 0)),
                            std::isfinite(ms) ? std::max(ms, 0.0) / 1000.0 : 0, duk_to_boolean(ctx, 2));
  return 0;
}
duk_ret_t NClearTimer(duk_context* ctx) {
  Me(ctx)->host()->clearTimer(static_cast<uint32_t>(duk_to_uint32(ctx, 0)));
  return 0;
}
duk_ret_t NNavigate(duk_context* ctx) {
  Me(ctx)->host()->navigate(Str(ctx, 0));
  return 0;
}
duk_ret_t NHref(duk_context* ctx) {
  const std::string h = Me(ctx)->host()->href();
  duk_push_lstring(ctx, h.data(), h.size());
  return 1;
}
duk_ret_t NCookie(duk_context* ctx) {
  const std::string c = Me(ctx)->host()->cookie();
  duk_push_lstring(ctx, c.data(), c.size());
  return 1;
}
duk_ret_t NSetCookie(duk_context* ctx) {
  Me(ctx)->host()->setCookie(Str(ctx, 0));
  return 0;
}
duk_ret_t NLog(duk_context* ctx) {
  Me(ctx)->host()->log(Str(ctx, 0));
  return 0;
}
duk_ret_t NBridgeHas(duk_context* ctx) {
  duk_push_boolean(ctx, Me(ctx)->host()->bridgeHas(Str(ctx, 0), Str(ctx, 1)));
  return 1;
}
duk_ret_t NBridgeCall(duk_context* ctx) {
  std::vector<std::string> args;
  if (duk_is_array(ctx, 2)) {
    const duk_size_t n = duk_get_length(ctx, 2);
    for (duk_size_t i = 0; i < n && i < 16; ++i) {
      duk_get_prop_index(ctx, 2, static_cast<duk_uarridx_t>(i));
      args.push_back(Str(ctx, -1));
      duk_pop(ctx);
    }
  }
  bool json = false;
  const std::string r = Me(ctx)->host()->bridgeCall(Str(ctx, 0), Str(ctx, 1), args, &json);
  if (json && !r.empty()) {
    duk_push_lstring(ctx, r.data(), r.size());
    if (duk_safe_call(
            ctx, [](duk_context* c, void*) -> duk_ret_t {
              duk_json_decode(c, -1);
              return 1;
            },
            nullptr, 1, 1) != DUK_EXEC_SUCCESS) {
      duk_pop(ctx);
      duk_push_undefined(ctx);
    }
    return 1;
  }
  if (json) duk_push_undefined(ctx);
  else duk_push_lstring(ctx, r.data(), r.size());
  return 1;
}
duk_ret_t NSubmit(duk_context* ctx) {
  Node* form = NodeAt(ctx, 0);
  if (form && form->kind() == Node::kElement && form->name() == "form")
    Me(ctx)->host()->submitForm(form, NodeAt(ctx, 1));
  return 0;
}
duk_ret_t NSend(duk_context* ctx) {
  std::vector<std::pair<std::string, std::string>> headers;
  if (duk_is_array(ctx, 3)) {
    const duk_size_t n = duk_get_length(ctx, 3);
    for (duk_size_t i = 0; i + 1 < n && i < 200; i += 2) {
      duk_get_prop_index(ctx, 3, static_cast<duk_uarridx_t>(i));
      duk_get_prop_index(ctx, 3, static_cast<duk_uarridx_t>(i + 1));
      headers.emplace_back(Str(ctx, -2), Str(ctx, -1));
      duk_pop_2(ctx);
    }
  }
  std::string body = duk_is_null_or_undefined(ctx, 4) ? std::string() : Str(ctx, 4);
  Me(ctx)->host()->sendRequest(duk_to_uint32(ctx, 0), Str(ctx, 1), Str(ctx, 2), headers, body);
  return 0;
}
duk_ret_t NAbort(duk_context* ctx) {
  Me(ctx)->host()->abortRequest(duk_to_uint32(ctx, 0));
  return 0;
}
duk_ret_t NGo(duk_context* ctx) {
  const double n = duk_to_number(ctx, 0);
  if (std::isfinite(n) && n != 0 && std::fabs(n) < 1e6) Me(ctx)->host()->historyGo(static_cast<int>(n));
  return 0;
}
duk_ret_t NHistoryLength(duk_context* ctx) {
  duk_push_int(ctx, Me(ctx)->host()->historyLength());
  return 1;
}
duk_ret_t NProtos(duk_context* ctx) {
  duk_push_global_stash(ctx);
  duk_push_array(ctx);
  for (duk_idx_t i = 0; i < 4; ++i) {
    duk_dup(ctx, i);
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
  }
  duk_put_prop_string(ctx, -2, kStashProtos);
  duk_pop(ctx);
  return 0;
}
duk_ret_t NHooks(duk_context* ctx) {
  duk_push_global_stash(ctx);
  duk_dup(ctx, 0);
  duk_put_prop_string(ctx, -2, kStashHooks);
  duk_pop(ctx);
  return 0;
}

const duk_function_list_entry kNatives[] = {
    {"root", NRoot, 0},           {"kind", NKind, 1},         {"name", NName, 1},
    {"parent", NParent, 1},       {"first", NFirst, 1},       {"last", NLast, 1},
    {"next", NNext, 1},           {"prev", NPrev, 1},         {"attr", NAttr, 2},
    {"setAttr", NSetAttr, 3},     {"rmAttr", NRmAttr, 2},     {"attrNames", NAttrNames, 1},
    {"text", NText, 1},           {"setText", NSetText, 2},   {"data", NData, 1},
    {"setData", NSetData, 2},     {"inner", NInner, 1},       {"outer", NOuter, 1},
    {"setInner", NSetInner, 2},   {"append", NAppend, 2},     {"insert", NInsert, 3},
    {"remove", NRemove, 2},       {"create", NCreate, 1},     {"createText", NCreateText, 1},
    {"createComment", NCreateComment, 1}, {"byId", NById, 1}, {"byTag", NByTag, 2},
    {"byClass", NByClass, 2},     {"query", NQuery, 3},       {"box", NBox, 1},
    {"docSize", NDocSize, 0},     {"viewport", NViewport, 0}, {"scrollY", NScrollY, 0},
    {"scrollTo", NScrollTo, 2},   {"scale", NScale, 0},       {"ready", NReady, 0},
    {"timer", NTimer, 3},         {"clearTimer", NClearTimer, 1}, {"navigate", NNavigate, 1},
    {"href", NHref, 0},           {"cookie", NCookie, 0},     {"setCookie", NSetCookie, 1},
    {"log", NLog, 1},             {"bridgeHas", NBridgeHas, 2}, {"bridgeCall", NBridgeCall, 3},
    {"submit", NSubmit, 2},       {"send", NSend, 5},         {"abort", NAbort, 1},
    {"go", NGo, 1},               {"historyLength", NHistoryLength, 0},
    {"protos", NProtos, 4},       {"hooks", NHooks, 1},       {nullptr, nullptr, 0}};

}  // namespace

// ---------------------------------------------------------------- heap

void* Script::alloc(size_t n) {
  if (n == 0) return nullptr;
  if (n >= kLateAllocBytes && timedOut()) return nullptr;
  // Once the heap is spent every further allocation of the run fails too:
  // letting the collector rescue each one near the cap thrashes for minutes.
  if ((depth_ > 0 && stopRequested_) || n > kScriptHeapBytes || used_ + n > kScriptHeapBytes) {
    stopRequested_ = true;
    return nullptr;
  }
  auto* p = static_cast<uint8_t*>(std::malloc(n + kAllocHeader));
  if (!p) return nullptr;
  std::memcpy(p, &n, sizeof n);
  used_ += n;
  return p + kAllocHeader;
}

void* Script::realloc(void* p, size_t n) {
  if (!p) return alloc(n);
  auto* base = static_cast<uint8_t*>(p) - kAllocHeader;
  size_t old = 0;
  std::memcpy(&old, base, sizeof old);
  if (n == 0) {
    free(p);
    return nullptr;
  }
  if (n > old && n >= kLateAllocBytes && timedOut()) return nullptr;
  if (n > old && ((depth_ > 0 && stopRequested_) || n - old > kScriptHeapBytes ||
                  used_ + (n - old) > kScriptHeapBytes)) {
    stopRequested_ = true;
    return nullptr;
  }
  auto* grown = static_cast<uint8_t*>(std::realloc(base, n + kAllocHeader));
  if (!grown) return nullptr;
  std::memcpy(grown, &n, sizeof n);
  used_ = used_ - old + n;
  return grown + kAllocHeader;
}

void Script::free(void* p) {
  if (!p) return;
  auto* base = static_cast<uint8_t*>(p) - kAllocHeader;
  size_t old = 0;
  std::memcpy(&old, base, sizeof old);
  used_ -= old;
  std::free(base);
}

bool Script::timedOut() {
  if (depth_ == 0) return false;
  if (stopRequested_) return true;
  // Asked every few dozen bytecodes: the processor clock is a system call,
  // so it is read only once the wall clock (never behind it) could be past
  // the budget.
  const double now = WallClock();
  if (now < cpuCheckAt_) return false;
  const double used = ThreadCpu() - cpuStart_;
  if (used > kScriptCpuSeconds) return true;
  cpuCheckAt_ = now + (kScriptCpuSeconds - used);
  return false;
}

// ---------------------------------------------------------------- script

Script::Script(Document* doc, ScriptHost* host) : doc_(doc), host_(host) {}

// The heap is made when the page first needs it: a page without scripts
// (an article) never pays for one. Events before then have no listener to
// reach, since only scripts add them.
bool Script::ready() {
  if (started_) return ctx_ != nullptr;
  started_ = true;
  const bool touched = touched_;
  ctx_ = duk_create_heap(&Alloc, &Realloc, &Free, this, &Fatal);
  if (!ctx_) return false;
  duk_push_global_stash(ctx_);
  duk_push_pointer(ctx_, this);
  duk_put_prop_string(ctx_, -2, kStashScript);
  duk_push_object(ctx_);
  duk_put_prop_string(ctx_, -2, kStashNodes);
  duk_pop(ctx_);
  duk_push_global_object(ctx_);
  duk_push_object(ctx_);
  duk_put_function_list(ctx_, -1, kNatives);
  duk_put_prop_string(ctx_, -2, "__n");
  duk_pop(ctx_);
  runPrelude();
  evaluate("delete this.__n;", "prelude");
  touched_ = touched;
  return true;
}

// The DOM prelude is compiled once for the process and every page loads its
// bytecode: compiling it again made up most of a small page's load. Only
// the kit's own bytecode is ever loaded.
void Script::runPrelude() {
  static std::mutex lock;
  static std::vector<char> bytecode;
  begin();
  std::unique_lock<std::mutex> hold(lock);
  if (bytecode.empty()) {
    duk_push_string(ctx_, "prelude");
    if (duk_pcompile_lstring_filename(ctx_, 0, kPrelude, std::strlen(kPrelude)) != 0) {
      hold.unlock();
      host_->log("script error: " + Str(ctx_, -1));
      duk_pop(ctx_);
      end();
      return;
    }
    duk_dup_top(ctx_);
    duk_dump_function(ctx_);
    duk_size_t n = 0;
    const auto* p = static_cast<const char*>(duk_get_buffer(ctx_, -1, &n));
    bytecode.assign(p, p + n);
    duk_pop(ctx_);
  } else {
    void* buf = duk_push_fixed_buffer(ctx_, bytecode.size());
    std::memcpy(buf, bytecode.data(), bytecode.size());
    duk_load_function(ctx_);
  }
  hold.unlock();
  if (duk_pcall(ctx_, 0) != DUK_EXEC_SUCCESS) host_->log("script error: " + Str(ctx_, -1));
  duk_pop(ctx_);
  end();
}

Script::~Script() {
  if (ctx_) duk_destroy_heap(ctx_);
}

void Script::begin() {
  if (depth_++ == 0) {
    cpuStart_ = ThreadCpu();
    cpuCheckAt_ = WallClock() + kScriptCpuSeconds;
    stopRequested_ = false;
    stoppedLast_ = false;
  }
}

void Script::end() {
  if (--depth_ == 0) {
    stoppedLast_ = stopRequested_ || ThreadCpu() - cpuStart_ > kScriptCpuSeconds;
    stopRequested_ = false;
  }
}

bool Script::protectedCall(int nargs) {
  begin();
  const bool ok = duk_pcall(ctx_, nargs) == DUK_EXEC_SUCCESS;
  end();
  if (!ok) {
    duk_pop(ctx_);
    duk_push_undefined(ctx_);
  }
  return ok;
}

std::string Script::evaluate(std::string_view source, const char* name) {
  if (!ready()) {
    touched_ = true;
    return "";
  }
  touched_ = true;
  if (source.size() > kMaxHtmlBytes) return "";
  begin();
  duk_push_lstring(ctx_, source.data(), source.size());
  duk_push_string(ctx_, name);
  int rc = duk_pcompile(ctx_, DUK_COMPILE_EVAL);
  if (rc == 0) rc = duk_pcall(ctx_, 0);
  end();
  std::string out;
  if (rc == 0 && !stoppedLast_ && !duk_is_undefined(ctx_, -1) && !duk_is_null(ctx_, -1)) out = Str(ctx_, -1);
  if (rc != 0 && !stoppedLast_ && name && std::strcmp(name, "prelude") != 0) host_->log("script error: " + Str(ctx_, -1));
  duk_pop(ctx_);
  return stoppedLast_ ? std::string() : out;
}

namespace {
bool PushHook(duk_context* ctx, const char* name) {
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, kStashHooks);
  duk_remove(ctx, -2);
  if (!duk_is_object(ctx, -1)) {
    duk_pop(ctx);
    return false;
  }
  duk_get_prop_string(ctx, -1, name);
  duk_remove(ctx, -2);
  if (!duk_is_function(ctx, -1)) {
    duk_pop(ctx);
    return false;
  }
  return true;
}
}  // namespace

void Script::defineBridge(const std::string& name) {
  const bool made = ready();
  touched_ = true;
  if (!made || !PushHook(ctx_, "bridge")) return;
  duk_push_string(ctx_, name.c_str());
  protectedCall(1);
  duk_push_global_object(ctx_);
  duk_swap_top(ctx_, -2);
  duk_put_prop_string(ctx_, -2, name.c_str());
  duk_pop(ctx_);
}

void Script::fireTimer(uint32_t id) {
  const bool made = ready();
  touched_ = true;
  if (!made || !PushHook(ctx_, "fire")) return;
  duk_push_uint(ctx_, id);
  protectedCall(1);
  duk_pop(ctx_);
}

bool Script::dispatch(Node* target, const std::string& type, const std::string& json) {
  touched_ = true;
  if (!started_ || !ctx_ || !PushHook(ctx_, "dispatch")) return false;
  PushNode(ctx_, target);
  duk_push_string(ctx_, type.c_str());
  if (json.empty()) {
    duk_push_null(ctx_);
  } else {
    duk_push_lstring(ctx_, json.data(), json.size());
    if (duk_safe_call(
            ctx_, [](duk_context* c, void*) -> duk_ret_t {
              duk_json_decode(c, -1);
              return 1;
            },
            nullptr, 1, 1) != DUK_EXEC_SUCCESS) {
      duk_pop(ctx_);
      duk_push_null(ctx_);
    }
  }
  protectedCall(3);
  const bool prevented = duk_to_int(ctx_, -1) == 1;
  duk_pop(ctx_);
  return prevented;
}

Node* Script::activate(Node* target) {
  const bool made = target && ready();
  touched_ = true;
  if (!made || !PushHook(ctx_, "activate")) return nullptr;
  PushNode(ctx_, target);
  protectedCall(1);
  Node* edit = NodeAt(ctx_, -1);
  duk_pop(ctx_);
  return edit;
}

void Script::answerRequest(uint32_t id, int status, const std::string& statusText, const std::string& headers,
                           const std::string& body) {
  const bool made = ready();
  touched_ = true;
  if (!made || !PushHook(ctx_, "answer")) return;
  duk_push_uint(ctx_, id);
  duk_push_int(ctx_, status);
  duk_push_lstring(ctx_, statusText.data(), statusText.size());
  duk_push_lstring(ctx_, headers.data(), headers.size());
  // A body the heap cannot hold fails the request rather than the page.
  if (body.size() > kScriptHeapBytes / 4) {
    duk_pop_n(ctx_, 3);
    duk_push_int(ctx_, 0);
    duk_push_string(ctx_, "");
    duk_push_string(ctx_, "");
    duk_push_string(ctx_, "");
  } else {
    duk_push_lstring(ctx_, body.data(), body.size());
  }
  protectedCall(5);
  duk_pop(ctx_);
}

void Script::forget(Node* node) {
  if (!ctx_ || !node) return;
  duk_push_global_stash(ctx_);
  duk_get_prop_string(ctx_, -1, kStashNodes);
  std::vector<Node*> stack{node};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (n->wrapper) {
      n->wrapper = nullptr;
      duk_del_prop_index(ctx_, -1, static_cast<duk_uarridx_t>(n->serial()));
    }
    for (auto& c : n->children()) stack.push_back(c.get());
  }
  duk_pop_2(ctx_);
}

}  // namespace web
