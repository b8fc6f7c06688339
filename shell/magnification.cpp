#include "shell/magnification.h"

#include "shell/lens_renderer.h"
#include "shell/magnifier_standin.h"

namespace {

// In order of preference: the first that loads serves the lens.
const LensRenderer* const Renderers[] = {&MagnificationApiRenderer, &StandInRenderer};

// The renderer LensInitialize chose, and the one serving now (the own renderer while
// exact colours are on).
const LensRenderer* Base = nullptr;
const LensRenderer* Active = nullptr;

// Only the own renderer works in linear light.
bool OwnActive() { return Active != nullptr && !Active->ServesScreenValues; }

}  // namespace

bool LensInitialize() {
  Base = nullptr;
  Active = nullptr;
  for (const LensRenderer* renderer : Renderers) {
    if (!renderer->Load()) continue;
    // A renderer that loads but fails to start is not replaced: the system said no.
    if (!renderer->Initialize()) return false;
    Base = renderer;
    Active = renderer;
    return true;
  }
  return false;
}

void LensUninitialize() {
  if (OwnActive()) OwnRendererUninitialize(Base != nullptr && Base->ReadsThroughCache);
  if (Base != nullptr) Base->Uninitialize();
  Base = nullptr;
  Active = nullptr;
}

bool LensUseOwnRenderer(bool on) {
  if (Base == nullptr || on == OwnActive()) return false;
  if (on) {
    if (!OwnRendererInitialize()) return false;
    // Until the probe has looked at the new control.
    Active = &OwnCacheRenderer;
  } else {
    OwnRendererUninitialize(Base->ReadsThroughCache);
    Active = Base;
  }
  return true;
}

bool LensUsesOwnRenderer() { return OwnActive(); }

bool LensReadsScreenDirectly() { return Active != nullptr && Active->ExcludesItselfFromCapture; }

const char* LensControlClass() { return Active != nullptr ? Active->ControlClass : ""; }

void LensControlReady(HWND control) {
  if (Active == nullptr) return;
  Active->ControlReady(control);
  if (OwnActive()) Active = OwnRendererFor(control);
}

void LensOwnRendererChanged() {
  if (OwnActive()) Active = OwnRendererFor(nullptr);
}

bool LensCopyTakesFrame() { return Active != nullptr && Active->CopyTakesFrame; }

HBITMAP LensCopyFrame(HWND control) {
  return LensCopyTakesFrame() ? Active->CopyFrame(control) : nullptr;
}

// The stand-in is the one renderer of screen values with a cache of its own.
bool LensUsesStandIn() {
  return Active != nullptr && Active->ServesScreenValues && Active->ReadsThroughCache;
}

bool LensCanHighlightPixels() { return Active != nullptr && Active->CanHighlight; }

bool LensRefreshesItself() { return Active == nullptr || Active->RefreshesItself; }

void LensSetWindowTransformIdentity(HWND control) {
  if (Active != nullptr) Active->SetWindowTransformIdentity(control);
}

void LensSetWindowSource(HWND control, RECT source) {
  if (Active != nullptr) Active->SetWindowSource(control, source);
}

void LensSetColorEffect(HWND control, const ColorEffectMatrix& effect) {
  if (Active != nullptr) Active->SetColorEffect(control, effect);
}

void LensPrepareFirstShow() {
  if (Active != nullptr) Active->PrepareFirstShow();
}

void LensAfterMessage() {
  if (Active != nullptr) Active->AfterMessage();
}

bool LensScreenColorAt(POINT point, uint32_t* rgb) {
  *rgb = 0;
  // The stand-in's cache is what the lens shows, for the own renderer too unless it reads the
  // screen itself (the program's windows then being left out of the capture).
  if (Active != nullptr && Active->ReadsThroughCache) {
    return StandInCacheColorAt(point, rgb);
  }
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return false;
  const COLORREF c = GetPixel(screen, point.x, point.y);
  ReleaseDC(nullptr, screen);
  if (c == CLR_INVALID) return false;
  *rgb = (static_cast<uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  return true;
}
