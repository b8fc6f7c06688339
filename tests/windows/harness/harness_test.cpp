// The Wine session the Windows suites run in: a display, a prefix without a
// window manager's delays, and a registry the tests may write.
#include <windows.h>

#include <gtest/gtest.h>

TEST(WineSession, ShowsAndDestroysATopLevelWindowQuickly) {
  HWND window = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "harness", WS_POPUP | WS_VISIBLE, 10, 10,
                                100, 80, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  RECT rect{};
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.right - rect.left, 100);
  DWORD start = GetTickCount();
  EXPECT_TRUE(DestroyWindow(window));
  // Without Managed=N a hidden window waits ~2 s for a window manager that never answers.
  EXPECT_LT(GetTickCount() - start, 1000u);
}

TEST(WineSession, ScreenIsReadable) {
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_GE(GetDeviceCaps(screen, HORZRES), 1024);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
  ReleaseDC(nullptr, screen);
}

TEST(WineSession, RegistryRoundTrip) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\ChromavueHarnessTest", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD value = 42, read = 0, size = sizeof read;
  ASSERT_EQ(RegSetValueExA(key, "Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof value),
            ERROR_SUCCESS);
  ASSERT_EQ(RegQueryValueExA(key, "Value", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(read, 42u);
  RegCloseKey(key);
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\ChromavueHarnessTest");
}
