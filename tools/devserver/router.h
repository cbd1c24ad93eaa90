#pragma once
// The table of endpoints: method, path pattern ("/support/tickets/{id}"),
// which host answers it (the API under "api.", the site on the bare mirror
// domain) and who may call it.
#include <functional>
#include <string>
#include <vector>

#include "http_types.h"

namespace quorvel::devserver {

enum class Served { api, site, both };
enum class Access { open, user, staff };

using Handler = std::function<HttpResponse(HttpRequest&)>;

class Router {
 public:
  void add(const std::string& method, const std::string& pattern, Served served, Access access, Handler handler);

  struct Route {
    std::string method;
    std::vector<std::string> segments;  // "{...}" stands for one path segment
    Served served;
    Access access;
    Handler handler;
  };

  enum class Outcome { found, noPath, wrongMethod };
  struct Match {
    Outcome outcome = Outcome::noPath;
    const Route* route = nullptr;
    std::vector<std::string> params;
  };
  // Finds the route for a decoded path on an API host (`api`) or the site.
  Match match(const std::string& method, const std::string& path, bool apiHost) const;

  const std::vector<Route>& routes() const { return table; }

 private:
  std::vector<Route> table;
};

// Splits "/a/b/" into {"a", "b"}; segments are percent-decoded. An encoded
// "/" inside a segment stays inside that segment.
std::vector<std::string> splitPath(const std::string& rawPath);

}  // namespace quorvel::devserver
