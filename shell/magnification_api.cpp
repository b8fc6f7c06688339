// The lens on the Magnification API, loaded at run time from System32.
#include "shell/fullscreen_color_effect.h"
#include "shell/lens_renderer.h"
#include "shell/system_dlls.h"
#include "shell/window_names.h"

#if __has_include(<magnification.h>)
#include <magnification.h>
typedef MAGTRANSFORM LensMagTransform;
typedef MAGCOLOREFFECT LensMagColorEffect;
#else
struct LensMagTransform {
  float v[3][3];
};
struct LensMagColorEffect {
  float transform[5][5];
};
#endif

#include <cstring>

namespace {

typedef BOOL(WINAPI* MagInitializeProc)();
typedef BOOL(WINAPI* MagUninitializeProc)();
typedef BOOL(WINAPI* MagSetWindowSourceProc)(HWND, RECT);
typedef BOOL(WINAPI* MagSetWindowTransformProc)(HWND, LensMagTransform*);
typedef BOOL(WINAPI* MagSetColorEffectProc)(HWND, LensMagColorEffect*);
typedef BOOL(WINAPI* MagSetFullscreenColorEffectProc)(LensMagColorEffect*);

struct MagnificationApiRecord {
  HMODULE Dll = nullptr;
  MagInitializeProc Initialize = nullptr;
  MagUninitializeProc Uninitialize = nullptr;
  MagSetWindowSourceProc SetWindowSource = nullptr;
  MagSetWindowTransformProc SetWindowTransform = nullptr;
  MagSetColorEffectProc SetColorEffect = nullptr;
  // Windows 8 and later; none where it is missing (Windows 7).
  MagSetFullscreenColorEffectProc SetFullscreenColorEffect = nullptr;
  // A matrix other than the identity was handed to it since the last identity.
  bool FullscreenFiltered = false;
};

MagnificationApiRecord Api;

template <typename T>
T LoadProc(HMODULE dll, const char* name) {
  // GetProcAddress returns a generic pointer; the typedef gives it its real signature.
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

// The system's DLL and all five functions, or nothing at all.
bool Load() {
  Api = {};
  HMODULE dll = LoadLibraryExA("Magnification.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (dll == nullptr) return false;
  // Wine's own DLL exports every function, but its MagInitialize aborts the process: there
  // the stand-in serves, as where there is no DLL.
  if (IsWineBuiltinModule(dll)) {
    FreeLibrary(dll);
    return false;
  }
  MagnificationApiRecord api;
  api.Dll = dll;
  api.Initialize = LoadProc<MagInitializeProc>(dll, "MagInitialize");
  api.Uninitialize = LoadProc<MagUninitializeProc>(dll, "MagUninitialize");
  api.SetWindowSource = LoadProc<MagSetWindowSourceProc>(dll, "MagSetWindowSource");
  api.SetWindowTransform = LoadProc<MagSetWindowTransformProc>(dll, "MagSetWindowTransform");
  api.SetColorEffect = LoadProc<MagSetColorEffectProc>(dll, "MagSetColorEffect");
  api.SetFullscreenColorEffect =
      LoadProc<MagSetFullscreenColorEffectProc>(dll, "MagSetFullscreenColorEffect");
  if (api.Initialize == nullptr || api.Uninitialize == nullptr || api.SetWindowSource == nullptr ||
      api.SetWindowTransform == nullptr || api.SetColorEffect == nullptr) {
    FreeLibrary(dll);
    return false;
  }
  Api = api;
  return true;
}

void SetFullscreen(const ColorEffectMatrix& effect) {
  LensMagColorEffect platform;
  std::memcpy(platform.transform, effect.M, sizeof platform.transform);
  Api.SetFullscreenColorEffect(&platform);
  const ColorEffectMatrix identity;
  Api.FullscreenFiltered = std::memcmp(effect.M, identity.M, sizeof identity.M) != 0;
}

bool Initialize() {
  if (Api.Initialize()) {
    // Before anything else: a run that died with the desktop filtered left it so.
    if (Api.SetFullscreenColorEffect != nullptr) SetFullscreen(ColorEffectMatrix{});
    return true;
  }
  FreeLibrary(Api.Dll);
  Api = {};
  return false;
}

void Uninitialize() {
  if (Api.Dll == nullptr) return;
  // Every way out of the program passes here: the desktop is never left filtered.
  if (Api.SetFullscreenColorEffect != nullptr) SetFullscreen(ColorEffectMatrix{});
  Api.Uninitialize();
  FreeLibrary(Api.Dll);
  Api = {};
}

void SetWindowTransformIdentity(HWND control) {
  LensMagTransform transform;
  std::memset(&transform, 0, sizeof transform);
  transform.v[0][0] = 1.0f;
  transform.v[1][1] = 1.0f;
  transform.v[2][2] = 1.0f;
  Api.SetWindowTransform(control, &transform);
}

void SetWindowSource(HWND control, RECT source) { Api.SetWindowSource(control, source); }

void SetColorEffect(HWND control, const ColorEffectMatrix& effect) {
  static_assert(sizeof(LensMagColorEffect) == sizeof effect.M, "MAGCOLOREFFECT layout");
  LensMagColorEffect platform;
  std::memcpy(platform.transform, effect.M, sizeof platform.transform);
  Api.SetColorEffect(control, &platform);
}

void Nothing() {}
void NothingFor(HWND) {}
HBITMAP NoFrame(HWND) { return nullptr; }

}  // namespace

bool DesktopColorEffectAvailable() { return Api.SetFullscreenColorEffect != nullptr; }

bool SetDesktopColorEffect(const ColorEffectMatrix& effect) {
  if (Api.SetFullscreenColorEffect == nullptr) return false;
  SetFullscreen(effect);
  return true;
}

void ClearDesktopColorEffect() {
  if (Api.SetFullscreenColorEffect != nullptr && Api.FullscreenFiltered) {
    SetFullscreen(ColorEffectMatrix{});
  }
}

const LensRenderer MagnificationApiRenderer = [] {
  LensRenderer r{};
  r.Load = Load;
  r.Initialize = Initialize;
  r.Uninitialize = Uninitialize;
  r.SetWindowTransformIdentity = SetWindowTransformIdentity;
  r.SetWindowSource = SetWindowSource;
  r.SetColorEffect = SetColorEffect;
  r.PrepareFirstShow = Nothing;
  r.AfterMessage = Nothing;
  r.ControlClass = LENS_MAGNIFIER_CLASS;
  r.ControlReady = NothingFor;
  r.CopyFrame = NoFrame;
  // The system draws the control: no pixels pass through the program.
  r.ServesScreenValues = true;
  r.CopyTakesFrame = false;
  r.CanHighlight = false;
  r.ReadsThroughCache = false;
  r.ExcludesItselfFromCapture = false;
  r.RefreshesItself = false;
  return r;
}();
