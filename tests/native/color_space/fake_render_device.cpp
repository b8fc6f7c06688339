#include "tests/native/color_space/fake_render_device.h"

#include <cmath>
#include <cstring>
#include <new>

FakeRenderDeviceRecord FakeRenderDevice;

namespace {

// The fake's handles are pointers to its own records.
FakeDevice* Device(RenderDevice* device) { return reinterpret_cast<FakeDevice*>(device); }
FakeBuffer* Buffer(void* buffer) { return static_cast<FakeBuffer*>(buffer); }
// A stand-in for the one Direct3D object.
int Direct3DObject;

}  // namespace

void ResetFakeRenderDevice() {
  FakeRenderDevice.~FakeRenderDeviceRecord();
  new (&FakeRenderDevice) FakeRenderDeviceRecord();
}

const FakeDevice* AsFake(const RenderDevice* device) {
  return reinterpret_cast<const FakeDevice*>(device);
}
const FakeBuffer* AsFake(const RenderVertexBuffer* buffer) {
  return reinterpret_cast<const FakeBuffer*>(buffer);
}
const FakeBuffer* AsFake(const RenderIndexBuffer* buffer) {
  return reinterpret_cast<const FakeBuffer*>(buffer);
}
const FakeFont* AsFake(const RenderFont* font) { return reinterpret_cast<const FakeFont*>(font); }

int32_t LiveFakeObjects() {
  int32_t live = FakeRenderDevice.Direct3DLive;
  for (const FakeDevice& d : FakeRenderDevice.Devices) live += d.References > 0;
  for (const FakeBuffer& b : FakeRenderDevice.Buffers) live += b.References > 0;
  for (const FakeFont& f : FakeRenderDevice.Fonts) live += f.References > 0;
  return live;
}

void ClearFakeRecords() {
  FakeRenderDeviceRecord& f = FakeRenderDevice;
  f.Calls.clear();
  f.RenderStates.clear();
  f.Draws.clear();
  f.Texts.clear();
  f.Measured.clear();
  f.ClearColors.clear();
  f.VertexWrites.clear();
  f.Presents = 0;
}

RenderDirect3D* CreateDirect3D() {
  FakeRenderDevice.Calls.push_back("CreateDirect3D");
  if (!FakeRenderDevice.Direct3DAvailable) return nullptr;
  ++FakeRenderDevice.Direct3DCreated;
  ++FakeRenderDevice.Direct3DLive;
  return reinterpret_cast<RenderDirect3D*>(&Direct3DObject);
}

RenderDevice* CreateRenderDevice(RenderDirect3D* direct3D, void* window, int32_t width,
                                 int32_t height, VertexProcessing processing) {
  FakeRenderDeviceRecord& f = FakeRenderDevice;
  f.Calls.push_back(processing == VertexProcessing::Hardware ? "CreateDevice Hardware"
                                                             : "CreateDevice Software");
  if (!direct3D) return nullptr;
  if (processing == VertexProcessing::Hardware && f.HardwareDeviceFails) return nullptr;
  if (processing == VertexProcessing::Software && f.SoftwareDeviceFails) return nullptr;
  FakeDevice device;
  device.Window = window;
  device.Width = width;
  device.Height = height;
  device.Processing = processing;
  device.References = 1 + f.ExtraDeviceReferences;
  for (Matrix4& m : device.Transforms) m = Matrix4Identity();
  f.Devices.push_back(device);
  return reinterpret_cast<RenderDevice*>(&f.Devices.back());
}

void SetPositionColorDeclaration(RenderDevice* device) {
  if (!device) return;
  FakeRenderDevice.Calls.push_back("SetVertexDeclaration");
  ++FakeRenderDevice.DeclarationsSet;
}

void SetRenderState(RenderDevice* device, uint32_t state, uint32_t value) {
  if (!device) return;
  FakeRenderDevice.RenderStates.push_back({state, value});
}

void SetTransform(RenderDevice* device, TransformSlot slot, const Matrix4& matrix) {
  if (!device) return;
  Device(device)->Transforms[static_cast<int>(slot)] = matrix;
}

Matrix4 GetTransform(RenderDevice* device, TransformSlot slot) {
  if (!device) return Matrix4Identity();
  return Device(device)->Transforms[static_cast<int>(slot)];
}

