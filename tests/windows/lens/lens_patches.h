#pragma once

// The grid of colour patches a helper process shows under the lens in the lens tests. A
// separate process, because the lens never reads the test program's own windows.

#include <cstdint>

constexpr int PatchLeft = 100;
constexpr int PatchTop = 100;
constexpr int PatchSize = 80;
constexpr int PatchColumns = 6;
constexpr int PatchRows = 4;
constexpr char PatchClass[] = "ChromavueLensPatches";
constexpr char PatchReadyEvent[] = "ChromavueLensPatchesReady";
// Sent to the patch window: wParam picks the colour variant; returns once repainted.
constexpr unsigned PatchSetVariant = 0x8000 + 1;  // WM_APP + 1
// Posted to the patch window: it stops handling messages for wParam ms, as a busy program
// would, so what our windows leave on the screen is not repainted at once.
constexpr unsigned PatchStall = 0x8000 + 2;

// Colour (0xRRGGBB) of patch (column, row) in a variant; variants shift the table so
// every patch changes.
inline uint32_t PatchColor(int column, int row, int variant) {
  static const uint32_t Colors[PatchColumns * PatchRows] = {
      0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF, 0x000000,
      0x808080, 0x404040, 0xC0C0C0, 0x802010, 0x10A040, 0x2040C0, 0xF08020, 0x7F007F,
      0x33CC99, 0xE0E0F0, 0x0A141E, 0x996633, 0x6699CC, 0xCC3366, 0x55AA00, 0x123456};
  const int n = PatchColumns * PatchRows;
  return Colors[(row * PatchColumns + column + variant * 7) % n];
}
