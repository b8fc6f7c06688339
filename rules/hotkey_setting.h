#pragma once

// The program's global hotkeys as stored settings: a virtual key and the modifiers
// RegisterHotKey takes, and which of them the program refuses to register.

#include <cstdint>
#include <string>

// RegisterHotKey's modifier bits (their documented values); MOD_NOREPEAT is always added by
// the shell and never stored.
namespace HotkeyModifier {
constexpr int32_t Alt = 0x1;
constexpr int32_t Control = 0x2;
constexpr int32_t Shift = 0x4;
constexpr int32_t Win = 0x8;
constexpr int32_t All = Alt | Control | Shift | Win;
}  // namespace HotkeyModifier

struct HotkeySetting {
  int32_t Key = 0;  // virtual-key code; 0: the hotkey is off
  int32_t Modifiers = 0;
};

constexpr HotkeySetting DefaultWholeDesktopHotkey = {'W',
                                                     HotkeyModifier::Win | HotkeyModifier::Alt};
constexpr HotkeySetting DefaultShowLensHotkey = {'L', HotkeyModifier::Win | HotkeyModifier::Alt};

// A stored key: 0 turns the hotkey off, 1 to 254 is a virtual key; anything else keeps the
// current one.
int32_t DecodeHotkeyKey(int32_t stored, int32_t current);

// Stored modifiers: only the four bits, and at least Alt, Ctrl or Win (Shift alone or
// nothing would take a typing key from every program); anything else keeps the current ones.
int32_t DecodeHotkeyModifiers(int32_t stored, int32_t current);

// False for a hotkey that is off, a modifier key as the key, or a combination Windows keeps
// for itself or that every program expects to mean what it always means (Alt+Tab, Alt+Esc,
// Ctrl+Esc, Win+L, Ctrl+Alt+Del, F12, which the debugger takes).
bool HotkeyUsable(const HotkeySetting& hotkey);

// "Win+Alt+W", as the user guide and the messages name it.
std::string HotkeyLabel(const HotkeySetting& hotkey);
