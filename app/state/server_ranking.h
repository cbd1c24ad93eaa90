#pragma once
// The servers in ping order, kept as results arrive: one result costs a
// logarithmic update, and the best server of a group is found by walking
// only the servers within the ping band of the fastest one. Copying and
// sorting the whole list happens only when the list itself changes.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vpn/server_info.h"

namespace quorvel {

class ServerRanking {
 public:
  enum class Group { main, whitelist, extra, all };
  // The load of a server (by position in the list), 0..1.
  using LoadOf = std::function<double(std::size_t)>;

  // Starts over from a list and the pings known so far (by share link).
  void reset(const std::vector<VpnServer>& servers, const std::map<std::string, std::optional<int>>& pings);
  // One result for every server with this share link.
  void setPing(const std::string& url, std::optional<int> ms);

  std::size_t size() const { return groupOf.size(); }
  bool empty(Group g) const { return firstOf(g) == npos; }
  // The first position of a server with this share link.
  std::optional<std::size_t> find(const std::string& url) const;

  // The best server of the group: the fastest, or a clearly less loaded one
  // within the band of similar pings; the first of the group when none was
  // measured; none for an empty group.
  std::optional<std::size_t> best(Group g, const LoadOf& loadOf) const;
  // The whole group in rank order: the best, the other measured servers by
  // ping, then the unmeasured ones in list order.
  std::vector<std::size_t> order(Group g, const LoadOf& loadOf) const;

  static constexpr std::size_t npos = std::size_t(-1);

 private:
  bool in(Group g, std::size_t i) const;
  std::size_t firstOf(Group g) const;

  enum Kind : unsigned char { kMain, kWhitelist, kExtra };
  std::vector<Kind> groupOf;
  std::vector<std::optional<int>> msOf;
  std::set<std::pair<int, std::size_t>> measured;  // (ms, position): ties keep list order
  std::unordered_map<std::string, std::vector<std::size_t>> byUrl;
  std::size_t first[3] = {npos, npos, npos};
};

}  // namespace quorvel
