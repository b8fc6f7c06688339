#include "color_space/glyph_font_d3d9.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr int FirstCode = 32;  // below are control codes: nothing to draw
constexpr int CodeCount = 256 - FirstCode;
constexpr int AtlasWidth = 512;
constexpr int Padding = 1;  // keeps a glyph's neighbours out of its point-sampled quad

struct Glyph {
  int AtlasX = 0, AtlasY = 0, Width = 0;
  int Offset = 0;   // left edge of the cell from the pen position
  int Advance = 0;  // pen movement
};

struct TextVertex {
  float X, Y, Z, Rhw;
  D3DCOLOR Color;
  float U, V;
};
constexpr DWORD TextVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// '\n', "\r\n" and a lone '\r' each end a line (the '\r' of "\r\n" draws nothing).
bool BreaksLine(const std::string& text, size_t i) {
  return text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
}

int PowerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

}  // namespace

struct GlyphFont {
  IDirect3DDevice9* Device = nullptr;
  IDirect3DTexture9* Texture = nullptr;
  int AtlasHeight = 0;
  int LineHeight = 0;
  Glyph Glyphs[CodeCount];
};

namespace {

// Cell sizes and advances from the font's ABC widths (plain widths for a font without them)
// and their places in the atlas, row by row; returns the atlas height used.
int LayOutGlyphs(HDC dc, GlyphFont& font) {
  int x = 0, y = 0;
  const int rowHeight = font.LineHeight + 2 * Padding;
  for (int i = 0; i < CodeCount; ++i) {
    const UINT code = static_cast<UINT>(FirstCode + i);
    ABC abc = {};
    if (!GetCharABCWidthsA(dc, code, code, &abc)) {
      INT width = 0;
      GetCharWidth32A(dc, code, code, &width);
      abc = {0, static_cast<UINT>(width), 0};
    }
    Glyph& g = font.Glyphs[i];
    g.Advance = abc.abcA + static_cast<int>(abc.abcB) + abc.abcC;
    const int left = std::min(0, abc.abcA);
    const int right = std::max(g.Advance, abc.abcA + static_cast<int>(abc.abcB));
    g.Offset = left - Padding;
    g.Width = right - left + 2 * Padding;
    if (x + g.Width > AtlasWidth) {
      x = 0;
      y += rowHeight;
    }
    g.AtlasX = x;
    g.AtlasY = y;
    x += g.Width;
  }
  return y + rowHeight;
}

// White glyphs on black through GDI, then the brightest channel of each pixel as the
// coverage (the font's quality may give coloured sub-pixel edges).
bool RasteriseGlyphs(HDC dc, GlyphFont& font, std::vector<uint8_t>* coverage) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = AtlasWidth;
  info.bmiHeader.biHeight = -font.AtlasHeight;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return false;
  HGDIOBJ previous = SelectObject(dc, bitmap);
  RECT all = {0, 0, AtlasWidth, font.AtlasHeight};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  for (int i = 0; i < CodeCount; ++i) {
    const Glyph& g = font.Glyphs[i];
    const char c = static_cast<char>(FirstCode + i);
    TextOutA(dc, g.AtlasX - g.Offset, g.AtlasY + Padding, &c, 1);
  }
  GdiFlush();
  const size_t count = static_cast<size_t>(AtlasWidth) * font.AtlasHeight;
  coverage->resize(count);
  const uint32_t* pixels = static_cast<const uint32_t*>(bits);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    (*coverage)[i] = static_cast<uint8_t>(std::max({p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF}));
  }
  SelectObject(dc, previous);
  DeleteObject(bitmap);
  return true;
}