RenderViewport GetViewport(RenderDevice* device) {
  if (!device) return {};
  return {0, 0, static_cast<uint32_t>(Device(device)->Width),
          static_cast<uint32_t>(Device(device)->Height)};
}

RenderFont* CreateRenderFont(RenderDevice* device, int32_t height, uint32_t outputPrecision) {
  FakeRenderDevice.Calls.push_back("CreateFont " + std::to_string(height));
  if (!device || !FakeRenderDevice.FontsAvailable) return nullptr;
  FakeRenderDevice.Fonts.push_back({height, outputPrecision, 1});
  return reinterpret_cast<RenderFont*>(&FakeRenderDevice.Fonts.back());
}

int32_t DrawFontText(RenderFont* font, const std::string& text, const RenderRect& rect,
                     uint32_t color) {
  if (!font) return 0;
  FakeRenderDevice.Texts.push_back({AsFake(font), text, rect, color});
  if (text.empty()) return 0;
  return FakeRenderDevice.CharWidth > 0.0 ? AsFake(font)->Height : FakeRenderDevice.TextHeight;
}

RenderTextSize MeasureFontText(RenderFont* font, const std::string& text) {
  if (!font) return {};
  FakeRenderDevice.Measured.push_back(text);
  if (text.empty() || FakeRenderDevice.CharWidth <= 0.0) return {};
  const int32_t height = AsFake(font)->Height;
  const double width =
      FakeRenderDevice.CharWidth * static_cast<double>(text.size()) * height / 16.0;
  return {static_cast<int32_t>(std::lround(width)), height};
}

namespace {

FakeBuffer* NewBuffer(RenderDevice* device, bool isIndex, uint32_t bytes, BufferPool pool) {
  if (!device) return nullptr;
  FakeBuffer buffer;
  buffer.IsIndex = isIndex;
  buffer.Bytes = bytes;
  buffer.Pool = pool;
  buffer.Data.assign(bytes, 0xCD);
  FakeRenderDevice.Buffers.push_back(buffer);
  return &FakeRenderDevice.Buffers.back();
}

void WriteBuffer(FakeBuffer* buffer, const void* data, uint32_t bytes) {
  if (!buffer) return;
  // A write past the end of the buffer is a fault in the caller: record it as such.
  if (bytes > buffer->Bytes) {
    FakeRenderDevice.Calls.push_back("WriteOverflow");
    return;
  }
  std::memcpy(buffer->Data.data(), data, bytes);
  ++buffer->Writes;
}

}  // namespace

RenderVertexBuffer* CreateVertexBuffer(RenderDevice* device, uint32_t bytes, BufferPool pool) {
  return reinterpret_cast<RenderVertexBuffer*>(NewBuffer(device, false, bytes, pool));
}

RenderIndexBuffer* CreateIndexBuffer(RenderDevice* device, uint32_t bytes, BufferPool pool) {
  return reinterpret_cast<RenderIndexBuffer*>(NewBuffer(device, true, bytes, pool));
}

void WriteVertexBuffer(RenderVertexBuffer* buffer, const void* data, uint32_t bytes) {
  FakeBuffer* b = Buffer(buffer);
  if (b) FakeRenderDevice.VertexWrites.push_back(b);
  WriteBuffer(b, data, bytes);
}

void WriteIndexBuffer(RenderIndexBuffer* buffer, const void* data, uint32_t bytes) {
  WriteBuffer(Buffer(buffer), data, bytes);
}

void ClearTarget(RenderDevice* device, uint32_t color) {
  if (!device) return;
  FakeRenderDevice.Calls.push_back("ClearTarget");
  FakeRenderDevice.ClearColors.push_back(color);
}

void ClearDepth(RenderDevice* device, float depth) {
  if (!device) return;
  FakeRenderDevice.Calls.push_back(depth == 1.0f ? "ClearDepth 1" : "ClearDepth other");
}

void BeginScene(RenderDevice* device) {
  if (device) FakeRenderDevice.Calls.push_back("BeginScene");
}

void EndScene(RenderDevice* device) {
  if (device) FakeRenderDevice.Calls.push_back("EndScene");
}

