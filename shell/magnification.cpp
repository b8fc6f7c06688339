#include "shell/magnification.h"

#include "shell/magnifier_standin.h"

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

// The loaded Magnification.dll, or none when the stand-in serves the lens.
struct MagnificationApiRecord {
  HMODULE Dll = nullptr;
  MagInitializeProc Initialize = nullptr;
  MagUninitializeProc Uninitialize = nullptr;
  MagSetWindowSourceProc SetWindowSource = nullptr;
  MagSetWindowTransformProc SetWindowTransform = nullptr;
  MagSetColorEffectProc SetColorEffect = nullptr;
  bool StandIn = false;
};

MagnificationApiRecord MagnificationApi;

template <typename T>
T LoadProc(HMODULE dll, const char* name) {
  // GetProcAddress returns a generic pointer; the typedef gives it its real signature.
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

// Loads the DLL and all five functions, or nothing at all.
bool LoadMagnificationDll() {
  HMODULE dll = LoadLibraryExA("Magnification.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (dll == nullptr) return false;
  MagnificationApiRecord api;
  api.Dll = dll;
  api.Initialize = LoadProc<MagInitializeProc>(dll, "MagInitialize");
  api.Uninitialize = LoadProc<MagUninitializeProc>(dll, "MagUninitialize");
  api.SetWindowSource = LoadProc<MagSetWindowSourceProc>(dll, "MagSetWindowSource");
  api.SetWindowTransform = LoadProc<MagSetWindowTransformProc>(dll, "MagSetWindowTransform");
  api.SetColorEffect = LoadProc<MagSetColorEffectProc>(dll, "MagSetColorEffect");
  if (api.Initialize == nullptr || api.Uninitialize == nullptr || api.SetWindowSource == nullptr ||
      api.SetWindowTransform == nullptr || api.SetColorEffect == nullptr) {
    FreeLibrary(dll);
    return false;
  }
  MagnificationApi = api;
  return true;
}

}  // namespace

bool LensInitialize() {
  MagnificationApi = {};
  if (LoadMagnificationDll()) {
    if (MagnificationApi.Initialize()) return true;
    FreeLibrary(MagnificationApi.Dll);
    MagnificationApi = {};
    return false;
  }
  MagnificationApi.StandIn = true;
  if (StandInInitialize()) return true;
  MagnificationApi = {};
  return false;
}

void LensUninitialize() {
  if (MagnificationApi.StandIn) {
    StandInUninitialize();
  } else if (MagnificationApi.Dll != nullptr) {
    MagnificationApi.Uninitialize();
    FreeLibrary(MagnificationApi.Dll);
  }
  MagnificationApi = {};
}

bool LensUsesStandIn() { return MagnificationApi.StandIn; }

void LensSetWindowTransformIdentity(HWND control) {
  // The stand-in always shows the source at scale 1.
  if (MagnificationApi.SetWindowTransform == nullptr) return;
  LensMagTransform transform;
  std::memset(&transform, 0, sizeof transform);
  transform.v[0][0] = 1.0f;
  transform.v[1][1] = 1.0f;
  transform.v[2][2] = 1.0f;
  MagnificationApi.SetWindowTransform(control, &transform);
}

void LensSetWindowSource(HWND control, RECT source) {
  if (MagnificationApi.StandIn) {
    StandInSetWindowSource(control, source);
  } else if (MagnificationApi.SetWindowSource != nullptr) {
    MagnificationApi.SetWindowSource(control, source);
  }
}

void LensSetColorEffect(HWND control, const ColorEffectMatrix& effect) {
  if (MagnificationApi.StandIn) {
    StandInSetColorEffect(control, effect);
  } else if (MagnificationApi.SetColorEffect != nullptr) {
    static_assert(sizeof(LensMagColorEffect) == sizeof effect.M, "MAGCOLOREFFECT layout");
    LensMagColorEffect platform;
    std::memcpy(platform.transform, effect.M, sizeof platform.transform);
    MagnificationApi.SetColorEffect(control, &platform);
  }
}

void LensPrepareFirstShow(HWND mainWindow) {
  if (MagnificationApi.StandIn) StandInPrepareFirstShow(mainWindow);
}

void LensAfterMessage() {
  if (MagnificationApi.StandIn) StandInAfterMessage();
}
