// The access check: which framework operation a page may call, from which
// window and which kind of page. The grant is data supplied by the application.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvane::framework {

struct GrantEntry {
  bool local = true;           // local pages only; otherwise remote pages matching url_pattern
  std::string url_pattern;     // for remote entries
  std::vector<std::string> windows;   // glob patterns on the calling window's label
  std::vector<std::string> webviews;  // glob patterns on the calling webview's label
  std::optional<int> scope;
};

struct Scope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct Grant {
  std::map<std::string, std::vector<GrantEntry>> allowed;  // ascending byte order
  std::map<std::string, std::vector<GrantEntry>> denied;
  std::map<int, Scope> operation_scopes;
  std::map<std::string, Scope> global_scopes;  // by facility
  bool app_manifest = false;
};

struct Caller {
  std::string window;
  std::string webview;
  bool local = false;
  std::string url;  // the page's full address, for remote callers
};

// Glob with "*" (any run of characters) and "?" (one character); byte-exact otherwise.
bool glob_match(std::string_view pattern, std::string_view text);

// The grant entries that let caller use operation key; empty means refused.
std::vector<const GrantEntry*> lookup(const Grant& grant, const std::string& key, const Caller& caller);

enum class Verdict { Allowed, Refused };

// Decision for a framework operation.
Verdict check_operation(const Grant& grant, const std::string& key, const Caller& caller);
// Decision for one of the application's own commands.
Verdict check_command(const Grant& grant, const std::string& name, const Caller& caller);

// The opener's scope: may this address be opened from a page?
bool scope_allows_url(const Scope& scope, std::string_view url);

}  // namespace korvane::framework
