#include "shell/startup.h"

#include <shellapi.h>

#include <cstring>
#include <string>

#include "color_space/color_space_view.h"
#include "shell/color_space_device.h"
#include "rules/command_ids.h"
#include "rules/option_letters.h"
#include "shell/dpi.h"
#include "shell/exact_colors.h"
#include "shell/lens.h"
#include "shell/lens_refresh.h"
#include "shell/lens_view_modes.h"
#include "shell/lens_window.h"
#include "shell/magnification.h"
#include "shell/main_window_proc.h"
#include "shell/program_directory.h"
#include "shell/menus.h"
#include "shell/monitors.h"
#include "shell/settings.h"
#include "shell/shell_state.h"
#include "shell/show_transform.h"
#include "shell/whole_desktop.h"
#include "shell/wine_direct3d.h"
#include "transform/custom_transform.h"
#include "transform/transform_settings.h"
#include "transform/lens_transform.h"

namespace {

void RegisterShellClass(HINSTANCE instance, const char* name, WNDPROC procedure) {
  WNDCLASSEXA c = {};
  c.cbSize = sizeof(c);
  c.style = CS_HREDRAW | CS_VREDRAW;
  c.lpfnWndProc = procedure;
  c.hInstance = instance;
  c.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IconResourceId));
  c.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  c.lpszClassName = name;
  RegisterClassExA(&c);
}

void UnregisterShellClasses() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  UnregisterClassA(MainClassName, instance);
  UnregisterClassA(SecondClassName, instance);
}

const char* ViewName(int32_t view) {
  switch (view) {
    case ViewCurvesId:
      return "Photoreceptor Response Curves";
    case ViewCubeId:
      return "RGB Cube";
    case ViewChromaticityId:
      return "Chromaticity Diagram";
    case ViewHelpId:
      return "Help";
    default:
      return nullptr;
  }
}

void SetCaptionIfChanged(HWND window, const char* text) {
  char current[200] = {};
  GetWindowTextA(window, current, sizeof(current));
  if (std::strcmp(current, text) != 0) SetWindowTextA(window, text);
}

// One lens per session (Local\: the mutex is the session's): the first start holds it
// for its life, so the settings have one writer.
constexpr const char* InstanceMutexName = "Local\\Chromavue.Lens";
// How long a second start looks for the first's window (the first may still be starting,
// or be ending: then the second becomes the lens).
constexpr DWORD FindFirstLensMs = 5000;

// True when this start is the session's first lens; otherwise the first has been asked to
// come forward, and this start ends without touching the settings.
bool BecomeTheOnlyLens() {
  static HANDLE mutex = nullptr;  // held until the process ends
  mutex = CreateMutexA(nullptr, TRUE, InstanceMutexName);
  if (mutex == nullptr || GetLastError() != ERROR_ALREADY_EXISTS) return true;
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < FindFirstLensMs) {
    if (HWND first = FindWindowA(MainClassName, nullptr)) {
      // The user started this copy, so it may let the first take the foreground.
      DWORD process = 0;
      GetWindowThreadProcessId(first, &process);
      AllowSetForegroundWindow(process);
      PostMessageA(first, LensForwardMessage(), 0, 0);
      return false;
    }
    const DWORD waited = WaitForSingleObject(mutex, 100);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return true;  // the first ended
  }
  return false;
}

int Shutdown(int exitCode) {
  SaveSettings();
  LensUninitialize();
  DestroyMenus();
  DragAcceptFiles(ShellState.MainWindow, FALSE);
  UnregisterShellClasses();
  return exitCode;
}

}  // namespace