bool BuildAtlas(GlyphFont& font, HFONT gdiFont) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return false;
  HGDIOBJ previousFont = SelectObject(dc, gdiFont);
  TEXTMETRICA metrics = {};
  bool built = false;
  std::vector<uint8_t> coverage;
  if (GetTextMetricsA(dc, &metrics)) {
    font.LineHeight = metrics.tmHeight;
    font.AtlasHeight = PowerOfTwoAtLeast(LayOutGlyphs(dc, font));
    built = RasteriseGlyphs(dc, font, &coverage);
  }
  SelectObject(dc, previousFont);
  DeleteDC(dc);
  if (!built) return false;

  // Managed: the runtime restores it after a reset, as D3DX's own glyph textures are.
  if (FAILED(font.Device->CreateTexture(AtlasWidth, static_cast<UINT>(font.AtlasHeight), 1, 0,
                                        D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &font.Texture,
                                        nullptr))) {
    return false;
  }
  D3DLOCKED_RECT locked;
  if (FAILED(font.Texture->LockRect(0, &locked, nullptr, 0))) return false;
  for (int y = 0; y < font.AtlasHeight; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                static_cast<size_t>(y) * locked.Pitch);
    for (int x = 0; x < AtlasWidth; ++x) {
      row[x] = static_cast<uint32_t>(coverage[static_cast<size_t>(y) * AtlasWidth + x]) << 24 |
               0x00FFFFFFu;
    }
  }
  font.Texture->UnlockRect(0);
  return true;
}

// Two triangles for the part of the cell at (x, y) inside clip; none when it lies outside.
void AddQuad(std::vector<TextVertex>* out, const GlyphFont& font, const Glyph& g, int x, int y,
             const RECT& clip, D3DCOLOR color) {
  const int height = font.LineHeight + 2 * Padding;
  const int x0 = std::max<int>(x, clip.left), x1 = std::min<int>(x + g.Width, clip.right);
  const int y0 = std::max<int>(y, clip.top), y1 = std::min<int>(y + height, clip.bottom);
  if (x0 >= x1 || y0 >= y1) return;
  const float w = static_cast<float>(AtlasWidth), h = static_cast<float>(font.AtlasHeight);
  const float u0 = (g.AtlasX + (x0 - x)) / w, u1 = (g.AtlasX + (x1 - x)) / w;
  const float v0 = (g.AtlasY + (y0 - y)) / h, v1 = (g.AtlasY + (y1 - y)) / h;
  // Half a pixel back: Direct3D 9 puts pixel centres on integers, texel centres between.
  const float l = x0 - 0.5f, r = x1 - 0.5f, t = y0 - 0.5f, b = y1 - 0.5f;
  const TextVertex quad[6] = {{l, t, 0, 1, color, u0, v0}, {r, t, 0, 1, color, u1, v0},
                              {l, b, 0, 1, color, u0, v1}, {r, t, 0, 1, color, u1, v0},
                              {r, b, 0, 1, color, u1, v1}, {l, b, 0, 1, color, u0, v1}};
  out->insert(out->end(), quad, quad + 6);
}

// The states the text quads need, saved and put back around the draw.
class SavedTextStates {
 public:
  explicit SavedTextStates(IDirect3DDevice9* device) : device_(device) {
    for (State& s : render_) device_->GetRenderState(s.Type, &s.Value);
    for (Stage& s : stage_) device_->GetTextureStageState(0, s.Type, &s.Value);
    for (Sampler& s : sampler_) device_->GetSamplerState(0, s.Type, &s.Value);
    device_->GetTexture(0, &texture_);
    device_->GetVertexDeclaration(&declaration_);
    device_->GetFVF(&fvf_);
    device_->GetStreamSource(0, &stream_, &streamOffset_, &streamStride_);
  }
  ~SavedTextStates() {
    for (const State& s : render_) device_->SetRenderState(s.Type, s.Value);
    for (const Stage& s : stage_) device_->SetTextureStageState(0, s.Type, s.Value);
    for (const Sampler& s : sampler_) device_->SetSamplerState(0, s.Type, s.Value);
    device_->SetTexture(0, texture_);
    if (texture_) texture_->Release();
    if (declaration_) {
      device_->SetVertexDeclaration(declaration_);
      declaration_->Release();
    } else {
      device_->SetFVF(fvf_);
    }
    device_->SetStreamSource(0, stream_, streamOffset_, streamStride_);
    if (stream_) stream_->Release();
  }
  SavedTextStates(const SavedTextStates&) = delete;
  SavedTextStates& operator=(const SavedTextStates&) = delete;

