/*
 * Exercises the access checks on a sample grant: which framework operations a caller may use,
 * which application commands reach their handler, and the glob matching behind the opener URL
 * scope. The grant allows three operations, each only to local pages of the window labelled main.
 * It limits the opener to four URL patterns.
 */
#include "framework/access.hpp"

#include <gtest/gtest.h>

namespace korvane::framework {
namespace {

Grant sample_grant() {
  Grant g;
  // Each allowed operation gets one entry restricted to local pages of the window main, with an
  // empty URL pattern, no webview list and no scope.
  for (const char* key : {"event.listen", "window.show", "opener.open_url"})
    g.allowed[key].push_back(GrantEntry{.local = true, .url_pattern = "", .windows = {"main"}, .webviews = {}, .scope = {}});
  Scope opener;
  // Opener patterns are globs over the url field; a URL matching none of these four is refused.
  for (const char* p : {"mailto:*", "tel:*", "http://*", "https://*"}) opener.allow.push_back({{"url", p}});
  g.global_scopes["opener"] = opener;
  return g;
}

TEST(Access, OnlyLocalPagesOfMainGetFrameworkOperations) {
  Grant g = sample_grant();
  struct Case {
    Caller caller;
    const char* key;
    Verdict verdict;
  };
  const Case cases[] = {
      {{"main", "main", true, ""}, "event.listen", Verdict::Allowed},
      {{"main", "main", true, ""}, "window.set_title", Verdict::Refused},
      {{"main", "main", true, ""}, "log.log", Verdict::Refused},
      {{"main", "main", true, ""}, "Event.listen", Verdict::Refused},
      {{"Main", "Main", true, ""}, "event.listen", Verdict::Refused},
      {{"main2", "main2", true, ""}, "event.listen", Verdict::Refused},
      {{"call", "call", false, "https://ent.example.fr/visio"}, "event.listen", Verdict::Refused},
      {{"main", "main", false, "https://elsewhere.fr/"}, "window.show", Verdict::Refused},
  };
  // Matching is exact and case-sensitive on both the operation key and the window label. A remote
  // page is refused even inside main, and an operation absent from the grant is refused outright.
  for (const auto& c : cases)
    EXPECT_EQ(check_operation(g, c.key, c.caller), c.verdict) << c.caller.window << " " << c.key;
}

TEST(Access, CommandsReachTheHandlerFromLocalPagesOnly) {
  Grant g = sample_grant();
  EXPECT_EQ(check_command(g, "get_dashboard", {"main", "main", true, ""}), Verdict::Allowed);
  // Commands are not tied to the grant's windows: a local page passes whatever its label, while
  // any caller with a remote URL is refused.
  EXPECT_EQ(check_command(g, "get_dashboard", {"other", "other", true, ""}), Verdict::Allowed);
  EXPECT_EQ(check_command(g, "get_dashboard", {"call", "call", false, "https://x.fr/"}), Verdict::Refused);
  EXPECT_EQ(check_command(g, "get_dashboard", {"main", "main", false, "https://x.fr/"}), Verdict::Refused);
}

TEST(Access, GlobAndOpenerScope) {
  EXPECT_TRUE(glob_match("main", "main"));
  EXPECT_FALSE(glob_match("main", "mainx"));
  EXPECT_TRUE(glob_match("https://*", "https://a.fr/x?y"));
  EXPECT_TRUE(glob_match("a*b*c", "aXbYc"));
  EXPECT_FALSE(glob_match("a*b*c", "aXbY"));
  const Grant grant = sample_grant();
  const Scope& scope = grant.global_scopes.at("opener");
  for (const char* ok : {"mailto:a@b.fr", "tel:+33100", "http://a.fr", "https://a.fr/x"})
    EXPECT_TRUE(scope_allows_url(scope, ok)) << ok;
  // HTTPS in capitals fails because glob matching is case-sensitive, and the other schemes have no
  // pattern at all.
  for (const char* no : {"file:///etc/passwd", "javascript:alert(1)", "ftp://a.fr", "HTTPS://a.fr"})
    EXPECT_FALSE(scope_allows_url(scope, no)) << no;
}

}  // namespace
}  // namespace korvane::framework
