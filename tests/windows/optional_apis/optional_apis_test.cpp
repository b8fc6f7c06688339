// Every function the program looks up at run time, or that is newer than Windows 7, called
// the way the program calls it: each either works, fails as it is documented to fail (and
// the program copes), or is one the program takes for absent. A Wine whose DLL exports a
// stub that aborts ends this test at that call. Each case prints what it measured, under
// "measured:", for the notes on Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "rules/display_scale.h"
#include "shell/dpi.h"
#include "shell/lens_window.h"
#include "shell/magnification.h"
#include "shell/own_renderer.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "shell/system_dlls.h"
#include "tests/windows/transform_session.h"
#include "transform/transform_settings.h"

namespace {

void Measured(const char* api, const std::string& text) {
  std::printf("measured: %s: %s\n", api, text.c_str());
  std::fflush(stdout);
}

std::string Hex(unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", value);
  return text;
}

template <typename T>
T Proc(HMODULE module, const char* name) {
  return module != nullptr
             ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)))
             : nullptr;
}

// The module as the program loads it, and what kind it is.
struct SystemDll {
  HMODULE Module = nullptr;
  bool WineBuiltin = false;
  explicit SystemDll(const char* name) {
    Module = GetModuleHandleA(name);
    if (Module == nullptr) {
      Module = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
      Owned = Module != nullptr;
    }
    WineBuiltin = IsWineBuiltinModule(Module);
  }
  ~SystemDll() {
    if (Owned) FreeLibrary(Module);
  }
  SystemDll(const SystemDll&) = delete;
  SystemDll& operator=(const SystemDll&) = delete;
  std::string Kind() const {
    return Module == nullptr ? "no DLL" : WineBuiltin ? "Wine builtin" : "not a Wine builtin";
  }

 private:
  bool Owned = false;
};

void Pump(DWORD ms) {
  const DWORD start = GetTickCount();
  do {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    Sleep(5);
  } while (GetTickCount() - start < ms);
}

// A shown top-level window of one colour, as the program's windows are: top-most popups.
class ColorWindow {
 public:
  ColorWindow(const RECT& r, COLORREF color) {
    static bool registered = false;
    if (!registered) {
      WNDCLASSA c = {};
      c.lpfnWndProc = DefWindowProcA;
      c.hInstance = GetModuleHandleA(nullptr);
      c.lpszClassName = "OptionalApisWindow";
      registered = RegisterClassA(&c) != 0;
    }
    Brush = CreateSolidBrush(color);
    Window = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "OptionalApisWindow", "probe",
                             WS_POPUP, r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
    SetClassLongPtrA(Window, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(Brush));
    ShowWindow(Window, SW_SHOWNOACTIVATE);
    UpdateWindow(Window);
    Pump(100);
  }
  ~ColorWindow() {
    DestroyWindow(Window);
    DeleteObject(Brush);
  }
  ColorWindow(const ColorWindow&) = delete;
  ColorWindow& operator=(const ColorWindow&) = delete;
  HWND Window = nullptr;

 private:
  HBRUSH Brush = nullptr;
};

// Wine's magnification.dll aborts in MagInitialize: it must count as no DLL, as under Wine 8,
// where there is none. Only a DLL that is not Wine's own is the system's API.
TEST(OptionalApis, MagnificationIsUsedOnlyWhereItIsTheSystems) {
  const SystemDll dll("Magnification.dll");
  const bool exports = Proc<FARPROC>(dll.Module, "MagInitialize") != nullptr;
  Measured("Magnification.dll", dll.Kind() + (exports ? ", MagInitialize exported" : ""));
  ShellState = {};
  ResetTransformSession();
  ASSERT_TRUE(LensInitialize());
  const bool system = dll.Module != nullptr && !dll.WineBuiltin;
  EXPECT_EQ(LensUsesStandIn(), !system) << dll.Kind();
  Measured("Magnification.dll",
           LensUsesStandIn() ? "the lens takes the stand-in" : "the lens takes the API");
  LensUninitialize();
}

// Windows 10 knows no corner preference (E_INVALIDARG), Windows 11 does; the peek attribute
// is older. The program asks for both and reads neither answer.
TEST(OptionalApis, DwmWindowAttributesAnswerAndTheWindowLivesOn) {
  const SystemDll dll("dwmapi.dll");
  const LensDwmSetWindowAttributeProc set = LoadDwmSetWindowAttribute();
  Measured("dwmapi.dll", dll.Kind());
  if (set == nullptr) {
    Measured("DwmSetWindowAttribute", "absent: nothing is asked");
    return;
  }
  ColorWindow window({40, 40, 140, 140}, RGB(0, 0, 255));
  const DWORD corner = 1;  // DWMWCP_DONOTROUND
  const BOOL excluded = TRUE;
  const HRESULT cornerResult = set(window.Window, 33, &corner, sizeof corner);
  const HRESULT peekResult = set(window.Window, 12, &excluded, sizeof excluded);
  Measured("DwmSetWindowAttribute",
           "corner preference " + Hex(cornerResult) + ", excluded from peek " + Hex(peekResult));
  ApplyLensWindowAttributes(window.Window, set);
  EXPECT_TRUE(IsWindowVisible(window.Window));
}

