/*
 * Splits request paths into percent-decoded segments and matches them against a table of routes,
 * tried in the order they were added. add stores each pattern already split, so match compares
 * only segment lists of equal length and treats each "{...}" segment as a parameter.
 */
#include "router.h"

#include <glib.h>

namespace quorvel::devserver {

// Empty segments are dropped, so "/a//b/" and "a/b" both give {"a", "b"}. Decoding after the split
// keeps "%2F" inside its segment.
std::vector<std::string> splitPath(const std::string& rawPath) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= rawPath.size()) {
    size_t next = rawPath.find('/', pos);
    if (next == std::string::npos) next = rawPath.size();
    std::string seg = rawPath.substr(pos, next - pos);
    if (!seg.empty()) {
      gchar* d = g_uri_unescape_string(seg.c_str(), nullptr);
      // A segment with broken escapes (or an encoded NUL) is kept as sent.
      out.push_back(d ? std::string(d) : seg);
      g_free(d);
    }
    pos = next + 1;
  }
  return out;
}

void Router::add(const std::string& method, const std::string& pattern, Served served, Access access,
                 Handler handler) {
  table.push_back(Route{method, splitPath(pattern), served, access, std::move(handler)});
}

Router::Match Router::match(const std::string& method, const std::string& path, bool apiHost) const {
  std::vector<std::string> segs = splitPath(path);
  Match best;
  for (const auto& r : table) {
    if (r.served == Served::api && !apiHost) continue;
    if (r.served == Served::site && apiHost) continue;
    if (r.segments.size() != segs.size()) continue;
    std::vector<std::string> params;
    bool same = true;
    for (size_t i = 0; i < segs.size() && same; ++i) {
      const std::string& p = r.segments[i];
      if (p.size() >= 2 && p.front() == '{' && p.back() == '}') params.push_back(segs[i]);
      else same = p == segs[i];
    }
    if (!same) continue;
    // A path hit with another method is remembered and the search goes on, so a later route with
    // the same path and the right method still wins; without one, the result is wrongMethod.
    if (r.method != method) {
      best.outcome = Outcome::wrongMethod;
      continue;
    }
    return Match{Outcome::found, &r, std::move(params)};
  }
  return best;
}

}  // namespace quorvel::devserver