bool CreateShellWindows(HINSTANCE instance, int show) {
  ShellStateRecord& s = ShellState;
  s.StartRect = s.WindowRect;
  ForgetMonitors();

  RegisterShellClass(instance, MainClassName, MainWindowProc);
  RegisterShellClass(instance, SecondClassName, SecondClassProc);

  const RECT r = s.WindowRect;
  HWND main = CreateWindowExA(WS_EX_LAYERED | WS_EX_TOPMOST, MainClassName, MainWindowCaption,
                              WS_OVERLAPPEDWINDOW, r.left, r.top, r.right - r.left,
                              r.bottom - r.top, nullptr, nullptr, instance, nullptr);
  s.MainWindow = main;
  if (main != nullptr) SetMainLayeredAttributes();
  HWND magnifier = nullptr;
  if (main != nullptr) {
    magnifier =
        CreateWindowExA(0, LensControlClass(), LensControlCaption,
                        WS_CHILD | WS_VISIBLE | LENS_MS_SHOWMAGNIFIEDCURSOR, 0, 0, r.right - r.left,
                        r.bottom - r.top, main, nullptr, instance, nullptr);
  }
  s.MagnifierControl = magnifier;
  if (magnifier == nullptr) return false;

  AdoptLensScaling(main);
  WatchColorSpaceDevice();
  const SIZE status = StatusWindowSize();
  s.StatusWindow =
      CreateWindowExA(WS_EX_TOPMOST, SecondClassName, StatusWindowCaption,
                      WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, status.cx, status.cy, nullptr,
                      nullptr, instance, reinterpret_cast<void*>(StatusWindowProc));
  if (s.StatusWindow == nullptr) return false;
  const SIZE colorSpace = ColorSpaceWindowSize();
  s.ColorSpaceWindow =
      CreateWindowExA(WS_EX_TOPMOST, SecondClassName, ColorSpaceWindowCaption, WS_OVERLAPPEDWINDOW,
                      0, 0, colorSpace.cx, colorSpace.cy, nullptr, nullptr, instance,
                      reinterpret_cast<void*>(ColorSpaceWindowProc));
  if (s.ColorSpaceWindow == nullptr) return false;

  RECT client;
  GetClientRect(s.ColorSpaceWindow, &client);
  s.ColorSpaceClientWidth = client.right - client.left;
  s.ColorSpaceClientHeight = client.bottom - client.top;
  Initialise(s.ColorSpaceWindow, s.ColorSpaceClientWidth, s.ColorSpaceClientHeight, true);
  s.ColorSpaceReady = true;

  DragAcceptFiles(main, TRUE);
  LensSetWindowTransformIdentity(magnifier);
  RouteLensMouse(magnifier);
  ApplyLensWindowAttributes(main, LoadDwmSetWindowAttribute());

  const TransformSessionRecord& session = Session();
  if (session.Settings.Mode == Custom) {
    ShowTransform(SelectCustomTransform(session.Settings, session.CustomTransforms,
                                        session.Settings.CustomIndex));
  } else {
    ShowCurrentTransform();
  }

  BuildSubmenus();
  BuildMainMenu();

  LensPrepareFirstShow();
  ShowWindow(main, show);
  UpdateLens();
  // Again, now that the menus exist: the first one (which put the stored transform on the
  // lens before its first show) found no menus for its check marks, and in the Custom mode
  // computes none at all; the menus' own start marks (Judd, Protan) are replaced here.
  ShowCurrentTransform();
  // Once the lens shows: the own renderer's probe draws into it.
  ApplyStoredExactColors();
  ShowLensTitle(LensViewModes.TransformTitle);

  if (s.ColorSpaceShown) {
    // Dock before the first show, so that the window opens beside the lens.
    DockColorSpace();
    ShowWindow(s.ColorSpaceWindow, show);
  }
  return true;
}

// What the colour-space window last drew: a Direct3D frame costs several milliseconds of
// processor time under Wine's software rendering, and timers and the lens's own paints
// come many times a second without changing anything it shows.
struct ColorSpaceDrawn {
  bool Known = false;
  std::string Caption;
  int ViewId = 0;
  const void* Device = nullptr;  // a rebuilt device draws at once
};

ColorSpaceDrawn LastDrawn;

