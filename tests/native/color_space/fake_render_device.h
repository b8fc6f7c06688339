#pragma once

// Recording fake of color_space/render_device.h for the native tests: it keeps what the
// views write into buffers, the transforms they set and every draw and text call.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "color_space/render_device.h"

struct FakeDevice {
  void* Window = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  VertexProcessing Processing = VertexProcessing::Hardware;
  uint32_t References = 1;
  Matrix4 Transforms[3];
};

struct FakeBuffer {
  bool IsIndex = false;
  uint32_t Bytes = 0;
  BufferPool Pool = BufferPool::Default;
  std::vector<uint8_t> Data;
  int32_t Writes = 0;
  uint32_t References = 1;
};

struct FakeFont {
  int32_t Height = 0;
  uint32_t OutputPrecision = 0;
  uint32_t References = 1;
};

struct FakeDraw {
  PrimitiveType Type = PrimitiveType::LineList;
  bool Indexed = false;
  int32_t BaseVertex = 0;
  uint32_t MinIndex = 0;
  uint32_t VertexCount = 0;
  uint32_t Start = 0;
  uint32_t PrimitiveCount = 0;
  const FakeBuffer* Stream = nullptr;
  uint32_t Stride = 0;
  const FakeBuffer* Indices = nullptr;
  Matrix4 World;
  Matrix4 View;
};

struct FakeText {
  const FakeFont* Font = nullptr;
  std::string Text;
  RenderRect Rect;
  uint32_t Color = 0;
};

struct FakeRenderDeviceRecord {
  // Behaviour.
  bool Direct3DAvailable = true;
  bool HardwareDeviceFails = false;
  bool SoftwareDeviceFails = false;
  bool FontsAvailable = true;
  int32_t TextHeight = 16;                    // what DrawFontText reports for a non-empty text
  uint32_t ExtraDeviceReferences = 0;         // references a new device starts with beyond 1
  std::deque<DeviceState> CooperativeStates;  // consumed one per test; Ready when empty
  bool PresentFails = false;
  // Measuring: every character is CharWidth pixels wide at a font height of 16 and grows with
  // the height; a text is as high as its font, and DrawFontText then reports that height
  // instead of TextHeight. At 0 every text measures 0 x 0, which the views take as fitting.
  double CharWidth = 0.0;

  // Objects (deques keep the handles stable).
  std::deque<FakeDevice> Devices;
  std::deque<FakeBuffer> Buffers;
  std::deque<FakeFont> Fonts;
  int32_t Direct3DCreated = 0;
  int32_t Direct3DLive = 0;

  // Calls, in order ("CreateDevice", "Clear", "BeginScene", ...).
  std::vector<std::string> Calls;
  std::vector<std::pair<uint32_t, uint32_t>> RenderStates;
  std::vector<FakeDraw> Draws;
  std::vector<FakeText> Texts;
  std::vector<std::string> Measured;  // the text of each MeasureFontText call
  std::vector<uint32_t> ClearColors;
  std::vector<const FakeBuffer*> VertexWrites;  // buffer of each WriteVertexBuffer call
  uint32_t Fvf = 0;
  int32_t Presents = 0;
  int32_t DeclarationsSet = 0;

  // Current pipeline state.
  const FakeBuffer* Stream = nullptr;
  uint32_t Stride = 0;
  const FakeBuffer* Indices = nullptr;
};

extern FakeRenderDeviceRecord FakeRenderDevice;

// Back to the start state, in place.
void ResetFakeRenderDevice();

const FakeDevice* AsFake(const RenderDevice* device);
const FakeBuffer* AsFake(const RenderVertexBuffer* buffer);
const FakeBuffer* AsFake(const RenderIndexBuffer* buffer);
const FakeFont* AsFake(const RenderFont* font);

// Number of buffers, fonts and devices created and not yet released to zero.
int32_t LiveFakeObjects();

// Clears the call records but keeps the objects.
void ClearFakeRecords();
