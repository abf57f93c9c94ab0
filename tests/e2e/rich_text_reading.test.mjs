// One reading of rich text, held on the product's engine: the page's reading (htmlToText, bundled from the front
// end's own source) runs inside the program's own web view, beside the native reading that the notifications use
// (korvane-html-text-tool, built beside the program), on the shared table of cases and on fragments generated from a
// fixed seed, and both must give the same text for each. The page's reading parses in an inert document: reading an
// image fetches nothing and runs none of its handlers.
//
// KORVANE_RICH_TEXT_DIFFS=<file> writes every difference found, as JSON, for whoever mends a reading.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, join } from 'node:path';
import { Driver, sleep, waitFor } from './lib/webdriver.mjs';

// The front end's module that exports htmlToText, from frontend/.
const READING_MODULE = 'src/features/dashboard/richText.ts';
// The fixed seed and count; KORVANE_RICH_TEXT_SEED and KORVANE_RICH_TEXT_COUNT explore others.
const SEED = Number(process.env.KORVANE_RICH_TEXT_SEED ?? 0x6b6f72);
const GENERATED = Number(process.env.KORVANE_RICH_TEXT_COUNT ?? 3000);
const BATCH = 300;
const SHOWN = 4;
const SHOWN_SHRUNK = 40;
// How many differences are shrunk for the failure's message (KORVANE_RICH_TEXT_SHRINK for more).
const SHRUNK = Number(process.env.KORVANE_RICH_TEXT_SHRINK ?? 60);

const repo = join(import.meta.dirname, '..', '..');
const frontend = join(repo, 'frontend');
const binary = process.env.KORVANE_BINARY;
const tool = join(dirname(binary), 'korvane-html-text-tool');
const config = mkdtempSync(join(process.env.KORVANE_E2E_ROOT ?? '/tmp', 'rich-text-config-'));
let driver;

before(async () => {
  assert.ok(existsSync(tool), `${tool} is built with the tests (target korvane-html-text-tool)`);
  // The reading as the product ships it, bundled for this test only: nothing of it reaches the embedded files.
  const built = spawnSync(
    join(frontend, 'node_modules', '.bin', 'esbuild'),
    [READING_MODULE, '--bundle', '--format=iife', '--global-name=korvaneReading', '--log-level=warning'],
    { cwd: frontend, encoding: 'utf8' },
  );
  assert.equal(built.status, 0, `esbuild: ${built.stderr}`);
  driver = await Driver.start(binary, { XDG_CONFIG_HOME: config });
  await waitFor('the page', async () => (await driver.exec('return document.readyState')) === 'complete');
  const exported = await driver.exec(
    `${built.stdout}\nwindow.__korvaneReading = korvaneReading;\nreturn typeof korvaneReading.htmlToText;`,
  );
  assert.equal(exported, 'function', `${READING_MODULE} exports htmlToText`);
});

after(async () => {
  await driver?.quit();
});

// The page's readings of `inputs`, a few hundred per evaluation; a reading that throws gives {error}.
async function pageReadings(inputs, batch = BATCH) {
  const out = [];
  for (let i = 0; i < inputs.length; i += batch) {
    out.push(
      ...(await driver.exec(
        `return arguments[0].map((html) => {
           try { return window.__korvaneReading.htmlToText(html); } catch (e) { return { error: String(e) }; }
         });`,
        inputs.slice(i, i + batch),
      )),
    );
  }
  return out;
}

function nativeReadings(inputs) {
  const run = spawnSync(tool, [], { input: JSON.stringify(inputs), encoding: 'utf8', maxBuffer: 1 << 28 });
  assert.equal(run.status, 0, `korvane-html-text-tool: ${run.stderr}`);
  const out = JSON.parse(run.stdout);
  assert.equal(out.length, inputs.length);
  return out;
}

const show = (value) => (typeof value === 'string' ? JSON.stringify(value) : `threw ${value.error}`);
const differ = (page, native) => JSON.stringify(page) !== JSON.stringify(native);

