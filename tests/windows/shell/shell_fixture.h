#pragma once

// The real windows of the program, created as at start (without the registry and without
// the message loop), driven by messages sent to them.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "shell/shell_state.h"
#include "transform/color_effect.h"

class ShellWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRecords();
    CreateWindowsNow();
  }
  void TearDown() override;

  // The two halves of SetUp, for fixtures that need custom transforms or option letters
  // before the windows exist.
  static void ResetRecords();
  static void CreateWindowsNow();

  // The matrix the session's last transform put on the lens.
  static ColorEffectMatrix ShownEffect();

  static LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessageA(window, message, wParam, lParam);
  }
  static LRESULT Key(WPARAM key, HWND window = nullptr) {
    return Send(window != nullptr ? window : ShellState.MainWindow, WM_KEYDOWN, key, 0);
  }
  static LRESULT Command(int id, HWND window = nullptr) {
    return Send(window != nullptr ? window : ShellState.MainWindow, WM_COMMAND,
                static_cast<WPARAM>(id), 0);
  }
  static LRESULT Wheel(bool up, HWND window = nullptr) {
    const WPARAM delta = up ? static_cast<WPARAM>(120u << 16)
                            : static_cast<WPARAM>(static_cast<uint32_t>(-120) << 16);
    return Send(window != nullptr ? window : ShellState.MainWindow, WM_MOUSEWHEEL, delta, 0);
  }
  // Holds (or releases) a modifier for the next messages: GetKeyState reads this table.
  static void SetKey(int key, bool down);

  // The main window's start rectangle: 500 x 400 centred on the primary screen.
  static RECT StartRectangle();
  static RECT Outer(HWND window);
  static std::string Title(HWND window);
  static LONG Style(HWND window) { return GetWindowLongA(window, GWL_STYLE); }
  static LONG ExStyle(HWND window) { return GetWindowLongA(window, GWL_EXSTYLE); }
  static bool Visible(HWND window) { return IsWindowVisible(window) != FALSE; }
};

// Compares rectangles with a readable message.
::testing::AssertionResult SameRect(const RECT& actual, const RECT& expected);
