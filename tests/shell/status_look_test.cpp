/*
 * Checks statusChipLook against a table: each of four connection statuses maps to a chip color, a
 * label, a text color and a glow flag. Only connected glows, and only disconnected has a text
 * color that differs from its chip color.
 */
#include "shell/status_look.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(StatusChipLookTable, EachConnectionStatus) {
  struct Row {
    VpnStatus status;
    Color color;
    const char* text;
    Color textColor;
    bool glow;
  };
  const Row rows[] = {
      {VpnStatus::connected, palette::success, "Защищено", palette::success, true},
      {VpnStatus::connecting, palette::warning, "Подключение…", palette::warning, false},
      {VpnStatus::error, palette::danger, "Ошибка", palette::danger, false},
      {VpnStatus::disconnected, palette::dimText, "Не подключено", palette::mutedText, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    StatusChipLook look = statusChipLook(r.status);
    EXPECT_EQ(look.color, r.color);
    EXPECT_STREQ(look.text, r.text);
    EXPECT_EQ(look.textColor, r.textColor);
    EXPECT_EQ(look.glow, r.glow);
  }
}

}  // namespace
}  // namespace quorvel
