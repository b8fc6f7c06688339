// Direct3D 9 behind render_device.h. d3dx9_43.dll is not part of Windows, so it is loaded at
// run time: without it the text comes from our own glyph font. d3d9.dll is loaded at run time too,
// so that the program still starts without it; without Direct3D every call is a no-op.

#include <windows.h>

#include <d3d9.h>
#include <d3dx9core.h>

#include <cstring>
#include <vector>

#include "color_space/glyph_font_d3d9.h"
#include "color_space/render_device.h"

// The device handle carries the vertex declaration, so that it goes with the device.
struct RenderDevice {
  IDirect3DDevice9* Device = nullptr;
  IDirect3DVertexDeclaration9* Declaration = nullptr;
  bool CaptureFrames = false;
  std::vector<uint32_t> Captured;
  int32_t CapturedWidth = 0;
  int32_t CapturedHeight = 0;
};

// One of the two: D3DX's font when d3dx9_43.dll is there, else our own.
struct RenderFont {
  ID3DXFont* D3dx = nullptr;
  GlyphFont* Own = nullptr;
};

namespace {

constexpr const char* FontFace = "Microsoft Sans Serif";

// The function's address from the DLL, or nullptr when either is missing. Through void* to
// the typed pointer: FARPROC carries no signature of its own.
template <typename Function>
Function LoadFunction(const char* dll, const char* name) {
  HMODULE module = LoadLibraryExA(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

using CreateDirect3DFunction = IDirect3D9*(WINAPI*)(UINT);

CreateDirect3DFunction LoadCreateDirect3D() {
  static const CreateDirect3DFunction function =
      LoadFunction<CreateDirect3DFunction>("d3d9.dll", "Direct3DCreate9");
  return function;
}

using CreateFontAFunction = HRESULT(WINAPI*)(IDirect3DDevice9*, INT, UINT, UINT, UINT, BOOL, DWORD,
                                             DWORD, DWORD, DWORD, LPCSTR, ID3DXFont**);

CreateFontAFunction LoadCreateFont() {
  static const CreateFontAFunction function =
      LoadFunction<CreateFontAFunction>("d3dx9_43.dll", "D3DXCreateFontA");
  return function;
}

IDirect3D9* AsDirect3D(RenderDirect3D* direct3D) { return reinterpret_cast<IDirect3D9*>(direct3D); }
IDirect3DVertexBuffer9* AsVertexBuffer(RenderVertexBuffer* buffer) {
  return reinterpret_cast<IDirect3DVertexBuffer9*>(buffer);
}
IDirect3DIndexBuffer9* AsIndexBuffer(RenderIndexBuffer* buffer) {
  return reinterpret_cast<IDirect3DIndexBuffer9*>(buffer);
}

D3DPOOL PoolOf(BufferPool pool) {
  return pool == BufferPool::Managed ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
}

D3DTRANSFORMSTATETYPE SlotOf(TransformSlot slot) {
  switch (slot) {
    case TransformSlot::World:
      return D3DTS_WORLD;
    case TransformSlot::View:
      return D3DTS_VIEW;
    default:
      return D3DTS_PROJECTION;
  }
}

D3DPRIMITIVETYPE TypeOf(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::LineList:
      return D3DPT_LINELIST;
    case PrimitiveType::LineStrip:
      return D3DPT_LINESTRIP;
    default:
      return D3DPT_TRIANGLELIST;
  }
}

const D3DMATRIX* AsD3D(const Matrix4& m) { return reinterpret_cast<const D3DMATRIX*>(&m); }
static_assert(sizeof(Matrix4) == sizeof(D3DMATRIX), "Matrix4 must match D3DMATRIX");

}  // namespace

RenderDirect3D* CreateDirect3D() {
  CreateDirect3DFunction create = LoadCreateDirect3D();
  return create ? reinterpret_cast<RenderDirect3D*>(create(D3D_SDK_VERSION)) : nullptr;
}

RenderDevice* CreateRenderDevice(RenderDirect3D* direct3D, void* window, int32_t width,
                                 int32_t height, VertexProcessing processing) {
  if (!direct3D) return nullptr;
  D3DPRESENT_PARAMETERS parameters = {};
  parameters.BackBufferWidth = static_cast<UINT>(width);
  parameters.BackBufferHeight = static_cast<UINT>(height);
  parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
  parameters.BackBufferCount = 1;
  parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
  parameters.MultiSampleQuality = 0;
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.hDeviceWindow = static_cast<HWND>(window);
  parameters.Windowed = TRUE;
  parameters.EnableAutoDepthStencil = TRUE;
  parameters.AutoDepthStencilFormat = D3DFMT_D16;
  parameters.Flags = 0;
  parameters.FullScreen_RefreshRateInHz = 0;
  parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  DWORD flags = processing == VertexProcessing::Hardware ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                                         : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  IDirect3DDevice9* device = nullptr;
  HRESULT hr = AsDirect3D(direct3D)->CreateDevice(
      D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, static_cast<HWND>(window), flags, &parameters, &device);
  if (FAILED(hr) || !device) return nullptr;
  RenderDevice* handle = new RenderDevice;
  handle->Device = device;
  return handle;
}

void SetPositionColorDeclaration(RenderDevice* device) {
  if (!device) return;
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
      D3DDECL_END()};
  if (device->Declaration) {
    device->Declaration->Release();
    device->Declaration = nullptr;
  }
  if (SUCCEEDED(device->Device->CreateVertexDeclaration(elements, &device->Declaration))) {
    device->Device->SetVertexDeclaration(device->Declaration);
  }
}

