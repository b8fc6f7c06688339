#pragma once

// The Direct3D 9 and D3DX 9 operations the colour-space window needs, as free functions.
// Link-time seam: the Windows build links render_device_d3d9.cpp, the native tests a
// recording fake. Handles are opaque; every function accepts a null handle and then does
// nothing (or returns zero), so the views keep working without a device or without fonts.

#include <cstdint>
#include <string>
#include <vector>

#include "color_space/matrix4.h"

struct RenderDirect3D;      // IDirect3D9
struct RenderDevice;        // IDirect3DDevice9
struct RenderFont;          // ID3DXFont, or our own glyph font without D3DX
struct RenderVertexBuffer;  // IDirect3DVertexBuffer9
struct RenderIndexBuffer;   // IDirect3DIndexBuffer9 (16-bit indices)

enum class VertexProcessing : uint32_t { Hardware, Software };
enum class BufferPool : uint32_t { Default, Managed };  // D3DPOOL_DEFAULT, D3DPOOL_MANAGED
enum class TransformSlot : uint32_t { World, View, Projection };
enum class PrimitiveType : uint32_t { LineList, LineStrip, TriangleList };
enum class DeviceState : uint32_t { Ready, Lost, NeedsReset };

// D3DRS_* values used by the colour-space window.
constexpr uint32_t RenderStateZEnable = 7;
constexpr uint32_t RenderStateCullMode = 22;
constexpr uint32_t RenderStateLighting = 137;
constexpr uint32_t RenderStateColorVertex = 141;
constexpr uint32_t CullNone = 1;
constexpr uint32_t ZBufferTrue = 1;
// D3DFVF_XYZ | D3DFVF_DIFFUSE
constexpr uint32_t VertexFormatXyzDiffuse = 0x42;
// Font output precisions (OUT_DEFAULT_PRECIS, OUT_TT_ONLY_PRECIS).
constexpr uint32_t OutputPrecisionDefault = 0;
constexpr uint32_t OutputPrecisionTrueTypeOnly = 7;

struct RenderRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct RenderViewport {
  uint32_t X = 0, Y = 0, Width = 0, Height = 0;
};

// Direct3DCreate9(D3D_SDK_VERSION); null when Direct3D 9 is not available.
RenderDirect3D* CreateDirect3D();

// A windowed device for window: X8R8G8B8 back buffer of width x height, D16 depth buffer,
// discard swap effect, immediate presentation. Null on failure.
RenderDevice* CreateRenderDevice(RenderDirect3D* direct3D, void* window, int32_t width,
                                 int32_t height, VertexProcessing processing);

// Creates the position + colour vertex declaration and makes it current. The device keeps
// it and releases it with itself.
void SetPositionColorDeclaration(RenderDevice* device);

void SetRenderState(RenderDevice* device, uint32_t state, uint32_t value);
void SetTransform(RenderDevice* device, TransformSlot slot, const Matrix4& matrix);
// Identity when the device is null.
Matrix4 GetTransform(RenderDevice* device, TransformSlot slot);
RenderViewport GetViewport(RenderDevice* device);

// D3DXCreateFontA with face "Microsoft Sans Serif", weight 400, one mip level, default
// charset and quality; where d3dx9_43.dll is missing, our own glyph font of the same GDI
// font, which draws alike. Null when creation fails.
RenderFont* CreateRenderFont(RenderDevice* device, int32_t height, uint32_t outputPrecision);
// ID3DXFont::DrawTextA (or the glyph font's equivalent), no sprite, whole string, format 0
// (top-left, clipped, no wrap);
// colour is a D3DCOLOR. Returns the height of the drawn text in pixels (0 without a font).
int32_t DrawFontText(RenderFont* font, const std::string& text, const RenderRect& rect,
                     uint32_t color);

struct RenderTextSize {
  int32_t Width = 0, Height = 0;
};
// What DrawFontText would cover with the text, in pixels, in the face the system actually
// gave for the font (ID3DXFont::DrawTextA with DT_CALCRECT, or the glyph font's advances).
// 0 x 0 without a font or for an empty text.
RenderTextSize MeasureFontText(RenderFont* font, const std::string& text);

// Usage 0, format 0x42.
RenderVertexBuffer* CreateVertexBuffer(RenderDevice* device, uint32_t bytes, BufferPool pool);
// D3DFMT_INDEX16, usage 0.
RenderIndexBuffer* CreateIndexBuffer(RenderDevice* device, uint32_t bytes, BufferPool pool);
// Lock (offset 0, bytes, flags 0), copy, unlock.
void WriteVertexBuffer(RenderVertexBuffer* buffer, const void* data, uint32_t bytes);
void WriteIndexBuffer(RenderIndexBuffer* buffer, const void* data, uint32_t bytes);

void ClearTarget(RenderDevice* device, uint32_t color);
void ClearDepth(RenderDevice* device, float depth);
void BeginScene(RenderDevice* device);
void EndScene(RenderDevice* device);
// Returns false when Present failed (for example, the device was lost).
bool Present(RenderDevice* device);
DeviceState TestCooperativeLevel(RenderDevice* device);

void SetFVF(RenderDevice* device, uint32_t format);
void SetStreamSource(RenderDevice* device, RenderVertexBuffer* buffer, uint32_t stride);
void SetIndices(RenderDevice* device, RenderIndexBuffer* buffer);
void DrawPrimitive(RenderDevice* device, PrimitiveType type, uint32_t startVertex,
                   uint32_t primitiveCount);
void DrawIndexedPrimitive(RenderDevice* device, PrimitiveType type, int32_t baseVertex,
                          uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                          uint32_t primitiveCount);

// The platform object behind a device (IDirect3DDevice9*).
void* NativeDevice(RenderDevice* device);

// Frame capture for tests: while on, every Present first copies the back buffer (which the
// discard swap effect does not keep) into memory. ReadCapturedFrame hands out the last
// copy as X8R8G8B8 pixels, row by row; false when there is none.
void SetFrameCapture(RenderDevice* device, bool on);
bool ReadCapturedFrame(RenderDevice* device, std::vector<uint32_t>* pixels, int32_t* width,
                       int32_t* height);

// IUnknown::Release: the remaining reference count (0 for a null handle).
uint32_t ReleaseDirect3D(RenderDirect3D* direct3D);
uint32_t ReleaseDevice(RenderDevice* device);
uint32_t ReleaseFont(RenderFont* font);
uint32_t ReleaseVertexBuffer(RenderVertexBuffer* buffer);
uint32_t ReleaseIndexBuffer(RenderIndexBuffer* buffer);