 private:
  struct State {
    D3DRENDERSTATETYPE Type;
    DWORD Value;
  };
  struct Stage {
    D3DTEXTURESTAGESTATETYPE Type;
    DWORD Value;
  };
  struct Sampler {
    D3DSAMPLERSTATETYPE Type;
    DWORD Value;
  };
  IDirect3DDevice9* device_;
  State render_[7] = {{D3DRS_ALPHABLENDENABLE, 0}, {D3DRS_SRCBLEND, 0}, {D3DRS_DESTBLEND, 0},
                      {D3DRS_ZENABLE, 0},          {D3DRS_CULLMODE, 0}, {D3DRS_ALPHATESTENABLE, 0},
                      {D3DRS_SCISSORTESTENABLE, 0}};
  Stage stage_[6] = {{D3DTSS_COLOROP, 0}, {D3DTSS_COLORARG1, 0}, {D3DTSS_COLORARG2, 0},
                     {D3DTSS_ALPHAOP, 0}, {D3DTSS_ALPHAARG1, 0}, {D3DTSS_ALPHAARG2, 0}};
  Sampler sampler_[3] = {{D3DSAMP_MINFILTER, 0}, {D3DSAMP_MAGFILTER, 0}, {D3DSAMP_MIPFILTER, 0}};
  IDirect3DBaseTexture9* texture_ = nullptr;
  IDirect3DVertexDeclaration9* declaration_ = nullptr;
  DWORD fvf_ = 0;
  IDirect3DVertexBuffer9* stream_ = nullptr;
  UINT streamOffset_ = 0, streamStride_ = 0;
};

void DrawQuads(GlyphFont& font, const std::vector<TextVertex>& vertices) {
  IDirect3DDevice9* device = font.Device;
  SavedTextStates saved(device);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  device->SetTexture(0, font.Texture);
  device->SetFVF(TextVertexFormat);
  device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(vertices.size() / 3),
                          vertices.data(), sizeof(TextVertex));
}

}  // namespace

GlyphFont* CreateGlyphFont(IDirect3DDevice9* device, int height, int weight, DWORD quality,
                           DWORD outputPrecision, const char* face) {
  if (!device) return nullptr;
  HFONT gdiFont =
      CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, outputPrecision,
                  CLIP_DEFAULT_PRECIS, quality, DEFAULT_PITCH | FF_DONTCARE, face);
  if (!gdiFont) return nullptr;
  GlyphFont* font = new GlyphFont;
  font->Device = device;
  const bool built = BuildAtlas(*font, gdiFont);
  DeleteObject(gdiFont);
  if (!built) {
    DestroyGlyphFont(font);
    return nullptr;
  }
  return font;
}

int DrawGlyphText(GlyphFont* font, const std::string& text, const RECT& rect, D3DCOLOR color) {
  if (!font || text.empty()) return 0;
  std::vector<TextVertex> vertices;
  vertices.reserve(text.size() * 6);
  int x = rect.left, y = rect.top, lines = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (BreaksLine(text, i)) {
      x = rect.left;
      y += font->LineHeight;
      ++lines;
      continue;
    }
    if (c < FirstCode) continue;
    const Glyph& g = font->Glyphs[c - FirstCode];
    AddQuad(&vertices, *font, g, x + g.Offset, y - Padding, rect, color);
    x += g.Advance;
  }
  if (!vertices.empty()) DrawQuads(*font, vertices);
  return lines * font->LineHeight;
}

SIZE MeasureGlyphText(GlyphFont* font, const std::string& text) {
  if (!font || text.empty()) return {0, 0};
  int width = 0, line = 0, lines = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (BreaksLine(text, i)) {
      line = 0;
      ++lines;
      continue;
    }
    if (c < FirstCode) continue;
    line += font->Glyphs[c - FirstCode].Advance;
    width = std::max(width, line);
  }
  return {width, lines * font->LineHeight};
}

void DestroyGlyphFont(GlyphFont* font) {
  if (!font) return;
  if (font->Texture) font->Texture->Release();
  delete font;
}