void AfterMessage(UINT message, HWND window) {
  if (message == WM_PAINT) {
    AimLens();
  } else {
    UpdateLens();
  }
  LensAfterMessage();
  if (!ShellState.ColorSpaceShown || !ShellState.ColorSpaceReady) return;
  char caption[200] = {};
  GetWindowTextA(ShellState.MainWindow, caption, sizeof(caption));
  if (const char* name = ViewName(ShellState.ViewId)) {
    SetCaptionIfChanged(ShellState.ColorSpaceWindow, name);
  }
  const bool quiet = message == WM_TIMER || (message == WM_PAINT && window != nullptr &&
                                             window != ShellState.ColorSpaceWindow);
  const void* device = ColorSpaceView.Device;
  if (quiet && LastDrawn.Known && LastDrawn.Caption == caption &&
      LastDrawn.ViewId == ShellState.ViewId && LastDrawn.Device == device) {
    return;
  }
  LastDrawn = {true, caption, ShellState.ViewId, device};
  ColorSpaceView.ViewId = static_cast<uint32_t>(ShellState.ViewId);
  ColorSpaceView.OverlayText = caption;
  RenderFrame();
}

int RunMessageLoop() {
  // The lens's own refresh runs from a clock the modal loops dispatch too.
  StartLensRefresh();
  MSG message = {};
  for (;;) {
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      WaitForMessageOrRefresh();
      continue;
    }
    if (message.message == WM_QUIT) break;
    TranslateMessage(&message);
    BeginLensDispatch();
    DispatchMessageA(&message);
    EndLensDispatch();
    if (IsLensRefreshMessage(message)) continue;
    AfterMessage(message.message, message.hwnd);
    FollowLensVisibility();
  }
  StopLensRefresh();
  return static_cast<int>(message.wParam);
}

void DestroyShellWindows() {
  ShellStateRecord& s = ShellState;
  if (GetCapture() != nullptr) ReleaseCapture();
  EndLensViewModes();
  s.ColorSpaceReady = false;
  ReleaseDeviceObjects();
  ResetColorSpaceView();
  for (HWND* w : {&s.ColorSpaceWindow, &s.StatusWindow, &s.MainWindow}) {
    if (*w != nullptr) DestroyWindow(*w);
    *w = nullptr;
  }
  s.MagnifierControl = nullptr;
  DestroyMenus();
  UnregisterShellClasses();
  // The main window's destruction posted WM_QUIT; a test has no loop to end.
  MSG m;
  while (PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

UINT LensForwardMessage() {
  static const UINT message = RegisterWindowMessageA("Chromavue.BringLensForward");
  return message;
}

void BringLensForward() {
  HWND main = ShellState.MainWindow;
  if (main == nullptr) return;
  // As Show Lens: a lens hidden over the filtered desktop leaves the whole desktop first, so
  // nothing is applied twice.
  if (!LensShown()) ToggleLensShown();
  if (IsIconic(main)) ShowWindow(main, SW_RESTORE);
  if (!IsWindowVisible(main)) ShowWindow(main, SW_SHOW);
  SetWindowPos(main, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // Windows grants it when the second start allowed it (AllowSetForegroundWindow);
  // otherwise the taskbar flashes the lens.
  SetForegroundWindow(main);
}

int RunChromavue(HINSTANCE instance, const char* commandLine, int show) {
  if (!BecomeTheOnlyLens()) return 0;
  if (!LensInitialize()) {
    // Without a lens there is nothing to show; a silent exit looks like a crash.
    MessageBoxA(nullptr, LensInitializeFailedText, ProgramName, MB_OK | MB_ICONERROR);
    return 0;
  }
  TransformSettingsRecord settings;
  ReadOptionLetters(commandLine, settings);
  // The program's own directory, not one taken from the command line: arguments holding a
  // slash would otherwise move the file (an argument "/s" made it unreadable).
  StartSession(settings, LoadCustomTransforms(ProgramDirectory()));
  LoadSettings();
  // Again with the restored settings: the model follows them before the first command.
  StartSession(Session().Settings, Session().CustomTransforms);
  // The colour-space window's device loads d3d9.dll while the windows are made.
  PreferSynchronousDirect3DUnderWine();
  if (!CreateShellWindows(instance, show)) return 0;
  EnterStoredFullScreen();
  StartBeyondTheLens();

  return Shutdown(RunMessageLoop());
}
