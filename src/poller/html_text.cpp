#include "poller/html_text.hpp"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

namespace korvane::poller {

namespace {

// Every piece of text the parser hands over, in document order: character data, the decoded
// references, the content of script and style elements (a text node all the same) and the
// white space between elements, which the parser reports apart.
void collect(void* out, const xmlChar* text, int length) {
  static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

struct FreeContext {
  void operator()(htmlParserCtxtPtr context) const { htmlFreeParserCtxt(context); }
};

}  // namespace

std::string html_to_text(std::string_view html) {
  if (html.empty()) return {};
  // libxml2 sets up its globals once, before a first parse on any thread.
  static std::once_flag initialised;
  std::call_once(initialised, [] { xmlInitParser(); });
  if (html.size() > INT_MAX) return {};

  std::unique_ptr<htmlParserCtxt, FreeContext> context(htmlNewParserCtxt());
  if (!context) return {};
  // A handler that builds nothing: only text is taken, elements and comments are passed over. The
  // context frees it with itself.
  auto* handler = static_cast<htmlSAXHandler*>(xmlMalloc(sizeof(htmlSAXHandler)));
  if (!handler) return {};
  std::memset(handler, 0, sizeof(htmlSAXHandler));
  handler->characters = collect;
  handler->cdataBlock = collect;
  handler->ignorableWhitespace = collect;
  xmlFree(context->sax);
  context->sax = reinterpret_cast<xmlSAXHandler*>(handler);

  std::string text;
  context->userData = &text;
  constexpr int kOptions = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NOIMPLIED |
                           HTML_PARSE_NODEFDTD | HTML_PARSE_RECOVER;
  // No document comes back: the handler makes none.
  htmlDocPtr document =
      htmlCtxtReadMemory(context.get(), html.data(), static_cast<int>(html.size()), nullptr, "UTF-8", kOptions);
  if (document) xmlFreeDoc(document);
  return text;
}

}  // namespace korvane::poller