// The pieces of markup a difference is shrunk by: tags, references, white space runs, words.
const pieces = (html) => html.match(/<[^<>]*>?|&[#\w]*;?|\s+|[^<&\s]+/g) ?? [];

// Each difference shrunk to a shorter input that still reads otherwise: runs of its pieces dropped, the run halved
// while none can go; then its words made "x" and its white space runs one space, so that the differences of one cause
// meet, and its pieces dropped again one by one. The candidates of every difference are read together, round by round.
async function shrink(differences) {
  const states = differences.map((d) => ({ d, pieces: pieces(d.html), page: d.page, native: d.native, plain: false }));
  for (const s of states) s.run = Math.max(1, s.pieces.length >> 1);
  const plain = (piece) => (/^\s+$/.test(piece) ? ' ' : /^[^<&\s]+$/.test(piece) ? 'x' : piece);
  for (let round = 0; round < 500; round++) {
    for (const s of states) {
      if (s.run === 0 && !s.plain) {
        s.plain = true;
        s.run = -1;
      }
    }
    const active = states.filter((s) => s.run !== 0);
    if (!active.length) break;
    const candidates = active.map((s) => {
      const out = [];
      if (s.run < 0) {
        out.push(s.pieces.map(plain));
        s.pieces.forEach((piece, i) => plain(piece) !== piece && out.push(s.pieces.with(i, plain(piece))));
      } else {
        for (let i = 0; i < s.pieces.length; i += s.run) out.push([...s.pieces.slice(0, i), ...s.pieces.slice(i + s.run)]);
      }
      return out;
    });
    const inputs = candidates.flat().map((each) => each.join(''));
    const [page, native] = [await pageReadings(inputs, 2000), nativeReadings(inputs)];
    let at = 0;
    active.forEach((s, k) => {
      const found = candidates[k].findIndex((_, j) => differ(page[at + j], native[at + j]));
      if (found >= 0) {
        s.pieces = candidates[k][found];
        s.page = page[at + found];
        s.native = native[at + found];
      }
      if (s.run < 0) s.run = 1;
      else if (found >= 0) s.run = Math.min(s.run, Math.max(1, s.pieces.length >> 1));
      else s.run >>= 1;
      at += candidates[k].length;
    });
  }
  return states.map((s) => ({ html: s.pieces.join(''), page: s.page, native: s.native, from: s.d }));
}

const entry = (title, d) =>
  [
    `  ${title}`,
    `    input:  ${JSON.stringify(d.html)}`,
    ...('expected' in d ? [`    table:  ${show(d.expected)}`] : []),
    `    page:   ${show(d.page)}`,
    `    native: ${show(d.native)}`,
  ].join('\n');

// Fails with the shortest differences, each input beside its two readings, and with the differences shrunk to the
// least input that still shows them, the most frequent first.
async function assertSame(what, differences, total, { shrunk = 0 } = {}) {
  if (process.env.KORVANE_RICH_TEXT_DIFFS && differences.length) {
    writeFileSync(process.env.KORVANE_RICH_TEXT_DIFFS, JSON.stringify(differences, null, 1));
  }
  if (!differences.length) return;
  const shortest = [...differences].sort((a, b) => a.html.length - b.html.length);
  let message =
    `${what}: ${differences.length} of ${total} read otherwise on the page (WebKit) and in the notifications; ` +
    `the ${Math.min(SHOWN, differences.length)} shortest:\n` +
    shortest.slice(0, SHOWN).map((d) => entry(d.name ?? `fragment #${d.index}`, d)).join('\n');
  if (shrunk > 0) {
    const groups = new Map();
    for (const s of await shrink(shortest.slice(0, shrunk))) {
      const group = groups.get(s.html) ?? { ...s, from: [] };
      group.from.push(s.from.index);
      groups.set(s.html, group);
    }
    const sorted = [...groups.values()].sort((a, b) => b.from.length - a.from.length || a.html.length - b.html.length);
    if (process.env.KORVANE_RICH_TEXT_DIFFS) {
      writeFileSync(process.env.KORVANE_RICH_TEXT_DIFFS, JSON.stringify({ differences, shrunk: sorted }, null, 1));
    }
    message +=
      `\nthe ${Math.min(shrunk, differences.length)} shortest shrunk to ${sorted.length} least inputs` +
      `${sorted.length > SHOWN_SHRUNK ? `, the ${SHOWN_SHRUNK} most frequent` : ''}:\n` +
      sorted.slice(0, SHOWN_SHRUNK).map((g) => entry(`from ${g.from.length}: #${g.from.slice(0, 8).join(', #')}`, g))
        .join('\n');
  }
  assert.fail(message);
}

// A small seeded generator (mulberry32): the same fragments on every run.
function random(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (n) => Math.floor(next() * n);
  const pick = (list) => list[int(list.length)];
  return { next, int, pick, chance: (p) => next() < p };
}

// Fragments as editors, platforms and hand-written HTML give them, and the malformed markup around them.
//
// Left out, because no platform writes them and a parser of an earlier edition of the HTML standard (the native
// reading's) cannot read them as today's does:
// - `isindex`, which earlier editions turned into a form with a prompt of the parser's own, and which is now an
//   ordinary unknown element;
// - `dialog` and `search`, which earlier editions did not know: a paragraph open before one is not closed by it;
// - `<hr>` inside a select, which earlier editions ignored and which now draws a separator between options;
// - `</p>` and `</br>` inside svg or math, which earlier editions read as foreign end tags and which now leave the
//   foreign element as `<p>` and `<br>` do;
// - an end tag with something after its name ("</math x>", "</svg/>") inside svg or math, which the native parser
//   matches by its source text, so that it leaves the element open;
// - a NUL right after a "<", which the native parser drops where browsers write U+FFFD;
// - a reversed ordered list inside a table, whose items browsers may count apart when a formatting element
//   is open around them;
// - "</form" inside an element whose contents are text (textarea, xmp, iframe, noembed, noframes): the native
//   reading mends a fault of its parser by writing an empty comment before each "</form", which reads there as text.
// Fragments holding any of these but the first two are drawn again (`madeForOldParsers`).
const madeForOldParsers = (html) =>
  /<select\b(?:(?!<\/select)[\s\S])*<hr\b/i.test(html) ||
  /<(svg|math)\b(?:(?!<\/\1)[\s\S])*<\/(p|br)\b/i.test(html) ||
  /<(svg|math)\b[\s\S]*<\/[a-z][^\s/>]*[\s/][^>]*>/i.test(html) ||
  /<\u0000/.test(html) ||
  /<table\b[\s\S]*<ol\b[^>]*\breversed/i.test(html) ||
  /<(textarea|xmp|iframe|noembed|noframes)\b(?:(?!<\/\1[\s/>])[\s\S])*<\/form/i.test(html);

function fragments(seed, count) {
  const r = random(seed);
  const WORDS = [
    'Lire', 'le chapitre', 'exercice', 'à demain', 'Réviser', 'naïve', 'œuvre', 'Straße', 'x = 1', 'ex. 12 p. 40',
    '日本語', 'العربية', 'emoji 😀', 'a\u00a0b', 'zéro\u200blargeur', '1.', '•', 'q', 'Z',
  ];
  const SPACES = [' ', '  ', '\t', '\n', '\n\n', '\r\n', '\r', '\f', ' \n \t ', '\u00a0', '\u2003', '\u3000', '\v',
    '\u0001', '\u0000'];
  const STRAYS = ['<', '< ', '<3', 'a < b', '<>', '</>', '</ >', '<!', '<?', '<=', '<1', '<é', '&', '& ', '&&', '&;',
    '&#', '&#;', '&#x', '&#xg;', '&#a', 'R&D', 'a&b=c', '>', '"', "'"];
  const NAMED = [
    '&amp;', '&lt;', '&gt;', '&quot;', '&apos;', '&nbsp;', '&copy;', '&eacute;', '&Eacute;', '&laquo;', '&raquo;',
    '&deg;', '&euro;', '&rsquo;', '&hellip;', '&mdash;', '&rarr;', '&zwnj;',
    '&copy', '&amp', '&lt', '&gt', '&nbsp', '&eacute', '&not', '&notit;', '&notin;', '&ampx', '&copysr', '&ltri',
    '&COPY', '&AMP;', '&para', '&parallel;',
    '&copysr;', '&check;', '&NotEqual;', '&ltri;', '&bigstar;', '&Afr;', '&nGt;', '&fjlig;', '&ThickSpace;',
    '&foo;', '&xyz', '&nosuch;', '&amp;amp;', '&Eacute', '&eacutex',
  ];
  const numeric = () =>
    r.pick([
      '&#65;', '&#x41;', '&#X41;', '&#65', '&#x41', '&#0;', `&#${128 + r.int(32)};`, `&#x${(128 + r.int(32)).toString(16)};`,
      '&#xD800;', '&#xDFFF;', '&#55357;', '&#x110000;', '&#1114112;', '&#99999999999999;', '&#x1F600;', '&#13;',
      '&#x0D;', '&#9;', '&#10;', '&#x0C;', '&#xFFFE;', '&#x7F;', '&#x81;', '&#x2028;', '&#xA0;', '&#32;',
      '&#x00000041;', '&#233;', '&#8217;',
    ]);
  const COMMENTS = [
    '<!-- note -->', '<!---->', '<!-->', '<!--->', '<!-- a -- b -->', '<!--x--!>', '<!x>', '<?xml version="1.0"?>',
    '</ x>', '<![CDATA[a<b]]>', '<!DOCTYPE html>', '<!--[if gte mso 9]><xml><o:p></o:p></xml><![endif]-->',
    '<![if !supportLists]>', '<![endif]>', '<!--<p>caché</p>-->',
  ];
  const ATTRIBUTES = [
    ' class="x"', " style='color:red'", ' href=x?q=\'1', ' href=a"b', ' title="x>y"', " data-x='<p>&amp;'",
    ' hidden', ' class=x class=y', ' href="https://exemple.fr/?a=1&b=2"', ' title=&copy=x', '/', ' /', ' a=\'\'',
    ' b=""', ' lang=fr', ' x="a\nb"',
  ];
  const INLINE = ['b', 'i', 'u', 'a', 'span', 'em', 'strong', 'font', 's', 'sub', 'sup', 'code', 'small', 'nobr'];
  const BLOCK = ['p', 'div', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'blockquote', 'center', 'section', 'address',
    'article', 'dl', 'dt', 'dd', 'figure', 'form', 'header', 'footer'];
  const RAW = ['title', 'script', 'style', 'textarea', 'xmp', 'noscript', 'template', 'iframe', 'noembed', 'noframes'];
  const TABLE_PARTS = ['<td>', '<th>', '<tr>', '<tbody>', '<thead>', '<caption>', '<col>', '<colgroup>', '</td>',
    '</tr>', '</table>', '</tbody>'];
  const ALL = [...INLINE, ...BLOCK, 'li', 'ul', 'ol', 'pre', 'table', 'td', 'tr', 'select', 'option', 'svg', 'math'];

  const cased = (name) => (r.chance(0.1) ? name.toUpperCase() : name);
  const attributes = () => {
    let out = '';
    for (let n = r.int(3); n > 0; n--) out += r.pick(ATTRIBUTES);
    return out;
  };
  // The end of an element: as written, left out, another element's, or odd.
  const end = (name) => {
    const k = r.next();
    if (k < 0.6) return `</${cased(name)}>`;
    if (k < 0.75) return '';
    if (k < 0.92) return `</${/^h\d$/.test(name) && r.chance(0.5) ? `h${1 + r.int(6)}` : r.pick(ALL)}>`;
    return r.pick([`</${name} x>`, `</${name}\n>`, `</${name}/>`]);
  };
  const text = () => r.pick(WORDS);
  const spaces = () => r.pick(SPACES);
  const words = () => {
    let out = text();
    for (let n = r.int(3); n > 0; n--) out += r.pick([' ', spaces(), r.pick(NAMED), numeric()]) + text();
    return out;
  };

  const piece = (depth) => {
    const k = r.int(depth >= 4 ? 6 : 20);
    switch (k) {
      case 0: case 1: return words();
      case 2: return spaces();
      case 3: return r.chance(0.5) ? r.pick(NAMED) : numeric();
      case 4: return r.chance(0.5) ? r.pick(STRAYS) : r.pick(COMMENTS);
      case 5: return r.pick(['<br>', '<br/>', '<BR>', '</br>', '<br >', '<hr>', '<wbr>', '<img alt="image">',
        `</${r.pick(ALL)}>`, '<p/>', '<input value=x>', '<button>', '<image>', '<label>']);
      case 6: case 7: case 8: {
        const name = cased(r.pick(INLINE));
        return `<${name}${attributes()}>${fragment(depth + 1)}${end(name)}`;
      }
      case 9: case 10: {
        const name = cased(r.pick(BLOCK));
        return `<${name}${attributes()}>${fragment(depth + 1)}${end(name)}`;
      }
      case 11: case 12: {
        const name = r.pick(['ul', 'ol']);
        let start = name === 'ol' && r.chance(0.4) ? ` start=${r.pick(['3', '0', '-2', '"10"', 'abc', '2.5', '3a'])}` : '';
        if (name === 'ol' && r.chance(0.15)) start += ' reversed';
        let items = '';
        for (let n = 1 + r.int(4); n > 0; n--) {
          items += r.pick(['\n  ', '', ' ']) + `<li${r.chance(0.2) ? ' value=7' : ''}>${fragment(depth + 1)}`;
          if (r.chance(0.7)) items += '</li>';
        }
        return `<${cased(name)}${start}>${items}${end(name)}`;
      }
      case 13: {
        const lines = [];
        for (let n = 1 + r.int(4); n > 0; n--) {
          lines.push(' '.repeat(r.pick([0, 0, 2, 4, 8])) + r.pick(['def moyenne(notes):', 'total = 0', 'x  =  1',
            'for n in notes:', '\ttab', '', 'a < b && c', 'return total / len(notes)']) +
            (r.chance(0.3) ? r.pick(['<b>gras</b>', '<br>', '<p>bloc</p>', '<ul><li>l</li></ul>', '  ', '&lt;']) : ''));
        }
        return `<pre${attributes()}>${r.pick(['', '\n', '\r\n', '\n\n'])}${lines.join(r.pick(['\n', '\r\n']))}${end('pre')}`;
      }
      case 14: {
        const cell = () => `${r.pick(['<td>', '<th>', '<td colspan=2>'])}${fragment(depth + 1)}${r.chance(0.7) ? '</td>' : ''}`;
        const row = () => {
          let out = r.chance(0.8) ? '<tr>' : '';
          for (let n = 1 + r.int(3); n > 0; n--) out += cell();
          return out + (r.chance(0.7) ? '</tr>' : '');
        };
        let body = r.chance(0.2) ? `<caption>${words()}</caption>` : '';
        if (r.chance(0.3)) body += r.pick(['Texte direct', ' ', '<b>gras direct</b>', '<p>para</p>', '<div>d</div>']);
        const open = r.chance(0.3) ? '<tbody>' : '';
        for (let n = 1 + r.int(3); n > 0; n--) body += row();
        return `<table${attributes()}>${open}${body}${end('table')}`;
      }
      case 15: return `${r.pick(TABLE_PARTS)}${fragment(depth + 1)}`;
      case 16: {
        let options = '';
        for (let n = 1 + r.int(3); n > 0; n--) {
          options += r.pick(['<option>', '<option value=1>', '<optgroup label=g>']) + words() +
            (r.chance(0.3) ? r.pick(['<b>x</b>', '<p>p</p>', '<br>', '<input>', '<select>']) : '');
        }
        return `<select>${options}${end('select')}`;
      }
      case 17: {
        const inside = r.pick([
          `<text>${words()}</text>`, `<title>${words()}</title>`, `<desc>${words()}</desc>`,
          `<foreignObject><p>${words()}</p></foreignObject>`, `<g><b>${words()}</b></g>`, `<![CDATA[${words()}]]>`,
          `<p>${words()}</p>`, `<style>${words()}</style>`, `<font color=red>${words()}</font>`, `<font>${words()}</font>`,
        ]);
        return `<svg viewBox="0 0 10 10">${inside}${r.chance(0.5) ? words() : ''}${end('svg')}`;
      }
      case 18: {
        const inside = r.pick([
          `<mi>${words()}</mi>`, `<mtext><b>${words()}</b></mtext>`, `<mo>+</mo>`,
          `<annotation-xml encoding="text/html"><p>${words()}</p></annotation-xml>`,
          `<annotation-xml><p>${words()}</p></annotation-xml>`, `<mrow><mn>2</mn></mrow>`, `<div>${words()}</div>`,
        ]);
        return `<math>${inside}${r.chance(0.5) ? words() : ''}${end('math')}`;
      }
      default: {
        const name = r.pick(RAW);
        const inner = r.pick([words(), '<b>x</b> y', '</p><p>', `</${name}x> z`, 'a</scrip>b', '<!-- c -->', '&amp; &lt;']);
        return `<${cased(name)}${attributes()}>${inner}${r.chance(0.8) ? `</${name}>` : ''}`;
      }
    }
  };
  const fragment = (depth) => {
    let out = '';
    for (let n = 1 + r.int(depth === 0 ? 5 : 3); n > 0; n--) out += piece(depth);
    return out;
  };

  const out = [];
  while (out.length < count) {
    const html = fragment(0);
    if (!madeForOldParsers(html)) out.push(html);
  }
  return out;
}

test('the shared table reads the same on the page (WebKit) and in the notifications', { timeout: 60000 }, async () => {
  const cases = JSON.parse(readFileSync(join(repo, 'tests', 'data', 'rich_text_cases.json'), 'utf8'));
  const inputs = cases.map((c) => c.html);
  const [page, native] = [await pageReadings(inputs), nativeReadings(inputs)];
  const differences = cases
    .map((c, i) => ({ name: c.name, html: c.html, expected: c.text, page: page[i], native: native[i] }))
    .filter((d) => d.page !== d.expected || d.native !== d.expected);
  await assertSame('rows of tests/data/rich_text_cases.json', differences, cases.length);
});

test('generated fragments read the same on the page (WebKit) and in the notifications', { timeout: 900000 }, async () => {
  const inputs = fragments(SEED, GENERATED);
  const [page, native] = [await pageReadings(inputs), nativeReadings(inputs)];
  const differences = inputs
    .map((html, index) => ({ index, html, page: page[index], native: native[index] }))
    .filter((d) => differ(d.page, d.native));
  await assertSame(`fragments of seed ${SEED}`, differences, inputs.length, { shrunk: SHRUNK });
});

test("reading an image's markup fetches nothing and runs none of its handlers", { timeout: 60000 }, async () => {
  const asked = [];
  const server = createServer((req, res) => {
    asked.push(req.url);
    res.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  try {
    const base = `http://127.0.0.1:${server.address().port}`;
    // The page itself reaches this server: an image made live is fetched.
    const live = (path) =>
      driver.exec('const img = new Image(); img.src = arguments[0]; window.__korvaneLive = img;', base + path);
    await live('/live-before.png');
    await waitFor('the live image', () => asked.includes('/live-before.png'));

    const handler = 'window.__korvaneRan = (window.__korvaneRan || []).concat(this.tagName)';
    const html =
      `<p>Schéma <img src="${base}/x.png" onerror="${handler}" onload="${handler}"> ci-dessus</p>` +
      `<picture><source srcset="${base}/source.png"><img src="${base}/picture.png"></picture>` +
      `<svg onload="${handler}"><image href="${base}/svg.png"/></svg>` +
      `<video poster="${base}/poster.png"></video><input type=image src="${base}/input.png">` +
      `<link rel=stylesheet href="${base}/style.css"><style>@import url(${base}/import.css);</style>` +
      `<iframe src="${base}/frame.html"></iframe><object data="${base}/object.png"></object>` +
      `<script src="${base}/script.js"></script><details open ontoggle="${handler}">d</details>`;
    const [text] = await pageReadings([html]);
    assert.match(text, /^Schéma ci-dessus/);

    // What the reading would have fetched is asked for by the time a later live image is.
    await live('/live-after.png');
    await waitFor('the second live image', () => asked.includes('/live-after.png'));
    await sleep(500);
    assert.deepEqual(asked, ['/live-before.png', '/live-after.png']);
    assert.equal(await driver.exec('return window.__korvaneRan ?? null'), null);
  } finally {
    server.close();
  }
});
