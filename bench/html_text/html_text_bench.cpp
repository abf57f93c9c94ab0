// The rich-text reading of notifications (poller::html_to_text) on crafted markup against an editor's HTML of the
// same length (1.2 MB each): markup that makes an HTML parser's tree construction walk its stack of open elements
// again and again must cost no more than a small multiple of ordinary markup.
//
//   bench-html-text [google benchmark flags]          times every input
//   bench-html-text --instructions=INPUT N            reads INPUT N times with callgrind's instrumentation switched on
//                                                     around the loop only (bench/instructions.sh reads the counts)
#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "instruction_loop.hpp"
#include "poller/html_text.hpp"

namespace {

constexpr std::size_t kLength = 1'200'000;

std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// `piece` repeated up to kLength bytes.
std::string fill(const std::string& piece) { return repeat(piece, kLength / piece.size()); }

// What online editors and word processors write: paragraphs with inline styling, lists, links, a table, entities.
std::string editor_html() {
  const std::string block =
      "<p style=\"margin:0\"><span style=\"font-family:Arial\">Pour <strong>lundi</strong>, lire le chapitre 3 "
      "d&eacute;j&agrave; commenc&eacute; en classe&nbsp;: <em>pages 40 &agrave; 52</em>.</span></p>\n"
      "<ol><li>Faire l&rsquo;exercice 12 p. 40</li><li>R&eacute;diger <u>une synth&egrave;se</u> de 10 lignes"
      "<ul><li>avec un plan</li><li>et une conclusion</li></ul></li></ol>\n"
      "<p class=\"MsoNormal\">Voir <a href=\"https://ent.exemple.fr/docs/42?x=1&amp;y=2\" target=\"_blank\">le "
      "document</a> et le tableau&nbsp;:<br></p>\n<table border=\"1\"><tbody><tr><td>Lundi</td><td>B12</td></tr>"
      "<tr><td>Mardi</td><td>Labo</td></tr></tbody></table>\n<div><br></div>\n";
  return fill(block);
}

const std::map<std::string, std::function<std::string()>>& inputs() {
  static const std::map<std::string, std::function<std::string()>> all{
      {"editor", editor_html},
      // The fragment that took seconds: deep inline nesting, then end tags that close nothing open.
      {"span_div", [] { return repeat("<span>", 100'000) + "x" + repeat("</div>", 100'000); }},
      {"deep_blocks", [] { return fill("<div>") + "x"; }},
      {"formatting_blocks", [] { return fill("<b><div>x</b>"); }},
      {"nested_tables", [] { return fill("<table><tr><td>"); }},
      {"links_in_items", [] { return fill("<li><a href=#>x"); }},
      {"references", [] { return fill("&lt;"); }},
      {"less_than", [] { return fill("<"); }},
  };
  return all;
}

std::size_t read_once(const std::string& html) { return korvane::poller::html_to_text(html).size() + 1; }

void BM_read(benchmark::State& state, const std::string& html) {
  for (auto _ : state) benchmark::DoNotOptimize(read_once(html));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> html;
  for (const auto& [name, make] : inputs()) html[name] = make();
  for (const auto& [name, text] : html)
    benchmark::RegisterBenchmark(name.c_str(), BM_read, text)->Unit(benchmark::kMillisecond);
  return korvane::bench::instruction_loop_main(argc, argv, 5, [&](const std::string& mode) -> std::size_t {
    auto it = html.find(mode);
    return it == html.end() ? 0 : read_once(it->second);
  });
}
