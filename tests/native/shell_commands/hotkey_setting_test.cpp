/*
 * Runs one table of hotkeys through HotkeyUsable and HotkeyLabel, so a refused hotkey is held to
 * an exact label just as an accepted one is.
 */
#include "rules/hotkey_setting.h"

#include <gtest/gtest.h>

namespace {

namespace M = HotkeyModifier;

// Which hotkeys the program registers, and how the messages name them.
TEST(HotkeySetting, UsableHotkeysAndTheirLabels) {
  // A key alone or with only Shift is refused. The row with the extra bit 0x4000 is refused too,
  // while its label leaves that bit out. Key codes without a name are printed in decimal, so 0x21
  // becomes "key 33".
  const struct {
    HotkeySetting Hotkey;
    bool Usable;
    const char* Label;
  } cases[] = {
      {DefaultWholeDesktopHotkey, true, "Win+Alt+W"},
      {DefaultShowLensHotkey, true, "Win+Alt+L"},
      {{'Q', M::Control | M::Alt | M::Shift}, true, "Ctrl+Alt+Shift+Q"},
      {{0x75, M::Win}, true, "Win+F6"},
      {{0x21, M::Alt}, true, "Alt+key 33"},
      {{'W', 0}, false, "W"},
      {{'W', M::Shift}, false, "Shift+W"},
      {{0, M::Win | M::Alt}, false, "Win+Alt+key 0"},
      {{0x09, M::Alt}, false, "Alt+key 9"},
      {{0x09, M::Win | M::Alt}, false, "Win+Alt+key 9"},
      {{0x1B, M::Control}, false, "Ctrl+key 27"},
      {{0x1B, M::Alt}, false, "Alt+key 27"},
      {{'L', M::Win}, false, "Win+L"},
      {{'L', M::Win | M::Shift}, false, "Win+Shift+L"},
      {{0x2E, M::Control | M::Alt}, false, "Ctrl+Alt+key 46"},
      {{0x7B, M::Alt}, false, "Alt+F12"},
      {{0x5B, M::Alt}, false, "Alt+key 91"},
      {{0x12, M::Win}, false, "Win+key 18"},
      {{'W', 0x4000 | M::Alt}, false, "Alt+W"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HotkeyUsable(c.Hotkey), c.Usable) << c.Label;
    EXPECT_EQ(HotkeyLabel(c.Hotkey), c.Label);
  }
}

}  // namespace
