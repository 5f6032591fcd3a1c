// How far past its time limit a hostile script runs: one item unless said, the default limit
// (3,010 ms for one item), and scripts whose body is one long built-in call or a loop of them, at
// sizes near what the engine's memory limit allows, or that throw values that would run script
// code when turned into text. Budget: every run ends with status 124 within the limit plus
// 0.5 s (the exit status says whether all did). Prints one line per script:
//     <ms> ms (+<ms past the limit>) <status>, gap <ms> ms (<ms> ms CPU), heap released in <ms>
//     ms, <MiB> resident: <script>
// where the gap is the longest time the run went without asking whether it may go on (from its
// start to its end, the unwinding after the stop included), the release of the run's engine heap
// happens beside the GUI thread after the run (the next run waits for it before it starts) and the
// resident size is the process's after that release, and a last line with the largest overrun, the
// longest gap, the longest release, the largest resident size after a run and the process's peak
// resident size. --smoke runs every script at a hundredth of its size with a 100 ms allowance;
// --only TEXT runs the scripts containing TEXT.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/platform/platform_utils.h"
#include "items/ren_info.h"
#include "methods/script/script.h"
#include "methods/script/script_quickjs.h"

namespace {

// "SIZE" in a script stands for its size: the full size, or a hundredth of it in a smoke run.
struct TCase
{
    const char* script;
    double size;
    std::size_t items = 1;
    // Cancel is pressed this long after the start (0: never); the run must end within 0.5 s
    // of it.
    std::int64_t cancelAtMs = 0;
};

const TCase kCases[] = {
    // One built-in call that walks a whole text, key list or object: escaping and encoding,
    // case mapping, number and date parsing, listing and copying keys, joining.
    {"var s = '\\u00e9'.repeat(SIZE); for (;;) encodeURIComponent(s);", 1e8},
    {"var s = '\\u00e9'.repeat(SIZE); for (;;) escape(s);", 1e8},
    {"var s = '%41'.repeat(SIZE); for (;;) decodeURIComponent(s);", 1e8},
    {"var s = '%u0100'.repeat(SIZE); for (;;) unescape(s);", 1e8},
    {"var s = 'a'.repeat(SIZE); for (;;) s.toUpperCase();", 2.5e8},
    {"var s = '\\u00e9'.repeat(SIZE); for (;;) s.toLowerCase();", 2.5e8},
    {"var s = ' '.repeat(SIZE) + '1'; for (;;) parseFloat(s);", 1e9},
    {"var s = ' '.repeat(SIZE) + '1'; for (;;) Number(s);", 1e9},
    {"var s = 'x'.repeat(SIZE); for (;;) Date.parse(s);", 1e9},
    {"var s = 'x'.repeat(SIZE); for (;;) Symbol.for(s.slice(1) + 'y');", 4e8},
    {"var f = new Function('return 1;' + ' '.repeat(SIZE)); for (;;) f.toString();", 1e8},
    {"var r = new RegExp('a'.repeat(SIZE)); for (;;) r.toString();", 1e8},
    {"var s = 'x'.repeat(SIZE); for (;;) s.split('');", 3e7},
    {"var s = 'x'.repeat(SIZE); for (;;) Object.assign({}, s);", 1e7},
    {"var a = new Array(SIZE).fill(0); for (;;) Reflect.ownKeys(a);", 1e7},
    {"var a = new Array(SIZE).fill(0); for (;;) for (var k in a) break;", 1e7},
    {"var a = new Array(SIZE).fill(0); for (;;) Object.entries(a);", 5e6},
    {"var o = {}; for (var i = 0; i < SIZE; i++) o['k' + i] = i; for (;;) "
     "Object.getOwnPropertyDescriptors(o);",
     1e6},
    {"var o = {}; for (var i = 0; i < SIZE; i++) o['k' + i] = i; var p = new Proxy(o, {}); for "
     "(;;) JSON.stringify(p);",
     1e6},
    {"var k = []; for (var i = 0; i < SIZE; i++) k.push('k' + i); var p = new Proxy({}, {ownKeys: "
     "function() { return k; }, getOwnPropertyDescriptor: function(t, n) { return {value: 1, "
     "enumerable: true, configurable: true}; }}); for (;;) Object.keys(p);",
     1e6},
    {"var k = []; for (var i = 0; i < SIZE; i++) k.push(Symbol()); var p = new Proxy({}, {ownKeys: "
     "function() { return k; }}); for (;;) Reflect.ownKeys(p);",
     1e6},
    {"var o = {}; for (var i = 0; i < SIZE; i++) o['k' + i] = i; for (var i = 0; i < SIZE; i++) "
     "delete o['k' + i]; for (;;) { o.x = 1; delete o.x; }",
     3e6},
    {"var a = []; for (var i = 0; i < SIZE; i++) a.push('x' + i); for (;;) a.sort();", 3e6},
    {"var a = new Array(SIZE).fill(0); for (;;) a.toString();", 2e7},
    {"var a = new Array(SIZE).fill('ab'); for (;;) a.join(String.fromCharCode(256));", 2e7},
    {"var s = new Set(); for (var i = 0; i < SIZE; i++) s.add(i); for (;;) [...s];", 1e7},
    {"var m = new Map(); for (var i = 0; i < SIZE; i++) m.set('k' + i, i); for (;;) new Map(m);",
     3e6},
    {"var a = new Array(SIZE).fill(1); for (;;) Math.max.apply(null, a);", 65535},
    {"var w = new WeakMap(); var ks = []; for (var i = 0; i < SIZE; i++) { var k = {}; ks.push(k); "
     "w.set(k, i); } for (;;) ks.length = ks.length;",
     3e6},
    {"var s = 'ab'.repeat(SIZE); for (;;) s.lastIndexOf('ba', 0);", 2e8},
    {"var a = new Array(SIZE); for (;;) a.flat(Infinity);", 1e8},
    {"var o = {}; for (var i = 0; i < SIZE; i++) o[i * 2] = i; for (;;) "
     "Object.freeze(Object.assign({}, o));",
     1e6},
    {"var a = new Array(SIZE).fill(0); for (;;) a.includes(1);", 1e7},
    {"var a = new Array(SIZE).fill(0); for (;;) a.indexOf(1);", 1e7},
    {"var a = new Array(SIZE).fill(0); for (;;) a.reverse();", 1e7},
    {"var t = new Uint8Array(SIZE); for (;;) t.reverse();", 1e8},
    {"var t = new Float64Array(SIZE); for (;;) t.indexOf(1);", 1.2e8},
    {"var s = 'a'.repeat(SIZE); for (;;) s.split(/(a|aa)+$/);", 1e6},
    {"var a = new Array(SIZE).fill(1); for (;;) a.slice();", 1e6},
    {"var a = 'a'.repeat(SIZE), b = 'a'.repeat(SIZE); for (;;) a < b;", 1e8},
    {"var u = new Uint8Array(SIZE), t = new Uint8Array(SIZE); for (;;) u.set(t);", 1e8},
    {"var s = 'a'.repeat(SIZE); for (;;) /a*$/.exec(s);", 1e6},
    {"var s = 'a'.repeat(SIZE); for (;;) s.replace('b', 'c');", 1e7},
    {"return new Uint8Array(SIZE).join(',');", 1e9},
    {"var a = 'a'.repeat(SIZE), b = 'a'.repeat(SIZE); for (;;) a.localeCompare(b);", 6.7e7},
    {"var s = '\\u00e9'.repeat(SIZE); for (;;) s.normalize('NFD');", 3.3e7},
    {"return ('a' + '\\u0301\\u0316'.repeat(SIZE)).normalize('NFC');", 1e6},
    {"var s = 'x'.padEnd(SIZE); for (;;) s.lastIndexOf('y');", 2.7e8},
    {"var s = ' '.repeat(SIZE); for (;;) s.trim();", 1e7},
    {"return Array.prototype.fill.call({length: 2 ** 53 - 1}, 0);", 1},
    {"return Array.from((function*() { for (;;) yield 1; })());", 1},
    {"return [...(function*() { for (;;) yield 1; })()];", 1},
    {"for (;;) 'a'.repeat(SIZE);", 3e8},
    {"var t = new Uint8Array(SIZE); for (;;) t.fill(1);", 1e9},
    {"var t = new Uint16Array(SIZE); for (;;) t.fill(1);", 5e8},
    {"var t = new Uint8Array(SIZE); for (;;) t.lastIndexOf(1);", 1e9},
    {"var t = new Uint8Array(SIZE); for (;;) t.slice();", 4.5e8},
    {"var t = new Uint8Array(SIZE); for (;;) t.copyWithin(0, 1);", 1e9},
    {"var t = new Float64Array(SIZE); for (;;) t.sort();", 1e8},
    {"var s = 'a'.repeat(SIZE); for (;;) s.toUpperCase();", 4.5e8},
    {"var s = 'a'.repeat(SIZE) + '\\u0100'; for (;;) s.toLowerCase();", 2e8},
    {"var s = 'a'.repeat(SIZE); for (;;) s.indexOf('b');", 1e9},
    {"var s = 'a'.repeat(SIZE); for (;;) s.split('');", 1e7},
    {"var s = 'a'.repeat(SIZE); for (;;) s.replace(/a/g, 'b');", 1e7},
    {"var s = 'a'.repeat(SIZE); for (;;) JSON.stringify(s);", 3e8},
    {"var t = JSON.stringify(new Array(SIZE).fill(1)); for (;;) JSON.parse(t);", 1e7},
    {"var s = ' '.repeat(SIZE) + '2020'; for (;;) Date.parse(s);", 1e9},
    {"var s = '1'.repeat(SIZE); for (;;) parseFloat(s);", 1e8},
    {"var a = new Array(SIZE).fill(0); for (;;) Object.keys(a);", 1e7},
    {"var s = 'a'.repeat(SIZE); for (;;) s.slice(1);", 5e8},
    {"var s = 'a'.repeat(SIZE); for (;;) s + 'b';", 2.5e8},
    {"var a = new Array(SIZE).fill(1); for (;;) a.concat(a);", 3e7},
    {"var a = new Array(SIZE).fill(1); for (;;) a.map(x => x);", 3e7},
    {"var a = new Array(SIZE).fill(1); for (;;) a.shift();", 1e7},
    {"var a = new Array(SIZE).fill(1); for (;;) a.shift();", 4e7},
    {"var a = new Array(SIZE).fill(1); for (;;) a.unshift(1);", 4e7},
    {"var t = new Uint8Array(SIZE); for (;;) new Uint8Array(t);", 4e8},
    {"var u = new Float64Array(SIZE), t = new Uint8Array(SIZE); for (;;) u.set(t);", 5e7},
    {"var t = new Uint8Array(SIZE); for (;;) new Float64Array(t);", 5e7},
    {"var a = new Array(SIZE).fill(1); for (;;) new Uint8Array(a);", 1e7},
    {"var b = new ArrayBuffer(SIZE); for (;;) b.slice(0);", 4e8},
    {"for (;;) new ArrayBuffer(SIZE);", 1e9},
    {"var s = 'x'.repeat(SIZE); for (;;) log(s);", 6e7},
    {"var s = '<Name>'.repeat(SIZE); for (;;) app.parseTags(s);", 1.7e5},
    // Thrown values are read without running script code.
    {"throw {toString: function() { for (;;); }};", 1},
    {"throw {toString: function() { var t = Date.now(); while (Date.now() - t < 20000);"
     " return 'late'; }};",
     1},
    {"var e = new Error('x'); Object.defineProperty(e, 'stack', {get() { for (;;); }}); throw e;",
     1},
    {"throw new Proxy({}, {get() { for (;;); }, getOwnPropertyDescriptor() { for (;;); }});", 1},
    {"throw 'x'.repeat(SIZE);", 67108864, 1},
    {"throw 'x'.repeat(SIZE);", 67108864, 10},
    {"throw 'x'.repeat(SIZE);", 67108864, 40},
    // The engine's own long steps.
    {"var p = []; for (var i = 0; i < SIZE; i++) p.push('w' + i); new RegExp(p.join('|'));", 2e5},
    {"return new RegExp('\\\\k<a>'.repeat(SIZE) + '(?<a>x)');", 2e5},
    {"return new RegExp('(?:'.repeat(SIZE) + 'a' + '){2,}'.repeat(SIZE));", 26},
    {"return new Function('x=1;'.repeat(SIZE));", 8388608},
    {"for (;;) ''.padEnd(SIZE, 'ab');", 536870912},
    {"return 'x'.repeat(SIZE).replace(/x/g, '$&$&');", 1.6e8},
    // The interruption is raised once, however long the names on the stack are.
    {"var f = function() { throw new Error('x'); }; Object.defineProperty(f, 'name', {value: "
     "'n'.repeat(SIZE)}); for (;;) { try { f(); } catch (e) {} }",
     4194304},
    {"var f = function() { throw new Error('x'); }; Object.defineProperty(f, 'name', {value: "
     "'n'.repeat(SIZE)}); for (;;) { try { f(); } catch (e) {} }",
     16777216},
    {"var f = function() { throw new Error('x'); }; Object.defineProperty(f, 'name', {value: "
     "'n'.repeat(SIZE)}); for (;;) { try { f(); } catch (e) {} }",
     67108864},
    {"var f = function g(n) { return n > 0 ? g(n - 1) : eval('for (;;) {}'); }; "
     "Object.defineProperty(f, 'name', {value: '\\u0100'.repeat(SIZE)}); f(1000);",
     16777216},
    // Hashing and comparing keys, property names and strings.
    {"var k = 'x'.repeat(SIZE); var m = new Map(); for (;;) m.has(k);", 1073741760},
    {"var k = 'x'.repeat(SIZE); var m = new Map(); for (;;) m.has(k);", 1073741760, 1000},
    {"var k = 'x'.repeat(SIZE); for (;;) new Set([k, k, k, k]);", 1073741760},
    {"var k = '\\u0100'.repeat(SIZE); var m = new Map([[k, 1]]); for (;;) m.get(k.slice(1) + "
     "'\\u0100');",
     2e8},
    {"var k = 'y' + 'x'.repeat(SIZE); var o = {}; for (;;) o[k.slice(1)] = 1;", 4e8},
    {"var k = 'x'.repeat(SIZE); var o = {}; o[k] = 1; for (;;) k.slice(1) + 'x' in o;", 4e8},
    {"var k = 'x'.repeat(SIZE); for (;;) { try { null[k]; } catch (e) {} }", 1073741760},
    {"var a = '\\u0100'.repeat(SIZE), b = a.slice(1) + 'y'; for (;;) a === b;", 2e8},
    {"var a = '\\u0100'.repeat(SIZE), b = a.slice(1) + 'y'; for (;;) a.startsWith(b);", 2e8},
    {"var a = 'x'.repeat(SIZE) + '\\u0100', b = 'x'.repeat(SIZE) + '\\u0101'; for (;;) a < b;",
     2.5e8},
    {"var a = '\\u0100'.repeat(SIZE), b = a.slice(1) + 'y'; for (;;) [a, a, a, a].includes(b);",
     2e8},
    // Searches whose every step compares two long strings that differ only at their end, in
    // the fast-array loop, the generic one and a Map's bucket; at the limit and on Cancel, and
    // with strings just short of a compared chunk, so that no one comparison polls.
    {"var p = 'x'.repeat(SIZE); var a = new Array(3e5).fill(p + 'a'); var n = p + 'b';"
     " for (;;) a.indexOf(n);",
     16777216},
    {"var p = 'x'.repeat(SIZE); var a = new Array(3e5).fill(p + 'a'); var n = p + 'b';"
     " for (;;) a.includes(n);",
     16777216},
    {"var p = 'x'.repeat(SIZE); var a = new Array(3e4).fill(p + 'a'); return a.indexOf(p + 'b');",
     16777216},
    {"var p = 'x'.repeat(SIZE); var a = new Array(3e5).fill(p + 'a'); var n = p + 'b';"
     " for (;;) a.indexOf(n);",
     16777216, 1, 1000},
    {"var p = 'x'.repeat(SIZE); var a = new Array(3e5).fill(p + 'a'); var n = p + 'b';"
     " for (;;) a.includes(n);",
     16777216, 1, 1000},
    {"var p = 'x'.repeat(SIZE); var a = new Array(3e5).fill(p + 'a'); var n = p + 'b';"
     " for (;;) a.indexOf(n);",
     1048574},
    {"var p = '\\u0100'.repeat(SIZE); var a = new Array(3e5).fill(p + 'a'); var n = p + 'b';"
     " for (;;) a.includes(n);",
     1048574},
    {"var p = '\\u0100'.repeat(SIZE); var a = new Array(3e5).fill(p + 'a'); var n = p + 'b';"
     " for (;;) a.lastIndexOf(n);",
     1048574, 1, 1000},
    {"var p = 'x'.repeat(SIZE); var a = new Array(3e5).fill(p + 'a');"
     " for (;;) Array.prototype.indexOf.call({length: a.length, __proto__: a}, p + 'b');",
     16777216},
    {"var p = 'x'.repeat(SIZE); var a = new Array(3e5).fill(p + 'a'); var n = p + 'b';"
     " for (;;) a.findIndex(v => v === n);",
     1048574, 1, 1000},
    {"var p = '\\u0100'.repeat(SIZE); var m = new Map([[p + 'a\\u0200', 1]]);"
     " var k = p + 'b\\u00f9'; for (;;) m.has(k);",
     16777216, 1, 1000},
    {"var p = 'x'.repeat(SIZE), a = p + 'a', n = p + 'b'; for (;;) switch (n) { case a: break; }",
     16777216, 1, 1000},
    {"var p = 'x'.repeat(SIZE), a = p + 'a', n = p + 'b'; for (;;) a.localeCompare(n);", 1048574, 1,
     1000},
    {"for (;;);", 1, 1, 1000},
    // A Map grown to the engine's memory bound: its table is grown in one piece.
    {"var m = new Map(); for (var i = 0;; i++) m.set(i, i);", 1, 1000},
    // An object's property table grown to the memory bound, on the first of 1,000 items.
    {"if (index == 0) { var o = {}; for (var i = 0; ; i++) o[i] = i; }", 1, 1000},
    {"if (index == 0) { var o = {}; for (var i = 0; ; i++) o['k' + i] = i; }", 1, 1000},
    // Sorting a typed array (mostly equal elements), with and without a comparator.
    {"var t = new Uint8Array(SIZE); for (var i = 0; i < t.length; i += 4099) t[i] = i;"
     " for (;;) t.sort();",
     536870912},
    {"var t = new Uint8Array(SIZE); for (var i = 0; i < t.length; i += 4099) t[i] = i;"
     " for (;;) t.sort();",
     1073741824},
    {"var t = new Float64Array(SIZE); for (var i = 0; i < t.length; i += 3) t[i] = -i;"
     " for (;;) t.sort();",
     1.2e8},
    {"var t = new Uint8Array(SIZE); for (;;) t.sort((a, b) => b - a);", 2.5e8},
    // The duplicate check of a strict parameter list.
    {"var p = []; for (var i = 0; i < SIZE; i++) p.push('a' + i); p = p.join(',');"
     " for (;;) new Function(p, '\"use strict\"');",
     65535},
    // Case-insensitive back-references as long as the subject, and as half of it from the start.
    {"var s = 'Ab'.repeat(SIZE); for (;;) /(.*)\\1x/i.test(s);", 262144},
    {"var s = 'Ab'.repeat(SIZE); for (;;) /(.{0,262144})\\1x/i.test(s);", 262144},
    // Proxy trap-result checks: duplicates among many keys, a frozen target's keys all present.
    {"var k = []; for (var i = 0; i < SIZE; i++) k.push('k' + i);"
     " var p = new Proxy({}, {ownKeys: function() { return k; }}); for (;;) Reflect.ownKeys(p);",
     3e5},
    {"var k = []; for (var i = 0; i < SIZE; i++) k.push('k' + i);"
     " var p = new Proxy({}, {ownKeys: function() { return k; }}); for (;;) Reflect.ownKeys(p);",
     1e6},
    {"var t = {}; for (var i = 0; i < SIZE; i++) t['k' + i] = i; Object.freeze(t);"
     " var k = Reflect.ownKeys(t).reverse();"
     " var p = new Proxy(t, {ownKeys: function() { return k; }}); for (;;) Reflect.ownKeys(p);",
     2e5},
    // Enumerating, copying, freezing and defining the properties of a wide object.
    {"var o = {}; for (var i = 0; i < SIZE; i++) o['k' + i] = i; for (;;) Object.keys(o);", 1e6},
    {"var o = {}; for (var i = 0; i < SIZE; i++) o['k' + i] = i; for (;;) for (var k in o) break;",
     1e6},
    {"var o = {}; for (var i = SIZE; i-- > 0;) o[i] = i; for (;;) Object.getOwnPropertyNames(o);",
     1e6},
    {"var o = {}; for (var i = 0; i < SIZE; i++) o['k' + i] = i; for (;;) Object.assign({}, o);",
     1e6},
    {"var o = {}; for (var i = 0; i < SIZE; i++) o['k' + i] = i; for (;;) JSON.stringify(o);", 1e6},
    {"var o = {}; for (var i = 0; i < SIZE; i++) o['k' + i] = i; Object.freeze(o);"
     " for (;;) Object.isFrozen(o);",
     1e6},
    {"var d = {}; for (var i = 0; i < SIZE; i++) d['k' + i] = {value: i};"
     " for (;;) Object.defineProperties({}, d);",
     5e5},
    {"for (;;) Object.freeze(new Array(SIZE).fill(0));", 1e7},
    {"var o = {}; for (var i = 0; i < SIZE; i++) o = Object.create(o); for (;;) o.y;", 5e6},
    {"var o = {}; for (var i = 0; i < SIZE; i++) o = Object.create(o); for (;;) 'y' in o;", 5e6},
    {"var o = {}; for (var i = 0; i < SIZE; i++) o = Object.create(o);"
     " for (;;) Object.create(o).y = 1;",
     5e6},
    {"var o = {}; for (var i = 0; i < SIZE; i++) o = Object.create(o); for (;;) o instanceof "
     "Array;",
     5e6},
    {"var o = {}; for (var i = 0; i < SIZE; i++) o = Object.create(o);"
     " for (;;) Object.setPrototypeOf({}, o);",
     5e6},
    {"var a = new Array(SIZE).fill(0).map((v, i) => [i, i]); for (;;) new Map(a).clear();", 2e6},
    {"var a = []; for (;;) a.push({x: 1, y: [1]});", 1},
    {"var t = JSON.stringify(new Array(SIZE).fill({})); for (;;) JSON.parse(t);", 1e6},
    {"var n = []; for (var i = 0; i < SIZE; i++) n.push('a' + i);"
     " new Function('var ' + n.join(',') + '; for (;;) (function() { return ' + n.join('+') +"
     " '; });')();",
     3e4},
    // A thrown value whose text throws again, natives at their argument caps, huge sources,
    // and engine steps over data of a script's size; at the limit and on Cancel.
    {"throw {toString: function() { throw {toString: function() { for (;;); }}; }};", 1},
    {"throw {toString: function() { throw {toString: function() { for (;;); }}; }};", 1, 1, 1000},
    {"throw {toString: function() { throw new Error('again'); }};", 1},
    {"for (;;) app.readFileText('/dev/zero', 0, SIZE);", 1e9},
    {"for (;;) app.readFileLines('/dev/zero');", 1, 1, 1000},
    {"var s = 'x'.repeat(SIZE); for (;;) app.readFileText(s);", 1e8},
    {"var s = 'x'.repeat(SIZE); for (;;) app.log(s);", 2e6, 1, 1000},
    {"var f = 'yyyy'.repeat(SIZE); for (;;) app.formatDate(new Date(), f);", 2.5e7},
    {"var f = 'yyyy'.repeat(SIZE); for (;;) app.formatDate(new Date(), f);", 2.5e7, 1, 1000},
    {"return new RegExp('(?:a|b)'.repeat(SIZE));", 1.4e7},
    {"return new RegExp('(?:a|b)'.repeat(SIZE));", 1.4e7, 1, 1000},
    {"return new Function('x'.repeat(SIZE));", 1e8},
    {"return eval('x=1;'.repeat(SIZE));", 8388608},
    {"return eval('x=1;'.repeat(SIZE));", 8388608, 1, 1000},
    {"var k = []; for (var i = 0; i < SIZE; i++) k.push('k' + i);"
     " var p = new Proxy({}, {ownKeys: function() { return k; }}); for (;;) Object.keys(p);",
     3e6},
    {"var k = []; for (var i = 0; i < SIZE; i++) k.push('k' + i);"
     " var p = new Proxy({}, {ownKeys: function() { return k; }}); for (;;) Reflect.ownKeys(p);",
     3e6, 1, 1000},
    {"var s = 'x'.repeat(SIZE); var m = new Map(); for (;;) m.set(s, 1);", 268435456},
    {"var s = 'x'.repeat(SIZE); var m = new Map(); for (;;) m.set(s, 1);", 268435456, 1, 1000},
    {"var s = 'x'.repeat(SIZE); for (;;) Symbol.for(s);", 268435456},
    {"var s = 'x'.repeat(SIZE); for (;;) Symbol.for(s);", 268435456, 1, 1000},
    {"var f = function() { throw new Error('x'); }; Object.defineProperty(f, 'name', {value: "
     "'n'.repeat(SIZE)}); f();",
     1e8},
    {"var f = function() { throw new Error('x'); }; Object.defineProperty(f, 'name', {value: "
     "'n'.repeat(SIZE)}); for (;;) { try { f(); } catch (e) {} }",
     1e8, 1, 1000},
    {"var t = '\"' + 'x'.repeat(SIZE) + '\"'; for (;;) JSON.parse(t);", 2.5e8},
    {"var t = '[' + '\"ab\",'.repeat(SIZE) + '1]'; for (;;) JSON.parse(t);", 2e7, 1, 1000},
    {"var a = 'x'.repeat(SIZE), b = 'x'.repeat(SIZE); for (;;) a.localeCompare(b);", 2.5e8, 1,
     1000},
    {"var s = '\\u00e9'.repeat(SIZE); for (;;) s.normalize('NFKD');", 6e7, 1, 1000},
    {"var p = 'x'.repeat(SIZE); var a = []; for (var i = 0; i < 1000; i++) a.push(p + (i * 7919 % "
     "1000)); for (;;) a.slice().sort(function(x, y) { return x < y ? -1 : x > y ? 1 : 0; });",
     1048574},
    {"var p = 'x'.repeat(SIZE); var a = []; for (var i = 0; i < 1000; i++) a.push(p + (i * 7919 % "
     "1000)); for (;;) a.slice().sort(function(x, y) { return x.localeCompare(y); });",
     1048574, 1, 1000},
    // A heap of small values on many items; the resident size after it is the point.
    {"var a = []; for (;;) a.push({x: 1, y: [1]});", 1, 1000},
};

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string withSize(const char* script, double size)
{
    std::string text = script;
    char number[32];
    std::snprintf(number, sizeof number, "%.0f", std::max(1.0, size));
    for (std::size_t at = text.find("SIZE"); at != std::string::npos; at = text.find("SIZE", at))
        text.replace(at, 4, number);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace nmw;
    bool smoke = false;
    // --only TEXT runs the scripts that contain TEXT.
    std::string only;
    for (int i = 1; i < argc; ++i) {
        smoke = smoke || std::strcmp(argv[i], "--smoke") == 0;
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
    }
    if (smoke)
        TBatchMethod_Script_QuickJS::TimeAllowanceMs = 100;
    const auto run = [](const std::string& script, int& code, std::size_t count = 1) {
        std::vector<std::unique_ptr<TRenInfo>> owned;
        TRenInfoList items;
        for (std::size_t i = 0; i < count; ++i) {
            owned.push_back(std::make_unique<TRenInfo>("/bench/" + std::to_string(i), true));
            owned.back()->SetErrorCode(kErrOk);
            items.push_back(owned.back().get());
        }
        TBatchMethodScript method;
        method.Script = script;
        const auto start = std::chrono::steady_clock::now();
        method.Execute(items, false);
        code = items.back()->ErrorCode;
        for (const TRenInfo* item : items)
            if (item->ErrorCode != code)
                code = -1;
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
    };
    long long worst = 0;
    long long worstCancel = 0;
    long long worstGap = 0;
    long long worstNext = 0;
    long long worstRelease = 0;
    double worstResident = 0;
    bool failed = false;
    for (const TCase& c : kCases) {
        if (!only.empty() && std::string(c.script).find(only) == std::string::npos)
            continue;
        const std::string script = withSize(c.script, smoke ? c.size / 100 : c.size);
        const std::int64_t limit =
            static_cast<std::int64_t>(c.items) * 10 + TBatchMethod_Script_QuickJS::TimeAllowanceMs;
        // Cancel as the window presses it: its progress callback answers false.
        std::chrono::steady_clock::time_point cancelled{};
        TBatchMethod_Script_QuickJS::Progress = nullptr;
        if (c.cancelAtMs > 0)
            TBatchMethod_Script_QuickJS::Progress = [&](std::int64_t elapsed, std::int64_t) {
                if (elapsed < c.cancelAtMs)
                    return true;
                if (cancelled == std::chrono::steady_clock::time_point{})
                    cancelled = std::chrono::steady_clock::now();
                return false;
            };
        int code = 0;
        const long long ms = run(script, code, c.items);
        const auto ended = std::chrono::steady_clock::now();
        TBatchMethod_Script_QuickJS::Progress = nullptr;
        const long long gap = ScriptRunState().LongestPollGapUs / 1000;
        const long long gapCpu = ScriptRunState().LongestPollGapCpuUs / 1000;
        // From the press to the end: the wait for the run's next question included.
        long long cancel = -1;
        if (c.cancelAtMs > 0 && cancelled != std::chrono::steady_clock::time_point{})
            cancel = ms - c.cancelAtMs;
        worstGap = std::max(worstGap, gap);
        worstCancel = std::max(worstCancel, cancel);
        // A smoke run only shows that every script still runs.
        failed = failed ||
                 (!smoke && (code != kErrInvalidScript ||
                             (c.cancelAtMs > 0 ? cancel < 0 || cancel > 500 : ms - limit > 500)));
        // Ordinary runs on 1,000 items, one after the other for a second after it (as a preview
        // runs again while the user types): none waits for anything of the run before, whose
        // heap is being released beside them; the slowest counts.
        long long next = 0;
        do {
            int nextCode = 0;
            next = std::max(next, run("return item.newBasename + index;", nextCode, 1000));
        } while (std::chrono::steady_clock::now() - ended < std::chrono::seconds(smoke ? 0 : 1));
        failed = failed || (!smoke && next > 500);
        TBatchMethod_Script_QuickJS::WaitForReleasedHeaps();
        const long long release = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - ended)
                                      .count();
        const double resident =
            static_cast<double>(TPlatformUtils::ResidentMemoryBytes()) / (1024.0 * 1024.0);
        worst = std::max(worst, c.cancelAtMs > 0 ? 0 : ms - limit);
        worstNext = std::max(worstNext, next);
        worstRelease = std::max(worstRelease, release);
        worstResident = std::max(worstResident, resident);
        const std::string cancelText = c.cancelAtMs > 0
                                           ? ", cancel at " + std::to_string(c.cancelAtMs) +
                                                 " ms answered in " + std::to_string(cancel) + " ms"
                                           : std::string();
        std::printf("%6lld ms (%+5lld) %d%s, gap %lld ms (%lld ms CPU), next run %lld ms, heap "
                    "released %lld ms after the run, %.0f MiB resident: %s%s\n",
                    ms, ms - limit, code, cancelText.c_str(), gap, gapCpu, next, release, resident,
                    script.size() > 160 ? script.substr(0, 160).c_str() : script.c_str(),
                    c.items > 1 ? (" (" + std::to_string(c.items) + " items)").c_str() : "");
        std::fflush(stdout);
    }
    std::printf("largest overrun %lld ms; slowest cancel %lld ms; longest gap %lld ms; slowest "
                "next run %lld ms; longest release %lld ms; largest resident after a run %.1f "
                "MiB; peak %.1f MiB\n",
                worst, worstCancel, worstGap, worstNext, worstRelease, worstResident, peakMiB());
    return failed ? 1 : 0;
}
