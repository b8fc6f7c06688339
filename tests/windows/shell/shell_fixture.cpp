#include "tests/windows/shell/shell_fixture.h"

#include <cstdio>

#include "shell/magnification.h"
#include "shell/startup.h"
#include "transform/custom_transform.h"
#include "transform/transform_settings.h"
#include "tests/windows/transform_session.h"

void ShellWindows::ResetRecords() {
  ShellState = {};
  ResetTransformSession();
  for (int key : {VK_LCONTROL, VK_RCONTROL, VK_LSHIFT, VK_RSHIFT}) SetKey(key, false);
  ShellState.WindowRect = StartRectangle();
}

void ShellWindows::CreateWindowsNow() {
  ASSERT_TRUE(LensInitialize());
  StartTransformSession();
  ASSERT_TRUE(CreateShellWindows(GetModuleHandleA(nullptr), SW_SHOWNORMAL));
}

ColorEffectMatrix ShellWindows::ShownEffect() { return Session().Effect; }

void ShellWindows::TearDown() {
  for (int key : {VK_LCONTROL, VK_RCONTROL, VK_LSHIFT, VK_RSHIFT}) SetKey(key, false);
  DestroyShellWindows();
  LensUninitialize();
  ShellState = {};
  ResetTransformSession();
}

void ShellWindows::SetKey(int key, bool down) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[key] = down ? 0x80 : 0;
  SetKeyboardState(keys);
}

RECT ShellWindows::StartRectangle() {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  const int left = (w - 500) / 2, top = (h - 400) / 2;
  return {left, top, left + 500, top + 400};
}

RECT ShellWindows::Outer(HWND window) {
  RECT r = {};
  GetWindowRect(window, &r);
  return r;
}

std::string ShellWindows::Title(HWND window) {
  char text[256] = {};
  GetWindowTextA(window, text, sizeof(text));
  return text;
}

::testing::AssertionResult SameRect(const RECT& a, const RECT& e) {
  if (EqualRect(&a, &e)) return ::testing::AssertionSuccess();
  char text[160];
  std::snprintf(text, sizeof(text), "(%ld, %ld, %ld, %ld), expected (%ld, %ld, %ld, %ld)", a.left,
                a.top, a.right, a.bottom, e.left, e.top, e.right, e.bottom);
  return ::testing::AssertionFailure() << text;
}