void SetRenderState(RenderDevice* device, uint32_t state, uint32_t value) {
  if (device) device->Device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
}

void SetTransform(RenderDevice* device, TransformSlot slot, const Matrix4& matrix) {
  if (device) device->Device->SetTransform(SlotOf(slot), AsD3D(matrix));
}

Matrix4 GetTransform(RenderDevice* device, TransformSlot slot) {
  Matrix4 m = Matrix4Identity();
  if (device) device->Device->GetTransform(SlotOf(slot), reinterpret_cast<D3DMATRIX*>(&m));
  return m;
}

RenderViewport GetViewport(RenderDevice* device) {
  RenderViewport out;
  D3DVIEWPORT9 viewport = {};
  if (device && SUCCEEDED(device->Device->GetViewport(&viewport))) {
    out = {viewport.X, viewport.Y, viewport.Width, viewport.Height};
  }
  return out;
}

RenderFont* CreateRenderFont(RenderDevice* device, int32_t height, uint32_t outputPrecision) {
  if (!device) return nullptr;
  RenderFont font;
  if (CreateFontAFunction createFont = LoadCreateFont()) {
    if (FAILED(createFont(device->Device, height, 0, FW_NORMAL, 1, FALSE, DEFAULT_CHARSET,
                          outputPrecision, DEFAULT_QUALITY, 0, FontFace, &font.D3dx))) {
      return nullptr;
    }
  } else {
    font.Own = CreateGlyphFont(device->Device, height, FW_NORMAL, DEFAULT_QUALITY, outputPrecision,
                               FontFace);
    if (!font.Own) return nullptr;
  }
  return new RenderFont(font);
}

int32_t DrawFontText(RenderFont* font, const std::string& text, const RenderRect& rect,
                     uint32_t color) {
  if (!font) return 0;
  RECT r = {rect.Left, rect.Top, rect.Right, rect.Bottom};
  if (font->Own) return DrawGlyphText(font->Own, text, r, color);
  return font->D3dx->DrawTextA(nullptr, text.c_str(), -1, &r, 0, color);
}

RenderTextSize MeasureFontText(RenderFont* font, const std::string& text) {
  if (!font || text.empty()) return {};
  if (font->Own) {
    const SIZE size = MeasureGlyphText(font->Own, text);
    return {size.cx, size.cy};
  }
  RECT r = {0, 0, 0, 0};
  const int height = font->D3dx->DrawTextA(nullptr, text.c_str(), -1, &r, DT_CALCRECT, 0);
  return {r.right - r.left, height};
}

RenderVertexBuffer* CreateVertexBuffer(RenderDevice* device, uint32_t bytes, BufferPool pool) {
  if (!device) return nullptr;
  IDirect3DVertexBuffer9* buffer = nullptr;
  if (FAILED(device->Device->CreateVertexBuffer(bytes, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, PoolOf(pool),
                                                &buffer, nullptr))) {
    return nullptr;
  }
  return reinterpret_cast<RenderVertexBuffer*>(buffer);
}

RenderIndexBuffer* CreateIndexBuffer(RenderDevice* device, uint32_t bytes, BufferPool pool) {
  if (!device) return nullptr;
  IDirect3DIndexBuffer9* buffer = nullptr;
  if (FAILED(device->Device->CreateIndexBuffer(bytes, 0, D3DFMT_INDEX16, PoolOf(pool), &buffer,
                                               nullptr))) {
    return nullptr;
  }
  return reinterpret_cast<RenderIndexBuffer*>(buffer);
}

void WriteVertexBuffer(RenderVertexBuffer* buffer, const void* data, uint32_t bytes) {
  if (!buffer) return;
  void* target = nullptr;
  if (SUCCEEDED(AsVertexBuffer(buffer)->Lock(0, bytes, &target, 0)) && target) {
    memcpy(target, data, bytes);
    AsVertexBuffer(buffer)->Unlock();
  }
}

void WriteIndexBuffer(RenderIndexBuffer* buffer, const void* data, uint32_t bytes) {
  if (!buffer) return;
  void* target = nullptr;
  if (SUCCEEDED(AsIndexBuffer(buffer)->Lock(0, bytes, &target, 0)) && target) {
    memcpy(target, data, bytes);
    AsIndexBuffer(buffer)->Unlock();
  }
}

void ClearTarget(RenderDevice* device, uint32_t color) {
  if (device) device->Device->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0);
}

