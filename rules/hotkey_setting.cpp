/*
 * Filters hotkeys in two stages: the decoders check each stored number on its own and fall back to
 * the current value, then HotkeyUsable judges key and modifiers together. A setting can pass both
 * decoders and still be refused, as Win+L is. HotkeyLabel checks nothing, so it also names hotkeys
 * that are off or refused.
 */
#include "rules/hotkey_setting.h"

namespace {

namespace M = HotkeyModifier;

// Virtual-key codes (their documented values).
constexpr int32_t Tab = 0x09, Shift = 0x10, Control = 0x11, Menu = 0x12, Escape = 0x1B,
                  Delete = 0x2E, LeftWin = 0x5B, RightWin = 0x5C, F1 = 0x70, F12 = 0x7B, F24 = 0x87,
                  LeftShift = 0xA0, RightMenu = 0xA5;

bool IsModifierKey(int32_t key) {
  return key == Shift || key == Control || key == Menu || key == LeftWin || key == RightWin ||
         (key >= LeftShift && key <= RightMenu);
}

std::string KeyName(int32_t key) {
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
    return std::string(1, static_cast<char>(key));
  }
  if (key >= F1 && key <= F24) return "F" + std::to_string(key - F1 + 1);
  return "key " + std::to_string(key);
}

}  // namespace

int32_t DecodeHotkeyKey(int32_t stored, int32_t current) {
  return stored >= 0 && stored <= 254 ? stored : current;
}

int32_t DecodeHotkeyModifiers(int32_t stored, int32_t current) {
  // A negative number has bits outside the mask, so it is refused here too.
  if ((stored & ~M::All) != 0 || (stored & (M::Alt | M::Control | M::Win)) == 0) return current;
  return stored;
}

bool HotkeyUsable(const HotkeySetting& h) {
  const int32_t m = h.Modifiers;
  if (h.Key <= 0 || h.Key > 254 || IsModifierKey(h.Key)) return false;
  if ((m & ~M::All) != 0 || (m & (M::Alt | M::Control | M::Win)) == 0) return false;
  if (h.Key == F12) return false;
  if ((h.Key == Tab || h.Key == Escape) && (m & (M::Alt | M::Control)) != 0) return false;
  // The mask ignores Shift, so Win+Shift+L is refused as well, while Win+Alt+L, the default for
  // showing the lens, passes.
  if (h.Key == 'L' && (m & M::Win) != 0 && (m & ~(M::Win | M::Shift)) == 0) return false;
  if (h.Key == Delete && (m & (M::Alt | M::Control)) == (M::Alt | M::Control)) return false;
  return true;
}

std::string HotkeyLabel(const HotkeySetting& h) {
  std::string label;
  if (h.Modifiers & M::Win) label += "Win+";
  if (h.Modifiers & M::Control) label += "Ctrl+";
  if (h.Modifiers & M::Alt) label += "Alt+";
  if (h.Modifiers & M::Shift) label += "Shift+";
  return label + KeyName(h.Key);
}
