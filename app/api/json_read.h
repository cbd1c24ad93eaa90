#pragma once
// Typed reads of record keys (internal to the API unit). "Cut" reads accept
// any JSON number and drop the fraction; "int" reads accept JSON integers
// only. Absent and null mean the same everywhere.
#include <cmath>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "api/records.h"
#include "runtime/text.h"

namespace quorvel::jsonread {

using nlohmann::json;

[[noreturn]] inline void fail(const std::string& key) {
  throw RecordError("Неверный ответ сервера (" + key + ")");
}

inline const json* field(const json& j, const char* key) {
  if (!j.is_object()) fail(key);
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return nullptr;
  return &*it;
}

inline const json& object(const json& j, const char* what) {
  if (!j.is_object()) fail(what);
  return j;
}

inline std::optional<std::string> optString(const json& j, const char* key) {
  auto v = field(j, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) fail(key);
  return v->get<std::string>();
}
inline std::string reqString(const json& j, const char* key) {
  auto v = optString(j, key);
  if (!v) fail(key);
  return *v;
}
inline std::string stringOr(const json& j, const char* key, const std::string& fallback) {
  return optString(j, key).value_or(fallback);
}

// Texts that people wrote and pages show (subjects, names, messages), as
// server labels are read: without control characters and the bidirectional
// marks that reorder what follows them (a file name "txt.exe" that is really
// "exe.txt"). A label is one line; lines keep their line breaks.
inline std::optional<std::string> optLabel(const json& j, const char* key) {
  auto v = optString(j, key);
  if (v) *v = withoutControls(*v);
  return v;
}
inline std::string reqLabel(const json& j, const char* key) { return withoutControls(reqString(j, key)); }
inline std::string labelOr(const json& j, const char* key, const std::string& fallback) {
  return optLabel(j, key).value_or(fallback);
}
inline std::string linesOr(const json& j, const char* key, const std::string& fallback) {
  auto v = optString(j, key);
  return v ? withoutControls(*v, true) : fallback;
}
inline std::string reqLines(const json& j, const char* key) { return withoutControls(reqString(j, key), true); }

inline long long cutNumber(const json& v, const char* key) {
  if (v.is_number_integer()) {
    if (v.is_number_unsigned() && v.get<unsigned long long>() > 9223372036854775807ull) fail(key);
    return v.get<long long>();
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) fail(key);
    return static_cast<long long>(d);
  }
  fail(key);
}
inline std::optional<long long> optCut(const json& j, const char* key) {
  auto v = field(j, key);
  if (!v) return std::nullopt;
  return cutNumber(*v, key);
}
inline long long reqCut(const json& j, const char* key) {
  auto v = optCut(j, key);
  if (!v) fail(key);
  return *v;
}
inline long long cutOr(const json& j, const char* key, long long fallback) { return optCut(j, key).value_or(fallback); }

inline std::optional<long long> optInt(const json& j, const char* key) {
  auto v = field(j, key);
  if (!v) return std::nullopt;
  if (!v->is_number_integer()) fail(key);
  return cutNumber(*v, key);
}
inline long long reqInt(const json& j, const char* key) {
  auto v = optInt(j, key);
  if (!v) fail(key);
  return *v;
}
inline long long intOr(const json& j, const char* key, long long fallback) { return optInt(j, key).value_or(fallback); }

inline std::optional<double> optReal(const json& j, const char* key) {
  auto v = field(j, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) fail(key);
  return v->get<double>();
}
inline double reqReal(const json& j, const char* key) {
  auto v = optReal(j, key);
  if (!v) fail(key);
  return *v;
}
// A key that must be present as a number (read, not kept).
inline void mustBeNumber(const json& j, const char* key) { (void)reqReal(j, key); }
inline void mustBeInt(const json& j, const char* key) { (void)reqInt(j, key); }

inline std::optional<bool> optBool(const json& j, const char* key) {
  auto v = field(j, key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) fail(key);
  return v->get<bool>();
}
inline bool reqBool(const json& j, const char* key) {
  auto v = optBool(j, key);
  if (!v) fail(key);
  return *v;
}
inline bool boolOr(const json& j, const char* key, bool fallback) { return optBool(j, key).value_or(fallback); }
// True only for a JSON true; anything else (including other types) is false.
inline bool exactlyTrue(const json& j, const char* key) {
  auto v = field(j, key);
  return v && v->is_boolean() && v->get<bool>();
}

// Far-off values are held at the ends of the clock's range instead of
// overflowing it.
inline constexpr long long kFarOff = 9'000'000'000LL;  // seconds: about the years 1685 and 2255
inline Time fromUnix(long long seconds) {
  if (seconds > kFarOff) seconds = kFarOff;
  if (seconds < -kFarOff) seconds = -kFarOff;
  return Time(std::chrono::seconds(seconds));
}
inline std::optional<Time> optUnix(const json& j, const char* key) {
  auto v = optInt(j, key);
  if (!v) return std::nullopt;
  return fromUnix(*v);
}
inline Time reqUnix(const json& j, const char* key) { return fromUnix(reqInt(j, key)); }

}  // namespace quorvel::jsonread
