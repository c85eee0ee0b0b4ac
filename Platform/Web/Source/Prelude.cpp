// The DOM API scripts see, written over the natives of Script.cpp. It runs
// once per page with the natives' object as N; nothing of it is visible to
// pages but the standard names.
#include "Platform/Web/Source/Prelude.h"

namespace web {

const char* const kPrelude = R"JS((function (N, G) {
'use strict';
var wrapKinds = {};
function def(proto, name, get, set) {
  Object.defineProperty(proto, name, { get: get, set: set, configurable: true, enumerable: true });
}
function Node() {}
function Element() {}
function Text() {}
function Comment() {}
function HTMLDocument() {}
Element.prototype = Object.create(Node.prototype);
Text.prototype = Object.create(Node.prototype);
Comment.prototype = Object.create(Node.prototype);
HTMLDocument.prototype = Object.create(Node.prototype);
N.protos(Element.prototype, Text.prototype, Comment.prototype, HTMLDocument.prototype);
Node.ELEMENT_NODE = 1; Node.TEXT_NODE = 3; Node.COMMENT_NODE = 8; Node.DOCUMENT_NODE = 9;

function kids(n) { var a = [], c = N.first(n); while (c) { a.push(c); c = N.next(c); } return a; }
var NP = Node.prototype;
def(NP, 'nodeType', function () { return N.kind(this); });
def(NP, 'nodeName', function () { var k = N.kind(this); return k === 1 ? N.name(this).toUpperCase() : k === 3 ? '#text' : k === 8 ? '#comment' : '#document'; });
def(NP, 'parentNode', function () { return N.parent(this); });
def(NP, 'parentElement', function () { var p = N.parent(this); return p && N.kind(p) === 1 ? p : null; });
def(NP, 'firstChild', function () { return N.first(this); });
def(NP, 'lastChild', function () { return N.last(this); });
def(NP, 'nextSibling', function () { return N.next(this); });
def(NP, 'previousSibling', function () { return N.prev(this); });
def(NP, 'childNodes', function () { return kids(this); });
def(NP, 'ownerDocument', function () { return N.root(); });
def(NP, 'textContent', function () { return N.text(this); }, function (v) { N.setText(this, v == null ? '' : String(v)); });
def(NP, 'nodeValue', function () { var k = N.kind(this); return k === 3 || k === 8 ? N.data(this) : null; },
    function (v) { var k = N.kind(this); if (k === 3 || k === 8) N.setData(this, String(v)); });
NP.appendChild = function (c) { if (!N.append(this, c)) throw new Error('HierarchyRequestError'); return c; };
NP.insertBefore = function (c, ref) { if (!N.insert(this, c, ref || null)) throw new Error('HierarchyRequestError'); return c; };
NP.removeChild = function (c) { if (!N.remove(this, c)) throw new Error('NotFoundError'); return c; };
NP.replaceChild = function (c, old) { this.insertBefore(c, old); if (c !== old) this.removeChild(old); return old; };
NP.hasChildNodes = function () { return N.first(this) !== null; };
NP.contains = function (o) { for (var p = o; p; p = N.parent(p)) if (p === this) return true; return false; };
NP.cloneNode = function (deep) {
  var k = N.kind(this);
  if (k === 3) return N.createText(N.data(this));
  if (k === 8) return N.createComment(N.data(this));
  var e = N.create(N.name(this)), names = N.attrNames(this), i;
  for (i = 0; i < names.length; i++) N.setAttr(e, names[i], N.attr(this, names[i]));
  if (deep) N.setInner(e, N.inner(this));
  return e;
};

// Events: listeners kept on the wrappers, bubbling through parents to the
// document and the window.
function Event(type, init) { this.type = String(type); this.bubbles = !!(init && init.bubbles); this.defaultPrevented = false; this.cancelable = true; this.timeStamp = Date.now(); }
Event.prototype.preventDefault = function () { this.defaultPrevented = true; };
Event.prototype.stopPropagation = function () { this._stop = true; };
Event.prototype.stopImmediatePropagation = function () { this._stop = true; this._stopNow = true; };
function addListener(type, fn) {
  if (typeof fn !== 'function' && !(fn && typeof fn.handleEvent === 'function')) return;
  var l = this.__l || (Object.defineProperty(this, '__l', { value: {}, enumerable: false }), this.__l);
  var list = l[type] || (l[type] = []);
  if (list.indexOf(fn) < 0) list.push(fn);
}
function removeListener(type, fn) {
  var list = this.__l && this.__l[type];
  if (!list) return;
  var i = list.indexOf(fn);
  if (i >= 0) list.splice(i, 1);
}
function fire(node, ev) {
  var list = node.__l && node.__l[ev.type];
  ev.currentTarget = node;
  if (list) {
    list = list.slice();
    for (var i = 0; i < list.length && !ev._stopNow; i++) {
      var f = list[i];
      var r = typeof f === 'function' ? f.call(node, ev) : f.handleEvent(ev);
      if (r === false) ev.preventDefault();
    }
  }
  var h = node['on' + ev.type];
  if (typeof h === 'function' && h.call(node, ev) === false) ev.preventDefault();
}
function dispatchEvent(ev) {
  ev.target = this;
  var path = [], p;
  for (p = this; p; p = N.parent(p)) path.push(p);
  if (this !== window) path.push(window);
  for (var i = 0; i < path.length; i++) {
    fire(path[i], ev);
    if (ev._stop || (!ev.bubbles && i === 0)) break;
  }
  return !ev.defaultPrevented;
}
NP.addEventListener = addListener;
NP.removeEventListener = removeListener;
NP.dispatchEvent = dispatchEvent;

// Elements.
var EP = Element.prototype;
def(EP, 'tagName', function () { return N.name(this).toUpperCase(); });
def(EP, 'localName', function () { return N.name(this); });
def(EP, 'id', function () { var v = N.attr(this, 'id'); return v == null ? '' : v; }, function (v) { N.setAttr(this, 'id', String(v)); });
def(EP, 'className', function () { var v = N.attr(this, 'class'); return v == null ? '' : v; }, function (v) { N.setAttr(this, 'class', String(v)); });
def(EP, 'innerHTML', function () { return N.inner(this); }, function (v) { N.setInner(this, v == null ? '' : String(v)); });
def(EP, 'outerHTML', function () { return N.outer(this); });
def(EP, 'innerText', function () { return N.text(this); }, function (v) { N.setText(this, v == null ? '' : String(v)); });
def(EP, 'children', function () { return kids(this).filter(function (c) { return N.kind(c) === 1; }); });
def(EP, 'childElementCount', function () { return this.children.length; });
def(EP, 'firstElementChild', function () { var c = this.children; return c.length ? c[0] : null; });
def(EP, 'lastElementChild', function () { var c = this.children; return c.length ? c[c.length - 1] : null; });
def(EP, 'nextElementSibling', function () { var n = N.next(this); while (n && N.kind(n) !== 1) n = N.next(n); return n; });
def(EP, 'previousElementSibling', function () { var n = N.prev(this); while (n && N.kind(n) !== 1) n = N.prev(n); return n; });
EP.getAttribute = function (n) { return N.attr(this, String(n).toLowerCase()); };
EP.setAttribute = function (n, v) { N.setAttr(this, String(n).toLowerCase(), String(v)); };
EP.removeAttribute = function (n) { N.rmAttr(this, String(n).toLowerCase()); };
EP.hasAttribute = function (n) { return N.attr(this, String(n).toLowerCase()) !== null; };
EP.getElementsByTagName = function (t) { return N.byTag(this, String(t)); };
EP.getElementsByClassName = function (c) { return N.byClass(this, String(c)); };
EP.querySelector = function (s) { return N.query(this, String(s), true)[0] || null; };
EP.querySelectorAll = function (s) { return N.query(this, String(s), false); };
['href', 'src', 'title', 'name', 'type', 'alt', 'rel', 'target', 'lang', 'dir'].forEach(function (a) {
  def(EP, a, function () { var v = N.attr(this, a); return v == null ? '' : v; }, function (v) { N.setAttr(this, a, String(v)); });
});
// Form controls: what a control holds lives in its attributes (value,
// checked, selected), so the layout and the submission read the same.
function options(sel) { return N.query(sel, 'option', false); }
function selectedOption(sel) {
  var o = options(sel), i;
  for (i = 0; i < o.length; i++) if (N.attr(o[i], 'selected') !== null) return o[i];
  return o[0] || null;
}
function optionValue(o) { var v = N.attr(o, 'value'); return v == null ? N.text(o) : v; }
def(EP, 'value', function () {
  var t = N.name(this);
  if (t === 'textarea') return N.text(this);
  if (t === 'select') { var o = selectedOption(this); return o ? optionValue(o) : ''; }
  if (t === 'option') return optionValue(this);
  var v = N.attr(this, 'value');
  if (v == null) { var ty = String(N.attr(this, 'type') || '').toLowerCase(); return ty === 'checkbox' || ty === 'radio' ? 'on' : ''; }
  return v;
}, function (v) {
  var t = N.name(this), s = v == null ? '' : String(v), o, i;
  if (t === 'textarea') { N.setText(this, s); return; }
  if (t === 'select') {
    o = options(this);
    for (i = 0; i < o.length; i++) { if (optionValue(o[i]) === s) N.setAttr(o[i], 'selected', ''); else N.rmAttr(o[i], 'selected'); }
    return;
  }
  N.setAttr(this, 'value', s);
});
def(EP, 'defaultValue', function () { var v = N.attr(this, 'value'); return v == null ? '' : v; }, function (v) { N.setAttr(this, 'value', String(v)); });
function flag(name) {
  def(EP, name, function () { return N.attr(this, name) !== null; }, function (v) { if (v) N.setAttr(this, name, ''); else N.rmAttr(this, name); });
}
flag('checked'); flag('disabled'); flag('selected'); flag('readOnly'); flag('required'); flag('multiple');
def(EP, 'placeholder', function () { var v = N.attr(this, 'placeholder'); return v == null ? '' : v; }, function (v) { N.setAttr(this, 'placeholder', String(v)); });
def(EP, 'action', function () { var v = N.attr(this, 'action'); return v == null ? N.href() : v; }, function (v) { N.setAttr(this, 'action', String(v)); });
def(EP, 'method', function () { return String(N.attr(this, 'method') || 'get').toLowerCase() === 'post' ? 'post' : 'get'; }, function (v) { N.setAttr(this, 'method', String(v)); });
def(EP, 'form', function () { for (var p = N.parent(this); p; p = N.parent(p)) if (N.kind(p) === 1 && N.name(p) === 'form') return p; return null; });
def(EP, 'elements', function () { return N.query(this, 'input, select, textarea, button', false); });
def(EP, 'options', function () { return options(this); });
def(EP, 'selectedIndex', function () {
  var o = options(this), s = selectedOption(this);
  return s ? o.indexOf(s) : -1;
}, function (v) {
  var o = options(this), i, n = Number(v);
  for (i = 0; i < o.length; i++) { if (i === n) N.setAttr(o[i], 'selected', ''); else N.rmAttr(o[i], 'selected'); }
});
function requestSubmit(form, submitter) {
  var e = new Event('submit', { bubbles: true });
  if (form.dispatchEvent(e)) N.submit(form, submitter || null);
}
EP.submit = function () { if (N.name(this) === 'form') N.submit(this, null); };
EP.requestSubmit = function (s) { if (N.name(this) === 'form') requestSubmit(this, s); };
EP.reset = function () {};
EP.select = function () {};
// A click's default action on a control: answers the control to edit, if any.
function activate(t) {
  for (var el = t; el && N.kind(el) === 1; el = N.parent(el)) {
    var tag = N.name(el), type = String(N.attr(el, 'type') || '').toLowerCase();
    if (N.attr(el, 'disabled') !== null && (tag === 'input' || tag === 'button' || tag === 'select' || tag === 'textarea')) return null;
    if (tag === 'input') {
      if (type === 'checkbox') { el.checked = !el.checked; fireChange(el); return null; }
      if (type === 'radio') {
        var f = el.form || document, name = N.attr(el, 'name'), all = N.query(f, 'input', false), i;
        if (name) for (i = 0; i < all.length; i++)
          if (all[i] !== el && String(N.attr(all[i], 'type') || '').toLowerCase() === 'radio' && N.attr(all[i], 'name') === name) N.rmAttr(all[i], 'checked');
        if (!el.checked) { el.checked = true; fireChange(el); }
        return null;
      }
      if (type === 'submit' || type === 'image') { if (el.form) requestSubmit(el.form, el); return null; }
      if (type === 'hidden' || type === 'button' || type === 'reset') return null;
      return el;
    }
    if (tag === 'button') { if ((type === '' || type === 'submit') && el.form) requestSubmit(el.form, el); return null; }
    if (tag === 'textarea' || tag === 'select') return el;
    if (tag === 'label') return null;
  }
  return null;
}
function fireChange(el) { el.dispatchEvent(new Event('change', { bubbles: true })); }
def(EP, 'classList', function () {
  var el = this;
  function list() { return (N.attr(el, 'class') || '').split(/\s+/).filter(function (s) { return s; }); }
  return {
    contains: function (c) { return list().indexOf(c) >= 0; },
    add: function () { var l = list(); for (var i = 0; i < arguments.length; i++) if (l.indexOf(arguments[i]) < 0) l.push(arguments[i]); N.setAttr(el, 'class', l.join(' ')); },
    remove: function () { var r = Array.prototype.slice.call(arguments); N.setAttr(el, 'class', list().filter(function (c) { return r.indexOf(c) < 0; }).join(' ')); },
    toggle: function (c) { if (this.contains(c)) { this.remove(c); return false; } this.add(c); return true; },
    get length() { return list().length; }
  };
});
EP.focus = function () { focused = this; };
EP.blur = function () { if (focused === this) focused = null; };
EP.click = function () { var e = new Event('click', { bubbles: true }); if (this.dispatchEvent(e)) activate(this); };

// Layout: boxes come from the page's layout (brought up to date first).
function box(el) { return N.box(el) || [0, 0, 0, 0, 0, 0, 0, 0]; }
function isRoot(el) { return el === document.documentElement || el === document.body; }
def(EP, 'clientWidth', function () { if (this === document.documentElement) return N.viewport()[0]; return Math.round(box(this)[6]); });
def(EP, 'clientHeight', function () { if (this === document.documentElement) return N.viewport()[1]; return Math.round(box(this)[7]); });
def(EP, 'offsetWidth', function () { return Math.round(box(this)[2]); });
def(EP, 'offsetHeight', function () { return Math.round(box(this)[3]); });
def(EP, 'offsetLeft', function () { return Math.round(box(this)[0]); });
def(EP, 'offsetTop', function () { return Math.round(box(this)[1]); });
def(EP, 'offsetParent', function () { return document.body; });
def(EP, 'scrollWidth', function () { if (isRoot(this)) return Math.round(Math.max(N.docSize()[0], N.viewport()[0])); return Math.round(box(this)[6]); });
def(EP, 'scrollHeight', function () { if (isRoot(this)) return Math.round(N.docSize()[1]); return Math.round(box(this)[7]); });
def(EP, 'scrollTop', function () { return isRoot(this) ? N.scrollY() : 0; }, function (v) { if (isRoot(this)) N.scrollTo(0, Number(v) || 0); });
def(EP, 'scrollLeft', function () { return 0; }, function () {});
EP.getBoundingClientRect = function () {
  var b = box(this), y = b[1] - N.scrollY();
  return { left: b[0], top: y, right: b[0] + b[2], bottom: y + b[3], width: b[2], height: b[3], x: b[0], y: y };
};
EP.scrollIntoView = function () { N.scrollTo(0, box(this)[1]); };

// Inline style: a view of the style attribute.
function parseStyle(text) {
  var out = [], parts = String(text || '').split(';');
  for (var i = 0; i < parts.length; i++) {
    var c = parts[i].indexOf(':');
    if (c < 0) continue;
    var k = parts[i].slice(0, c).trim().toLowerCase(), v = parts[i].slice(c + 1).trim();
    if (k) out.push([k, v]);
  }
  return out;
}
function cssName(k) { return String(k).replace(/[A-Z]/g, function (m) { return '-' + m.toLowerCase(); }).replace(/^css-float$/, 'float'); }
def(EP, 'style', function () {
  var el = this;
  if (el.__s) return el.__s;
  var target = {
    setProperty: function (k, v) { set(k, v); },
    getPropertyValue: function (k) { return get(k); },
    removeProperty: function (k) { var o = get(k); set(k, ''); return o; }
  };
  function get(k) {
    var d = parseStyle(N.attr(el, 'style')), n = cssName(k);
    for (var i = 0; i < d.length; i++) if (d[i][0] === n) return d[i][1];
    return '';
  }
  function set(k, v) {
    var d = parseStyle(N.attr(el, 'style')), n = cssName(k), s = v == null ? '' : String(v), found = false;
    for (var i = 0; i < d.length; i++) if (d[i][0] === n) { if (s === '') d.splice(i, 1); else d[i][1] = s; found = true; break; }
    if (!found && s !== '') d.push([n, s]);
    N.setAttr(el, 'style', d.map(function (p) { return p[0] + ': ' + p[1]; }).join('; '));
  }
  var p = new Proxy(target, {
    get: function (t, k) {
      if (k in t) return t[k];
      if (k === 'cssText') return N.attr(el, 'style') || '';
      if (typeof k !== 'string') return undefined;
      return get(k);
    },
    set: function (t, k, v) {
      if (k === 'cssText') N.setAttr(el, 'style', String(v)); else set(k, v);
      return true;
    }
  });
  Object.defineProperty(el, '__s', { value: p, enumerable: false });
  return p;
});

// The document.
var document = N.root();
var focused = null;
var DP = HTMLDocument.prototype;
def(DP, 'documentElement', function () { return N.query(this, 'html', true)[0] || null; });
def(DP, 'head', function () { return N.query(this, 'html > head', true)[0] || null; });
def(DP, 'body', function () { return N.query(this, 'html > body', true)[0] || null; });
def(DP, 'title', function () { var t = N.query(this, 'title', true)[0]; return t ? N.text(t) : ''; });
def(DP, 'activeElement', function () { return focused && focused.parentNode ? focused : this.body; });
def(DP, 'readyState', function () { return N.ready() ? 'complete' : 'loading'; });
def(DP, 'cookie', function () { return N.cookie(); }, function (v) { N.setCookie(String(v)); });
def(DP, 'location', function () { return G.location; }, function (v) { G.location = v; });
def(DP, 'URL', function () { return N.href(); });
DP.getElementById = function (id) { return N.byId(String(id)); };
DP.getElementsByTagName = function (t) { return N.byTag(this, String(t)); };
DP.getElementsByClassName = function (c) { return N.byClass(this, String(c)); };
DP.querySelector = function (s) { return N.query(this, String(s), true)[0] || null; };
DP.querySelectorAll = function (s) { return N.query(this, String(s), false); };
DP.createElement = function (t) { var e = N.create(String(t)); if (!e) throw new RangeError('too many nodes'); return e; };
DP.createTextNode = function (t) { return N.createText(String(t)); };
DP.createComment = function (t) { return N.createComment(String(t)); };
DP.createEvent = function () { var e = new Event(''); e.initEvent = function (t, b) { this.type = t; this.bubbles = !!b; }; return e; };

// The window.
var window = G;
G.window = G; G.self = G; G.document = document;
G.Node = Node; G.Element = Element; G.HTMLElement = Element; G.Text = Text; G.Event = Event;
G.HTMLDocument = HTMLDocument;
G.addEventListener = addListener; G.removeEventListener = removeListener;
G.dispatchEvent = function (ev) { ev.target = G; fire(G, ev); return !ev.defaultPrevented; };
var timers = {}, nextTimer = 1;
function timer(fn, ms, args, repeat) {
  var id = nextTimer++;
  timers[id] = { fn: fn, args: args, repeat: repeat };
  N.timer(id, Math.max(0, Number(ms) || 0), repeat);
  return id;
}
G.setTimeout = function (fn, ms) { return timer(fn, ms, Array.prototype.slice.call(arguments, 2), false); };
G.setInterval = function (fn, ms) { return timer(fn, ms, Array.prototype.slice.call(arguments, 2), true); };
G.clearTimeout = G.clearInterval = function (id) { if (timers[id]) { delete timers[id]; N.clearTimer(id); } };
var loc = {};
def(loc, 'href', function () { return N.href(); }, function (v) { N.navigate(String(v)); });
loc.assign = loc.replace = function (v) { N.navigate(String(v)); };
loc.reload = function () { N.navigate(N.href()); };
loc.toString = function () { return N.href(); };
['protocol', 'host', 'hostname', 'pathname', 'search', 'hash'].forEach(function (part) {
  def(loc, part, function () {
    var m = /^([a-z][a-z0-9+.-]*:)(\/\/([^\/?#]*))?([^?#]*)(\?[^#]*)?(#.*)?$/i.exec(N.href()) || [];
    return ({ protocol: m[1], host: m[3], hostname: (m[3] || '').replace(/:\d+$/, ''), pathname: m[4], search: m[5], hash: m[6] })[part] || '';
  });
});
Object.defineProperty(G, 'location', { get: function () { return loc; }, set: function (v) { N.navigate(String(v)); }, configurable: false });
def(G, 'innerWidth', function () { return N.viewport()[0]; });
def(G, 'innerHeight', function () { return N.viewport()[1]; });
def(G, 'scrollY', function () { return N.scrollY(); });
def(G, 'pageYOffset', function () { return N.scrollY(); });
G.scrollX = 0; G.pageXOffset = 0;
G.scrollTo = G.scroll = function (x, y) { N.scrollTo(Number(x) || 0, Number(y) || 0); };
G.scrollBy = function (x, y) { N.scrollTo(0, N.scrollY() + (Number(y) || 0)); };
G.getComputedStyle = function (el) { return el.style; };
G.devicePixelRatio = N.scale();
G.navigator = { userAgent: 'Mozilla/5.0 (iPhone; CPU iPhone OS 9_3 like Mac OS X) AppleWebKit (KHTML, like Gecko) Mobile', platform: 'iPhone', language: 'zh-CN', onLine: true };
G.screen = { width: N.viewport()[0], height: N.viewport()[1] };
G.console = { log: function () { N.log(Array.prototype.join.call(arguments, ' ')); } };
G.console.info = G.console.warn = G.console.error = G.console.debug = G.console.log;
G.alert = G.confirm = G.prompt = function () { return null; };
G.history = {
  back: function () { N.go(-1); }, forward: function () { N.go(1); },
  go: function (n) { N.go(Number(n) || 0); },
  get length() { return N.historyLength(); }
};

// XMLHttpRequest: asynchronous only, to the page's own origin; the answer
// comes back on a later turn of the run loop.
var requests = {}, nextRequest = 1;
var forbidden = /^(accept-charset|accept-encoding|connection|content-length|cookie|cookie2|date|dnt|expect|host|keep-alive|origin|referer|te|trailer|transfer-encoding|upgrade|via|proxy-.*|sec-.*)$/i;
function XMLHttpRequest() {
  this.readyState = 0; this.status = 0; this.statusText = ''; this.responseText = ''; this.response = '';
  this.responseType = ''; this.timeout = 0; this.withCredentials = false;
  Object.defineProperty(this, '_h', { value: [], writable: true, enumerable: false });
  Object.defineProperty(this, '_rh', { value: '', writable: true, enumerable: false });
}
XMLHttpRequest.UNSENT = 0; XMLHttpRequest.OPENED = 1; XMLHttpRequest.HEADERS_RECEIVED = 2; XMLHttpRequest.LOADING = 3; XMLHttpRequest.DONE = 4;
var XP = XMLHttpRequest.prototype;
function xfire(x, type) {
  var ev = new Event(type); ev.target = x; ev.currentTarget = x;
  var list = x.__l && x.__l[type], i;
  if (list) { list = list.slice(); for (i = 0; i < list.length; i++) list[i].call(x, ev); }
  var h = x['on' + type];
  if (typeof h === 'function') h.call(x, ev);
}
function xstate(x, s) { x.readyState = s; xfire(x, 'readystatechange'); }
XP.addEventListener = addListener; XP.removeEventListener = removeListener;
XP.open = function (method, url, async) {
  if (async === false) throw new Error('InvalidAccessError: synchronous requests are not supported');
  this._m = String(method || 'GET').toUpperCase(); this._u = String(url); this._h = []; this._id = 0;
  this.status = 0; this.statusText = ''; this.responseText = ''; this.response = ''; this._rh = '';
  xstate(this, 1);
};
XP.setRequestHeader = function (k, v) {
  if (this.readyState !== 1) throw new Error('InvalidStateError');
  if (forbidden.test(String(k))) return;
  this._h.push(String(k), String(v));
};
XP.send = function (body) {
  if (this.readyState !== 1 || this._id) throw new Error('InvalidStateError');
  var id = nextRequest++;
  this._id = id; requests[id] = this;
  N.send(id, this._m, this._u, this._h, this._m === 'GET' || this._m === 'HEAD' || body == null ? null : String(body));
};
XP.abort = function () {
  if (this._id && requests[this._id]) { N.abort(this._id); delete requests[this._id]; this._id = 0; xstate(this, 4); xfire(this, 'abort'); }
  this.readyState = 0;
};
XP.getAllResponseHeaders = function () { return this.readyState >= 2 ? this._rh : ''; };
XP.getResponseHeader = function (k) {
  if (this.readyState < 2) return null;
  var lines = this._rh.split('\r\n'), want = String(k).toLowerCase(), out = null, i, c;
  for (i = 0; i < lines.length; i++) {
    c = lines[i].indexOf(':');
    if (c > 0 && lines[i].slice(0, c).toLowerCase() === want) out = out === null ? lines[i].slice(c + 1).trim() : out + ', ' + lines[i].slice(c + 1).trim();
  }
  return out;
};
XP.overrideMimeType = function () {};
G.XMLHttpRequest = XMLHttpRequest;

// What the page's own calls reach: timers, events and native objects.
N.hooks({
  fire: function (id) {
    var t = timers[id];
    if (!t) return;
    if (!t.repeat) delete timers[id];
    if (typeof t.fn === 'function') t.fn.apply(G, t.args); else (0, eval)(String(t.fn));
  },
  dispatch: function (target, type, extra) {
    var ev = new Event(type, { bubbles: true });
    if (extra) for (var k in extra) ev[k] = extra[k];
    if (!target) return G.dispatchEvent(ev) ? 0 : 1;
    return target.dispatchEvent(ev) ? 0 : 1;
  },
  activate: activate,
  answer: function (id, status, statusText, headers, body) {
    var x = requests[id];
    if (!x) return;
    delete requests[id];
    x._id = 0;
    if (!status) { x.status = 0; x.readyState = 4; xfire(x, 'readystatechange'); xfire(x, 'error'); xfire(x, 'loadend'); return; }
    x.status = status; x.statusText = statusText; x._rh = headers;
    xstate(x, 2);
    x.responseText = body; x.response = x.responseType === 'json' ? (function () { try { return JSON.parse(body); } catch (e) { return null; } })() : body;
    xstate(x, 3);
    xstate(x, 4);
    xfire(x, 'load');
    xfire(x, 'loadend');
  },
  bridge: function (name) {
    var own = {};
    return new Proxy(own, {
      get: function (t, k) {
        if (k in t) return t[k];
        if (typeof k !== 'string' || !N.bridgeHas(name, k)) return undefined;
        return function () { return N.bridgeCall(name, k, Array.prototype.map.call(arguments, function (a) { return a === undefined ? 'null' : JSON.stringify(a); })); };
      },
      has: function (t, k) { return (k in t) || (typeof k === 'string' && N.bridgeHas(name, k)); },
      set: function (t, k, v) { t[k] = v; return true; }
    });
  }
});
})(__n, this);
)JS";

}  // namespace web
