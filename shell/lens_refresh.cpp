#include "shell/lens_refresh.h"

#include "shell/lens.h"
#include "shell/magnification.h"
#include "shell/session_watch.h"
#include "shell/shell_state.h"
#include "shell/topmost.h"

bool LensRefreshHighResolutionAllowed = true;

namespace {

// The monitor's rate as the system reports it; 0 and 1 mean the hardware's default.
DWORD MonitorRefreshHz(HMONITOR monitor) {
  MONITORINFOEXA info = {};
  info.cbSize = sizeof(info);
  if (monitor == nullptr || !GetMonitorInfoA(monitor, &info)) return 0;
  DEVMODEA mode = {};
  mode.dmSize = sizeof(mode);
  if (!EnumDisplaySettingsA(info.szDevice, ENUM_CURRENT_SETTINGS, &mode)) return 0;
  return mode.dmDisplayFrequency;
}

}  // namespace

LensRefreshCalls LensRefreshSystem = {MonitorRefreshHz, ::PostMessageA};

namespace {

// Documented values that the installed headers may lack.
constexpr DWORD CreateWaitableTimerHighResolution = 0x00000002;
constexpr GUID ConsoleDisplayState = {
    0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
constexpr UINT RefreshMessage = WM_APP + 0x4C;
constexpr UINT_PTR UserTimerId = 1;

struct RefreshRecord {
  HWND Window = nullptr;
  LensClock Clock = LensClock::None;
  bool Running = false;
  bool Locked = false;
  bool DisplayOff = false;
  double PeriodMs = 1000.0 / 60.0;
  HMONITOR Monitor = nullptr;  // the one PeriodMs was taken from
  DWORD MonitorLookMs = 0;
  // The clock thread's.
  HANDLE Thread = nullptr;
  HANDLE Timer = nullptr;
  HANDLE Stop = nullptr;
  HANDLE Dispatching = nullptr;  // set while the main loop dispatches a message
  bool DispatchingSet = false;
  volatile LONG Posted = 0;  // a refresh message waits in the queue: post no second one
  bool SessionNotifications = false;
  HPOWERNOTIFY Power = nullptr;
};

RefreshRecord Refresh;

HMONITOR LensMonitor() {
  return ShellState.MainWindow != nullptr
             ? MonitorFromWindow(ShellState.MainWindow, MONITOR_DEFAULTTOPRIMARY)
             : MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
}

// The period of the monitor that holds the lens (noted in Refresh.Monitor).
double DisplayPeriodMs() {
  Refresh.Monitor = LensMonitor();
  DWORD hz = LensRefreshSystem.RefreshHz(Refresh.Monitor);
  if (hz <= 1) hz = 60;
  if (hz < 24) hz = 24;
  if (hz > 500) hz = 500;
  return 1000.0 / hz;
}

// Between messages the main loop waits on the timer itself (WaitForMessageOrRefresh); while
// it dispatches one, and so inside any modal loop that message starts, this thread takes
// the ticks and posts them, so the modal loop dispatches the refresh. A hop through a
// thread at every frame would cost about half a per cent of a core under Wine.
DWORD WINAPI ClockThread(void*) {
  for (;;) {
    HANDLE dispatching[2] = {Refresh.Stop, Refresh.Dispatching};
    if (WaitForMultipleObjects(2, dispatching, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return 0;
    HANDLE tick[2] = {Refresh.Stop, Refresh.Timer};
    if (WaitForMultipleObjects(2, tick, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return 0;
    if (InterlockedCompareExchange(&Refresh.Posted, 1, 0) == 0 &&
        !LensRefreshSystem.PostMessage(Refresh.Window, RefreshMessage, 0, 0)) {
      // Not queued (a full queue): no message will clear the mark, so the next tick posts
      // again; left set, no modal loop would refresh for the rest of the session.
      InterlockedExchange(&Refresh.Posted, 0);
    }
  }
}

// A periodic timer's period is whole milliseconds: the display's period rounded down, so
// no frame is missed (16 ms at 60 Hz, 6 ms at 144 Hz).
LONG PeriodWholeMs() {
  const LONG ms = static_cast<LONG>(Refresh.PeriodMs);
  return ms > 1 ? ms : 1;
}

void ArmClock(bool run) {
  if (!run) {
    CancelWaitableTimer(Refresh.Timer);
    return;
  }
  LARGE_INTEGER due;
  due.QuadPart = -static_cast<LONGLONG>(PeriodWholeMs()) * 10000;  // relative, 100 ns units
  SetWaitableTimer(Refresh.Timer, &due, PeriodWholeMs(), nullptr, nullptr, FALSE);
}

bool LensWanted() {
  const HWND main = ShellState.MainWindow;
  return !LensRefreshesItself() && main != nullptr && IsWindowVisible(main) && !IsIconic(main) &&
         !Refresh.Locked && !Refresh.DisplayOff;
}

void SetRunning(bool run) {
  if (run == Refresh.Running) return;
  Refresh.Running = run;
  if (Refresh.Clock == LensClock::HighResolution) {
    ArmClock(run);
  } else if (Refresh.Clock == LensClock::UserTimer) {
    if (run) {
      const UINT ms = static_cast<UINT>(Refresh.PeriodMs);
      SetTimer(Refresh.Window, UserTimerId, ms > USER_TIMER_MINIMUM ? ms : USER_TIMER_MINIMUM,
               nullptr);
    } else {
      KillTimer(Refresh.Window, UserTimerId);
    }
  }
}

void SetPeriod(double ms) {
  Refresh.PeriodMs = ms;
  if (Refresh.Running) {
    SetRunning(false);
    SetRunning(true);
  }
}

// A lens moved to a monitor of another rate takes that rate; the look costs a call into
// the system, so at most every MonitorLookIntervalMs.
constexpr DWORD MonitorLookIntervalMs = 250;

void FollowMonitor() {
  const DWORD now = GetTickCount();
  if (Refresh.MonitorLookMs != 0 && now - Refresh.MonitorLookMs < MonitorLookIntervalMs) return;
  Refresh.MonitorLookMs = now;
  if (LensMonitor() != Refresh.Monitor) SetPeriod(DisplayPeriodMs());
}

void Tick() {
  if (!LensWanted()) {
    SetRunning(false);
    return;
  }
  FollowMonitor();
  KeepWindowOnTop(ShellState.MainWindow);
  RefreshLens();
}

LRESULT CALLBACK RefreshProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case RefreshMessage:
      InterlockedExchange(&Refresh.Posted, 0);
      Tick();
      return 0;
    case WM_TIMER:
      if (wParam == UserTimerId) Tick();
      return 0;
    case WM_WTSSESSION_CHANGE:
      if (wParam == WTS_SESSION_LOCK) Refresh.Locked = true;
      if (wParam == WTS_SESSION_UNLOCK) Refresh.Locked = false;
      SetRunning(LensWanted());
      return 0;
    case WM_POWERBROADCAST:
      if (wParam == PBT_POWERSETTINGCHANGE && lParam != 0) {
        const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(lParam);
        if (IsEqualGUID(setting->PowerSetting, ConsoleDisplayState) &&
            setting->DataLength >= sizeof(DWORD)) {
          DWORD state;
          CopyMemory(&state, setting->Data, sizeof state);
          Refresh.DisplayOff = state == 0;  // 1 on, 2 dimmed: still seen
          SetRunning(LensWanted());
        }
      }
      return TRUE;
    case WM_DISPLAYCHANGE:
      // A rate may have changed, or the monitors themselves.
      SetPeriod(DisplayPeriodMs());
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

void RegisterNotifications() {
  Refresh.SessionNotifications = RegisterSessionNotifications(Refresh.Window);
  Refresh.Power = RegisterPowerSettingNotification(Refresh.Window, &ConsoleDisplayState,
                                                   DEVICE_NOTIFY_WINDOW_HANDLE);
}

void StartClock() {
  if (LensRefreshHighResolutionAllowed) {
    Refresh.Timer = CreateWaitableTimerExW(nullptr, nullptr, CreateWaitableTimerHighResolution,
                                           TIMER_ALL_ACCESS);
  }
  if (Refresh.Timer != nullptr) {
    Refresh.Stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Refresh.Dispatching = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (Refresh.Stop != nullptr && Refresh.Dispatching != nullptr) {
      Refresh.Thread = CreateThread(nullptr, 0, ClockThread, nullptr, 0, nullptr);
    }
    if (Refresh.Thread != nullptr) {
      Refresh.Clock = LensClock::HighResolution;
      return;
    }
    for (HANDLE* h : {&Refresh.Timer, &Refresh.Stop, &Refresh.Dispatching}) {
      if (*h != nullptr) CloseHandle(*h);
      *h = nullptr;
    }
  }
  Refresh.Clock = LensClock::UserTimer;
}

}  // namespace

bool StartLensRefresh() {
  StopLensRefresh();
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = RefreshProc;
  wc.hInstance = instance;
  wc.lpszClassName = LensRefreshClass;
  RegisterClassA(&wc);
  // A hidden top-level window, not a message-only one: session and power notifications
  // go to windows the system can address.
  Refresh.Window = CreateWindowExA(WS_EX_TOOLWINDOW, LensRefreshClass, "", WS_POPUP, 0, 0, 0, 0,
                                   nullptr, nullptr, instance, nullptr);
  if (Refresh.Window == nullptr) return false;
  Refresh.PeriodMs = DisplayPeriodMs();
  if (LensRefreshesItself()) return true;
  RegisterNotifications();
  StartClock();
  SetRunning(LensWanted());
  return true;
}

void StopLensRefresh() {
  SetRunning(false);
  if (Refresh.Thread != nullptr) {
    SetEvent(Refresh.Stop);
    WaitForSingleObject(Refresh.Thread, INFINITE);
    CloseHandle(Refresh.Thread);
  }
  for (HANDLE h : {Refresh.Timer, Refresh.Stop, Refresh.Dispatching}) {
    if (h != nullptr) CloseHandle(h);
  }
  if (Refresh.Power != nullptr) UnregisterPowerSettingNotification(Refresh.Power);
  if (Refresh.SessionNotifications) UnregisterSessionNotifications(Refresh.Window);
  if (Refresh.Window != nullptr) {
    DestroyWindow(Refresh.Window);
    UnregisterClassA(LensRefreshClass, GetModuleHandleA(nullptr));
  }
  Refresh = {};
}

void RestartLensRefresh() {
  if (Refresh.Window != nullptr) StartLensRefresh();
}

void FollowLensVisibility() {
  if (Refresh.Clock == LensClock::None || Refresh.Running) return;
  if (LensWanted()) FollowMonitor();
  SetRunning(LensWanted());
}

void FollowLensMonitor() {
  if (Refresh.Window != nullptr) FollowMonitor();
}

void BeginLensDispatch() {
  if (Refresh.Clock == LensClock::HighResolution && Refresh.Running) {
    SetEvent(Refresh.Dispatching);
    Refresh.DispatchingSet = true;
  }
}

void EndLensDispatch() {
  if (!Refresh.DispatchingSet) return;
  ResetEvent(Refresh.Dispatching);
  Refresh.DispatchingSet = false;
}

void WaitForMessageOrRefresh() {
  if (Refresh.Clock == LensClock::HighResolution && Refresh.Running) {
    if (MsgWaitForMultipleObjectsEx(1, &Refresh.Timer, INFINITE, QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0) {
      Tick();
    }
    return;
  }
  MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

bool IsLensRefreshMessage(const MSG& message) {
  return message.hwnd != nullptr && message.hwnd == Refresh.Window;
}

LensClock LensRefreshClock() { return Refresh.Clock; }
bool LensRefreshRunning() { return Refresh.Running; }
double LensRefreshPeriodMs() { return Refresh.PeriodMs; }
