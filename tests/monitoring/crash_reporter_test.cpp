/*
 * Checks that crash_reporter::scrub masks e-mail addresses, IP addresses and lower-case hyphenated
 * hex identifiers inside exception values and breadcrumb messages, removes the user, and keeps
 * every entry. It also checks that reporting is off in the delivered build. Each pattern case puts
 * one input into both fields of a single event, so exception values and breadcrumbs are held to
 * the same rules.
 */
#include <gtest/gtest.h>

#include "monitoring/crash_reporter.h"

namespace quorvel {
namespace {

struct ScrubCase {
  std::string in;
  std::string out;
};

class ScrubText : public ::testing::TestWithParam<ScrubCase> {};

TEST_P(ScrubText, MasksPersonalDataInExceptionsAndBreadcrumbs) {
  ErrorEvent event;
  event.exceptions.push_back({"Exception", GetParam().in});
  event.breadcrumbs.push_back({GetParam().in});
  crash_reporter::scrub(event);
  EXPECT_EQ(event.exceptions[0].value, GetParam().out);
  EXPECT_EQ(event.breadcrumbs[0].message, GetParam().out);
}

// Only a four-part dotted address becomes [ip] and its port stays. Three-part version numbers and
// the empty string pass unchanged.
INSTANTIATE_TEST_SUITE_P(
    Patterns, ScrubText,
    ::testing::Values(
        ScrubCase{"нет связи для ivan.petrov+vpn@mail.example.ru", "нет связи для [email]"},
        ScrubCase{"connect 192.168.10.254:443 failed", "connect [ip]:443 failed"},
        ScrubCase{"ticket 123e4567-e89b-12d3-a456-426614174000 lost", "ticket [id] lost"},
        // Case-sensitive: an upper-case identifier stays.
        ScrubCase{"ticket 123E4567-E89B-12D3-A456-426614174000", "ticket 123E4567-E89B-12D3-A456-426614174000"},
        // The e-mail pattern runs first, so an address made of digits is an e-mail.
        ScrubCase{"a@1.2.3.4 and 10.0.0.1", "[email] and [ip]"},
        ScrubCase{"version 1.2.3 build 45", "version 1.2.3 build 45"},
        ScrubCase{"", ""}));

// Entries with no text stay as entries without a value, and scrub hands back the very event it was
// given.
TEST(Scrub, RemovesTheUserAndKeepsEveryEntry) {
  ErrorEvent event;
  // All three user fields go with the user, not just the ones matching a pattern.
  event.user = ErrorEvent::User{"42", "a@b.cd", "10.1.1.1"};
  event.exceptions.push_back({"Exception", std::nullopt});
  event.exceptions.push_back({"Exception", "x 8.8.4.4"});
  event.breadcrumbs.push_back({std::nullopt});
  ErrorEvent& same = crash_reporter::scrub(event);
  EXPECT_EQ(&same, &event) << "the event is changed in place, never dropped";
  EXPECT_FALSE(event.user.has_value());
  ASSERT_EQ(event.exceptions.size(), 2u);
  EXPECT_FALSE(event.exceptions[0].value.has_value());
  EXPECT_EQ(event.exceptions[1].value, "x [ip]");
  ASSERT_EQ(event.breadcrumbs.size(), 1u);
}

// The build under test must report nothing.
TEST(RunGuarded, DeliveredBuildHasReportingOff) { EXPECT_FALSE(crash_reporter::reportingEnabled()); }

}  // namespace
}  // namespace quorvel
