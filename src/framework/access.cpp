/*
 * Decides whether a calling page may use a named operation or command, and whether an address may
 * be opened. Any denied entry for a key refuses it before allowed entries are read, and an empty
 * list of matching entries means refusal.
 */
#include "framework/access.hpp"

namespace korvane::framework {

// Greedy match with one backtrack point: after a mismatch past a '*', the star takes one more text
// character and matching resumes. For "a*c" on "abbc", the star takes nothing, then "b", then "bb"
// before 'c' matches.
bool glob_match(std::string_view p, std::string_view t) {
  std::size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
  while (ti < t.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == t[ti])) {
      ++pi;
      ++ti;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ti;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

namespace {

bool any_match(const std::vector<std::string>& patterns, const std::string& text) {
  for (const auto& p : patterns)
    if (glob_match(p, text)) return true;
  return false;
}

bool entry_matches(const GrantEntry& e, const Caller& c) {
  if (e.local != c.local) return false;
  // Remote entries must also fit the page address; local entries ignore it.
  if (!e.local && !glob_match(e.url_pattern, c.url)) return false;
  return any_match(e.windows, c.window) || any_match(e.webviews, c.webview);
}

}  // namespace

std::vector<const GrantEntry*> lookup(const Grant& grant, const std::string& key, const Caller& caller) {
  std::vector<const GrantEntry*> out;
  if (grant.denied.contains(key)) return out;
  auto it = grant.allowed.find(key);
  if (it == grant.allowed.end()) return out;
  for (const auto& e : it->second)
    if (entry_matches(e, caller)) out.push_back(&e);
  return out;
}

Verdict check_operation(const Grant& grant, const std::string& key, const Caller& caller) {
  return lookup(grant, key, caller).empty() ? Verdict::Refused : Verdict::Allowed;
}

Verdict check_command(const Grant& grant, const std::string& name, const Caller& caller) {
  // Without an application manifest, commands of local pages are not gated.
  if (caller.local && !grant.app_manifest) return Verdict::Allowed;
  return check_operation(grant, name, caller);
}

bool scope_allows_url(const Scope& scope, std::string_view url) {
  auto matches = [&](const std::vector<nlohmann::json>& values) {
    for (const auto& v : values)
      if (v.is_object() && v.contains("url") && v["url"].is_string() &&
          glob_match(v["url"].get<std::string>(), url))
        return true;
    return false;
  };
  // An address matching any deny value is refused even when allowed. Values that are not objects
  // with a string "url" never match.
  return !matches(scope.deny) && matches(scope.allow);
}

}  // namespace korvane::framework
