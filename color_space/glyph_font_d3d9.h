#pragma once

// Text for the colour-space window where d3dx9_43.dll is missing (it is not part of
// Windows): a GDI font's glyphs for all of Windows-1252, rasterised once into a texture,
// drawn as alpha-blended quads. Draws as ID3DXFont::DrawTextA does with format 0: from the
// rectangle's top-left corner, clipped to it, lines broken only at '\n', no wrap.

#include <windows.h>

#include <d3d9.h>

#include <string>

struct GlyphFont;

// A font of the face, height, weight and quality given, with outputPrecision as
// CreateFontA takes it; the texture is in the managed pool. Null on failure.
GlyphFont* CreateGlyphFont(IDirect3DDevice9* device, int height, int weight, DWORD quality,
                           DWORD outputPrecision, const char* face);

// Draws text in colour (a D3DCOLOR); returns the height of the text's lines in pixels,
// 0 for an empty text. Every device state it changes is put back.
int DrawGlyphText(GlyphFont* font, const std::string& text, const RECT& rect, D3DCOLOR color);

// The pixels DrawGlyphText would cover from the pen's start: the longest line's advances and
// the height it returns.
SIZE MeasureGlyphText(GlyphFont* font, const std::string& text);

void DestroyGlyphFont(GlyphFont* font);