// The program flushes before it reads the screen; it reads no answer (DWM_E_COMPOSITIONDISABLED
// where composition is off). The call must come back, as it does at every frame.
TEST(OptionalApis, DwmFlushComesBack) {
  const SystemDll dll("dwmapi.dll");
  typedef HRESULT(WINAPI * DwmFlushProc)();
  const auto flush = Proc<DwmFlushProc>(dll.Module, "DwmFlush");
  if (flush == nullptr) {
    Measured("DwmFlush", "absent");
    return;
  }
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  HRESULT result = S_OK;
  constexpr int Calls = 10;
  QueryPerformanceCounter(&start);
  for (int i = 0; i < Calls; ++i) result = flush();
  QueryPerformanceCounter(&end);
  const double ms = (end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart / Calls;
  char text[96];
  std::snprintf(text, sizeof text, "%s, %.3f ms a call", Hex(result).c_str(), ms);
  Measured("DwmFlush", text);
  EXPECT_TRUE(result == S_OK || result == static_cast<HRESULT>(0x80263001)) << Hex(result);
}

// The capture exclusion: ntdll's version says whether to ask (Windows 10 2004 and later),
// SetWindowDisplayAffinity may refuse, and where it accepts only a capture tells whether the
// window is left out. The exact-colours lens reads the screen directly only where it is.
TEST(OptionalApis, CaptureExclusionIsTrustedOnlyWhereACaptureLeavesTheWindowOut) {
  const SystemDll ntdll("ntdll.dll");
  typedef LONG(WINAPI * RtlGetVersionProc)(OSVERSIONINFOW*);
  const auto version = Proc<RtlGetVersionProc>(ntdll.Module, "RtlGetVersion");
  ASSERT_NE(version, nullptr) << "ntdll exports it since Windows 2000";
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  const LONG status = version(&info);
  EXPECT_EQ(status, 0);
  Measured("RtlGetVersion", Hex(static_cast<unsigned long>(status)) + ", " +
                                std::to_string(info.dwMajorVersion) + "." +
                                std::to_string(info.dwMinorVersion) + "." +
                                std::to_string(info.dwBuildNumber));
  const bool available = SystemCapture.ExclusionAvailable();
  EXPECT_EQ(available,
            info.dwMajorVersion > 10 || (info.dwMajorVersion == 10 && info.dwBuildNumber >= 19041));

  const RECT area = {300, 200, 420, 300};
  ColorWindow window(area, RGB(255, 0, 0));
  const RECT inner = {area.left + 20, area.top + 20, area.right - 20, area.bottom - 20};
  const auto redShare = [&inner] {
    std::vector<uint32_t> pixels;
    if (!SystemCapture.Capture(inner, pixels) || pixels.empty()) return -1.0;
    size_t red = 0;
    for (uint32_t p : pixels) red += p == 0xFF0000;
    return static_cast<double>(red) / pixels.size();
  };
  EXPECT_GT(redShare(), 0.9) << "the window shows in a capture before it is excluded";

  SetLastError(0);
  const bool set = SystemCapture.SetAffinity(window.Window, LensAffinityExcludeFromCapture);
  const DWORD error = GetLastError();
  DWORD readBack = 0xFFFFFFFF;
  const BOOL read = GetWindowDisplayAffinity(window.Window, &readBack);
  Pump(100);
  const double shareExcluded = redShare();
  char text[160];
  std::snprintf(text, sizeof text,
                "WDA_EXCLUDEFROMCAPTURE %s (error %lu); GetWindowDisplayAffinity %d, %s; "
                "window in a capture after: %.0f %%",
                set ? "TRUE" : "FALSE", set ? 0ul : error, read, Hex(readBack).c_str(),
                shareExcluded * 100);
  Measured("SetWindowDisplayAffinity", text);
  if (!set) {
    EXPECT_NE(error, 0u) << "a refusal says why";
  }
  const bool honoured = set && shareExcluded >= 0 && shareExcluded < 0.1;
  SystemCapture.SetAffinity(window.Window, LensAffinityNone);

  // What the program makes of it: the exact-colours lens over the real system.
  ShellState = {};
  ResetTransformSession();
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  ShellState.WindowRect = {(w - 500) / 2, (h - 400) / 2, (w + 500) / 2, (h + 400) / 2};
  OwnCapture = SystemCapture;
  ASSERT_TRUE(LensInitialize());
  StartTransformSession();
  ASSERT_TRUE(CreateShellWindows(GetModuleHandleA(nullptr), SW_SHOWNORMAL));
  Pump(100);
  SendMessageA(ShellState.MainWindow, WM_KEYDOWN, 'X', 0);
  EXPECT_TRUE(LensUsesOwnRenderer());
  const bool direct = LensReadsScreenDirectly();
  Measured("SetWindowDisplayAffinity", std::string("the exact-colours lens reads ") +
                                           (direct ? "the screen directly" : "its cache"));
  EXPECT_EQ(direct, available && honoured);
  SendMessageA(ShellState.MainWindow, WM_KEYDOWN, 'X', 0);
  DestroyShellWindows();
  LensUninitialize();
  ShellState = {};
  ResetTransformSession();
}

// GetDpiForWindow (Windows 10 1607): a window's DPI, 0 for no window. The program falls back
// to the screen's LOGPIXELSX where it has no answer.
TEST(OptionalApis, GetDpiForWindowAnswersForAWindowAndZeroForNone) {
  const SystemDll user32("user32.dll");
  typedef UINT(WINAPI * GetDpiForWindowProc)(HWND);
  const auto get = Proc<GetDpiForWindowProc>(user32.Module, "GetDpiForWindow");
  HDC screen = GetDC(nullptr);
  const int screenDpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  ColorWindow window({40, 40, 140, 140}, RGB(0, 255, 0));
  if (get == nullptr) {
    Measured("GetDpiForWindow", "absent");
    EXPECT_EQ(WindowDpi(window.Window), UsableDpi(static_cast<uint32_t>(screenDpi)));
    return;
  }
  const UINT forWindow = get(window.Window);
  const UINT forNone = get(nullptr);
  Measured("GetDpiForWindow", "window " + std::to_string(forWindow) + ", no window " +
                                  std::to_string(forNone) + ", screen LOGPIXELSX " +
                                  std::to_string(screenDpi));
  EXPECT_EQ(forNone, 0u);
  EXPECT_EQ(WindowDpi(window.Window), UsableDpi(forWindow != 0 ? forWindow : screenDpi));
  EXPECT_EQ(WindowDpi(nullptr), UsableDpi(static_cast<uint32_t>(screenDpi)));
}

// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION (Windows 10 1803): before it the call fails with
// ERROR_INVALID_PARAMETER and the lens's refresh takes SetTimer. Where it gives a timer, a
// periodic one must tick.
TEST(OptionalApis, HighResolutionTimerTicksOrIsRefusedAsDocumented) {
  SetLastError(0);
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, 0x00000002, TIMER_ALL_ACCESS);
  const DWORD error = GetLastError();
  if (timer == nullptr) {
    Measured("CreateWaitableTimerExW(HIGH_RESOLUTION)", "NULL, error " + std::to_string(error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return;
  }
  LARGE_INTEGER due;
  due.QuadPart = -16 * 10000;
  ASSERT_TRUE(SetWaitableTimer(timer, &due, 16, nullptr, nullptr, FALSE));
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  constexpr int Ticks = 30;
  int ticked = 0;
  for (int i = 0; i < Ticks; ++i) ticked += WaitForSingleObject(timer, 1000) == WAIT_OBJECT_0;
  QueryPerformanceCounter(&end);
  CancelWaitableTimer(timer);
  CloseHandle(timer);
  char text[96];
  std::snprintf(text, sizeof text, "a timer; %d of %d ticks, %.2f ms apart (16 asked)", ticked,
                Ticks, (end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart / Ticks);
  Measured("CreateWaitableTimerExW(HIGH_RESOLUTION)", text);
  EXPECT_EQ(ticked, Ticks);
}

LRESULT CALLBACK CountPowerBroadcasts(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_POWERBROADCAST && wParam == PBT_POWERSETTINGCHANGE) {
    ++*reinterpret_cast<int*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    return TRUE;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Session and display-state notifications: registration may fail (no Terminal Services,
// no such power setting), and nothing needs to arrive; the program then never pauses the
// lens for a lock or a display that is off, and unregisters only what it registered.
TEST(OptionalApis, SessionAndDisplayNotificationsRegisterOrRefuse) {
  WNDCLASSA c = {};
  c.lpfnWndProc = CountPowerBroadcasts;
  c.hInstance = GetModuleHandleA(nullptr);
  c.lpszClassName = "OptionalApisNotified";
  RegisterClassA(&c);
  // A hidden top-level window, as the lens's refresh window is.
  HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, c.lpszClassName, "", WS_POPUP, 0, 0, 0, 0,
                                nullptr, nullptr, c.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  int broadcasts = 0;
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&broadcasts));

  const SystemDll wts("wtsapi32.dll");
  typedef BOOL(WINAPI * RegisterProc)(HWND, DWORD);
  typedef BOOL(WINAPI * UnregisterProc)(HWND);
  const auto reg = Proc<RegisterProc>(wts.Module, "WTSRegisterSessionNotification");
  const auto unreg = Proc<UnregisterProc>(wts.Module, "WTSUnRegisterSessionNotification");
  if (reg == nullptr || unreg == nullptr) {
    Measured("WTSRegisterSessionNotification", wts.Kind() + ", absent");
  } else {
    SetLastError(0);
    const BOOL registered = reg(window, 0);  // NOTIFY_FOR_THIS_SESSION
    std::string text = wts.Kind() + ", " +
                       (registered ? "TRUE" : "FALSE, error " + std::to_string(GetLastError()));
    if (registered) {
      // The program reads no answer here: at its end nothing is left to undo.
      SetLastError(0);
      const BOOL unregistered = unreg(window);
      text += std::string(", unregister ") +
              (unregistered ? "TRUE" : "FALSE, error " + std::to_string(GetLastError()));
    }
    Measured("WTSRegisterSessionNotification", text);
  }

  const GUID displayState = {
      0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
  SetLastError(0);
  HPOWERNOTIFY power =
      RegisterPowerSettingNotification(window, &displayState, DEVICE_NOTIFY_WINDOW_HANDLE);
  const DWORD error = GetLastError();
  // Windows sends the setting's current value at once.
  Pump(200);
  const BOOL unregistered = power != nullptr ? UnregisterPowerSettingNotification(power) : FALSE;
  Measured("RegisterPowerSettingNotification(GUID_CONSOLE_DISPLAY_STATE)",
           std::string(power != nullptr ? "a handle" : "NULL, error " + std::to_string(error)) +
               ", " + std::to_string(broadcasts) + " broadcast(s) of the current state" +
               (power != nullptr ? std::string(", unregister ") + (unregistered ? "TRUE" : "FALSE")
                                 : std::string()));
  if (power != nullptr) {
    EXPECT_TRUE(unregistered);
  }
  DestroyWindow(window);
  UnregisterClassA(c.lpszClassName, c.hInstance);
}

// Direct3D 9 and D3DX are loaded at run time too: d3d9.dll is part of Windows, d3dx9_43.dll
// is not (the colour-space window then draws its text with its own font).
TEST(OptionalApis, Direct3D9ComesUpAndD3dxIsOptional) {
  const SystemDll d3d9("d3d9.dll");
  typedef void*(WINAPI * CreateProc)(UINT);
  const auto create = Proc<CreateProc>(d3d9.Module, "Direct3DCreate9");
  ASSERT_NE(create, nullptr) << "part of every Windows 10 and 11";
  IUnknown* direct3D = static_cast<IUnknown*>(create(32));  // D3D_SDK_VERSION
  EXPECT_NE(direct3D, nullptr);
  if (direct3D != nullptr) direct3D->Release();
  const SystemDll d3dx("d3dx9_43.dll");
  const bool font = Proc<FARPROC>(d3dx.Module, "D3DXCreateFontA") != nullptr;
  Measured("Direct3DCreate9", d3d9.Kind() + (direct3D != nullptr ? ", an object" : ", NULL"));
  Measured("D3DXCreateFontA", d3dx.Kind() + (font ? ", exported" : ", absent"));
}

// The program's one test of Wine, and of a module being Wine's own.
TEST(OptionalApis, WineIsRecognisedByItsNtdll) {
  const SystemDll ntdll("ntdll.dll");
  typedef const char*(CDECL * VersionProc)();
  const auto version = Proc<VersionProc>(ntdll.Module, "wine_get_version");
  Measured("wine_get_version", version != nullptr ? version() : "absent");
  EXPECT_EQ(RunsUnderWine(), version != nullptr);
  // Under Wine ntdll is its own builtin; on Windows no module is.
  EXPECT_EQ(ntdll.WineBuiltin, version != nullptr);
  EXPECT_FALSE(IsWineBuiltinModule(GetModuleHandleA(nullptr))) << "this test's own exe";
}

}  // namespace