bool Present(RenderDevice* device) {
  if (!device) return false;
  FakeRenderDevice.Calls.push_back("Present");
  ++FakeRenderDevice.Presents;
  return !FakeRenderDevice.PresentFails;
}

DeviceState TestCooperativeLevel(RenderDevice* device) {
  if (!device) return DeviceState::Lost;
  FakeRenderDevice.Calls.push_back("TestCooperativeLevel");
  if (FakeRenderDevice.CooperativeStates.empty()) return DeviceState::Ready;
  DeviceState state = FakeRenderDevice.CooperativeStates.front();
  FakeRenderDevice.CooperativeStates.pop_front();
  return state;
}

void SetFVF(RenderDevice* device, uint32_t format) {
  if (device) FakeRenderDevice.Fvf = format;
}

void SetStreamSource(RenderDevice* device, RenderVertexBuffer* buffer, uint32_t stride) {
  if (!device) return;
  FakeRenderDevice.Stream = AsFake(buffer);
  FakeRenderDevice.Stride = stride;
}

void SetIndices(RenderDevice* device, RenderIndexBuffer* buffer) {
  if (device) FakeRenderDevice.Indices = AsFake(buffer);
}

namespace {

FakeDraw CurrentDraw(RenderDevice* device) {
  FakeDraw draw;
  draw.Stream = FakeRenderDevice.Stream;
  draw.Stride = FakeRenderDevice.Stride;
  draw.Indices = FakeRenderDevice.Indices;
  draw.World = Device(device)->Transforms[static_cast<int>(TransformSlot::World)];
  draw.View = Device(device)->Transforms[static_cast<int>(TransformSlot::View)];
  return draw;
}

}  // namespace

void DrawPrimitive(RenderDevice* device, PrimitiveType type, uint32_t startVertex,
                   uint32_t primitiveCount) {
  if (!device) return;
  FakeDraw draw = CurrentDraw(device);
  draw.Type = type;
  draw.Start = startVertex;
  draw.PrimitiveCount = primitiveCount;
  FakeRenderDevice.Draws.push_back(draw);
}

void DrawIndexedPrimitive(RenderDevice* device, PrimitiveType type, int32_t baseVertex,
                          uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                          uint32_t primitiveCount) {
  if (!device) return;
  FakeDraw draw = CurrentDraw(device);
  draw.Type = type;
  draw.Indexed = true;
  draw.BaseVertex = baseVertex;
  draw.MinIndex = minIndex;
  draw.VertexCount = vertexCount;
  draw.Start = startIndex;
  draw.PrimitiveCount = primitiveCount;
  FakeRenderDevice.Draws.push_back(draw);
}

namespace {

// Releasing an object already at zero is a use after free in the real thing.
uint32_t Drop(uint32_t& references, const char* what) {
  if (references == 0) {
    FakeRenderDevice.Calls.push_back(std::string("ReleaseDead ") + what);
    return 0;
  }
  return --references;
}

}  // namespace

uint32_t ReleaseDirect3D(RenderDirect3D* direct3D) {
  if (!direct3D) return 0;
  FakeRenderDevice.Calls.push_back("ReleaseDirect3D");
  if (FakeRenderDevice.Direct3DLive == 0) {
    FakeRenderDevice.Calls.push_back("ReleaseDead Direct3D");
    return 0;
  }
  --FakeRenderDevice.Direct3DLive;
  return 0;
}

uint32_t ReleaseDevice(RenderDevice* device) {
  if (!device) return 0;
  FakeRenderDevice.Calls.push_back("ReleaseDevice");
  return Drop(Device(device)->References, "Device");
}

uint32_t ReleaseFont(RenderFont* font) {
  if (!font) return 0;
  FakeRenderDevice.Calls.push_back("ReleaseFont");
  return Drop(reinterpret_cast<FakeFont*>(font)->References, "Font");
}

uint32_t ReleaseVertexBuffer(RenderVertexBuffer* buffer) {
  if (!buffer) return 0;
  return Drop(Buffer(buffer)->References, "VertexBuffer");
}

uint32_t ReleaseIndexBuffer(RenderIndexBuffer* buffer) {
  if (!buffer) return 0;
  return Drop(Buffer(buffer)->References, "IndexBuffer");
}

void* NativeDevice(RenderDevice* device) { return device; }