void ClearDepth(RenderDevice* device, float depth) {
  if (device) device->Device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, depth, 0);
}

void BeginScene(RenderDevice* device) {
  if (device) device->Device->BeginScene();
}

void EndScene(RenderDevice* device) {
  if (device) device->Device->EndScene();
}

namespace {

// The back buffer through a system-memory surface (GetRenderTargetData; the front buffer
// cannot be read back reliably).
void CaptureBackBuffer(RenderDevice* device) {
  device->Captured.clear();
  device->CapturedWidth = device->CapturedHeight = 0;
  IDirect3DSurface9* backBuffer = nullptr;
  if (FAILED(device->Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) return;
  D3DSURFACE_DESC desc;
  IDirect3DSurface9* copy = nullptr;
  if (SUCCEEDED(backBuffer->GetDesc(&desc)) &&
      SUCCEEDED(device->Device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                            D3DPOOL_SYSTEMMEM, &copy, nullptr))) {
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(device->Device->GetRenderTargetData(backBuffer, copy)) &&
        SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
      device->CapturedWidth = static_cast<int32_t>(desc.Width);
      device->CapturedHeight = static_cast<int32_t>(desc.Height);
      device->Captured.resize(static_cast<size_t>(desc.Width) * desc.Height);
      for (UINT y = 0; y < desc.Height; ++y) {
        memcpy(&device->Captured[static_cast<size_t>(y) * desc.Width],
               static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch, desc.Width * 4);
      }
      copy->UnlockRect();
    }
    copy->Release();
  }
  backBuffer->Release();
}

}  // namespace

void SetFrameCapture(RenderDevice* device, bool on) {
  if (device) device->CaptureFrames = on;
}

bool ReadCapturedFrame(RenderDevice* device, std::vector<uint32_t>* pixels, int32_t* width,
                       int32_t* height) {
  if (!device || device->Captured.empty()) return false;
  *pixels = device->Captured;
  *width = device->CapturedWidth;
  *height = device->CapturedHeight;
  return true;
}

bool Present(RenderDevice* device) {
  if (!device) return false;
  if (device->CaptureFrames) CaptureBackBuffer(device);
  return SUCCEEDED(device->Device->Present(nullptr, nullptr, nullptr, nullptr));
}

DeviceState TestCooperativeLevel(RenderDevice* device) {
  if (!device) return DeviceState::Lost;
  HRESULT hr = device->Device->TestCooperativeLevel();
  if (SUCCEEDED(hr)) return DeviceState::Ready;
  if (hr == D3DERR_DEVICELOST) return DeviceState::Lost;
  return DeviceState::NeedsReset;  // D3DERR_DEVICENOTRESET, or a driver error: rebuild
}

void SetFVF(RenderDevice* device, uint32_t format) {
  if (device) device->Device->SetFVF(format);
}

void SetStreamSource(RenderDevice* device, RenderVertexBuffer* buffer, uint32_t stride) {
  if (device) device->Device->SetStreamSource(0, AsVertexBuffer(buffer), 0, stride);
}

void SetIndices(RenderDevice* device, RenderIndexBuffer* buffer) {
  if (device) device->Device->SetIndices(AsIndexBuffer(buffer));
}

void DrawPrimitive(RenderDevice* device, PrimitiveType type, uint32_t startVertex,
                   uint32_t primitiveCount) {
  if (device) device->Device->DrawPrimitive(TypeOf(type), startVertex, primitiveCount);
}

void DrawIndexedPrimitive(RenderDevice* device, PrimitiveType type, int32_t baseVertex,
                          uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                          uint32_t primitiveCount) {
  if (device) {
    device->Device->DrawIndexedPrimitive(TypeOf(type), baseVertex, minIndex, vertexCount,
                                         startIndex, primitiveCount);
  }
}

void* NativeDevice(RenderDevice* device) { return device ? device->Device : nullptr; }

uint32_t ReleaseDirect3D(RenderDirect3D* direct3D) {
  return direct3D ? AsDirect3D(direct3D)->Release() : 0;
}

uint32_t ReleaseDevice(RenderDevice* device) {
  if (!device) return 0;
  if (device->Declaration) {
    device->Device->SetVertexDeclaration(nullptr);
    device->Declaration->Release();
    device->Declaration = nullptr;
  }
  ULONG remaining = device->Device->Release();
  if (remaining == 0) delete device;
  return remaining;
}

uint32_t ReleaseFont(RenderFont* font) {
  if (!font) return 0;
  const ULONG remaining = font->D3dx ? font->D3dx->Release() : 0;
  if (remaining == 0) {
    DestroyGlyphFont(font->Own);
    delete font;
  }
  return remaining;
}

uint32_t ReleaseVertexBuffer(RenderVertexBuffer* buffer) {
  return buffer ? AsVertexBuffer(buffer)->Release() : 0;
}

uint32_t ReleaseIndexBuffer(RenderIndexBuffer* buffer) {
  return buffer ? AsIndexBuffer(buffer)->Release() : 0;
}
