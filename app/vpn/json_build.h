#pragma once
// Building core configuration documents fast: objects and lists are built by
// moving each value into a reserved container. nlohmann's initializer lists
// copy every nested value and build a temporary list for every key, which
// made up most of the cost of a document.
#include <nlohmann/json.hpp>

#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace quorvel::json_build {

using nlohmann::ordered_json;

// A string literal's length is known at compile time; measuring it again
// for every key and value was a visible part of building a document. Only
// literals are passed here as arrays of const char.
template <class T>
decltype(auto) text(T&& value) {
  using Plain = std::remove_reference_t<T>;
  if constexpr (std::is_array_v<Plain> && std::is_same_v<std::remove_extent_t<Plain>, const char>) {
    return std::string_view(value, std::extent_v<Plain> - 1);
  } else {
    return std::forward<T>(value);
  }
}

template <class K, class V, class... Rest>
void putAll(ordered_json::object_t& members, K&& key, V&& value, Rest&&... rest) {
  // Keys are distinct by construction, so the duplicate check of emplace is skipped.
  members.emplace_back(std::piecewise_construct, std::forward_as_tuple(text(std::forward<K>(key))),
                       std::forward_as_tuple(text(std::forward<V>(value))));
  if constexpr (sizeof...(Rest) > 0) putAll(members, std::forward<Rest>(rest)...);
}

// obj() with room for `capacity` members, for an object that gets more
// members after it is made: growing it would copy every member, as the
// library's pairs with a const key cannot be moved.
template <class... KV>
ordered_json objWithRoom(size_t capacity, KV&&... kv) {
  static_assert(sizeof...(KV) % 2 == 0, "keys and values come in pairs");
  ordered_json o(nlohmann::detail::value_t::object);
  auto& members = o.get_ref<ordered_json::object_t&>();
  members.reserve(capacity > sizeof...(KV) / 2 ? capacity : sizeof...(KV) / 2);
  if constexpr (sizeof...(KV) > 0) putAll(members, std::forward<KV>(kv)...);
  return o;
}

// obj("key", value, "key", value, ...), keys in this order.
template <class... KV>
ordered_json obj(KV&&... kv) {
  return objWithRoom(sizeof...(KV) / 2, std::forward<KV>(kv)...);
}

template <class... T>
ordered_json arr(T&&... items) {
  ordered_json a(nlohmann::detail::value_t::array);
  auto& list = a.get_ref<ordered_json::array_t&>();
  list.reserve(sizeof...(T));
  (list.emplace_back(text(std::forward<T>(items))), ...);
  return a;
}

}  // namespace quorvel::json_build
