#include "sim/color_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

struct ColorConversionState {
  cmsHTRANSFORM Transform = nullptr;
  // A grey profile is a tone curve: every grey level to its sRGB level (256 or 65536 entries).
  std::vector<uint16_t> GreyCurve;
  StripeLayout Layout = StripeLayout::Bgra8;
  ~ColorConversionState() {
    if (Transform != nullptr) cmsDeleteTransform(Transform);
  }
};

ColorConversion::ColorConversion() : State(new ColorConversionState) {}
ColorConversion::~ColorConversion() = default;

namespace {

// Little CMS reports errors through a process-wide hook; the result of each call says enough.
void IgnoreLcmsError(cmsContext, cmsUInt32Number, const char*) {}

void QuietLcms() {
  static std::once_flag once;
  std::call_once(once, [] { cmsSetLogErrorHandler(IgnoreLcmsError); });
}

struct Profile {
  cmsHPROFILE Handle;
  explicit Profile(cmsHPROFILE handle) : Handle(handle) {}
  ~Profile() {
    if (Handle != nullptr) cmsCloseProfile(Handle);
  }
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;
};

// Grey images arrive as B = G = R: the grey profile's levels, as sRGB grey (green: the
// channel that carries most of the level).
bool PrepareGreyCurve(cmsHPROFILE grey, StripeLayout layout, ColorConversion* conversion,
                      std::string* error) {
  Profile srgb(cmsCreate_sRGBProfile());
  const bool wide = layout == StripeLayout::Rgba16;
  cmsHTRANSFORM t = cmsCreateTransform(grey, wide ? TYPE_GRAY_16 : TYPE_GRAY_8, srgb.Handle,
                                       wide ? TYPE_RGB_16 : TYPE_RGB_8,
                                       INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
  if (t == nullptr) {
    *error = "its grey ICC profile cannot be converted to sRGB";
    return false;
  }
  const size_t levels = wide ? 65536 : 256;
  std::vector<uint16_t>& curve = conversion->State->GreyCurve;
  curve.resize(levels);
  if (wide) {
    std::vector<uint16_t> in(levels), out(levels * 3);
    for (size_t i = 0; i < levels; ++i) in[i] = static_cast<uint16_t>(i);
    cmsDoTransform(t, in.data(), out.data(), static_cast<cmsUInt32Number>(levels));
    for (size_t i = 0; i < levels; ++i) curve[i] = out[i * 3 + 1];
  } else {
    std::vector<uint8_t> in(levels), out(levels * 3);
    for (size_t i = 0; i < levels; ++i) in[i] = static_cast<uint8_t>(i);
    cmsDoTransform(t, in.data(), out.data(), static_cast<cmsUInt32Number>(levels));
    for (size_t i = 0; i < levels; ++i) curve[i] = out[i * 3 + 1];
  }
  cmsDeleteTransform(t);
  return true;
}

uint32_t Big32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// A signature as text for a message ("CMYK"), or "an unknown".
std::string SignatureText(const uint8_t* p) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    if (p[i] < 0x20 || p[i] > 0x7E) return "an unknown";
    text += static_cast<char>(p[i]);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text.empty() ? "an unknown" : text;
}

// The header and tag table as the ICC format lays them out: a profile of size bytes (the
// size its header states may be less than what holds it, never more), "acsp" at 36, and
// every tag inside the profile.
bool ProfileIsWhole(const uint8_t* p, size_t size) {
  constexpr size_t HeaderBytes = 128;
  if (size < HeaderBytes + 4 || std::memcmp(p + 36, "acsp", 4) != 0) return false;
  const uint32_t stated = Big32(p);
  if (stated < HeaderBytes + 4 || stated > size) return false;
  const uint32_t tags = Big32(p + HeaderBytes);
  if (tags > (stated - HeaderBytes - 4) / 12) return false;
  for (uint32_t i = 0; i < tags; ++i) {
    const uint8_t* entry = p + HeaderBytes + 4 + static_cast<size_t>(i) * 12;
    const uint32_t offset = Big32(entry + 4), length = Big32(entry + 8);
    if (offset < HeaderBytes || offset > stated || length > stated - offset) return false;
  }
  return true;
}

}  // namespace

bool CheckColorProfile(const uint8_t* profile, size_t size, bool grey, std::string* error) {
  if (size > MaxColorProfileBytes) {
    *error = "its ICC profile is larger than the " + std::to_string(MaxColorProfileBytes >> 20) +
             " MB that is read";
    return false;
  }
  if (profile == nullptr || !ProfileIsWhole(profile, size)) {
    *error = "its ICC profile is damaged";
    return false;
  }
  const bool greyProfile = std::memcmp(profile + 16, "GRAY", 4) == 0;
  if (!greyProfile && std::memcmp(profile + 16, "RGB ", 4) != 0) {
    *error = "its ICC profile is for " + SignatureText(profile + 16) + " colours, not " +
             (grey ? "grey" : "RGB");
    return false;
  }
  if (greyProfile != grey) {
    *error = std::string("its ICC profile is for ") + (greyProfile ? "grey" : "RGB") +
             " colours, not " + (grey ? "grey" : "RGB");
    return false;
  }
  // Device links, abstract and named colour profiles describe no image's colours.
  static const char* const Classes[] = {"mntr", "scnr", "spac", "prtr"};
  if (std::none_of(std::begin(Classes), std::end(Classes),
                   [profile](const char* c) { return std::memcmp(profile + 12, c, 4) == 0; })) {
    *error = "its ICC profile is a " + SignatureText(profile + 12) +
             " profile, not one of an image's colours";
    return false;
  }
  ColorConversion conversion;
  return PrepareToSrgb(std::vector<uint8_t>(profile, profile + size), StripeLayout::Bgra8,
                       &conversion, error);
}

bool PrepareToSrgb(const std::vector<uint8_t>& profile, StripeLayout layout,
                   ColorConversion* conversion, std::string* error) {
  QuietLcms();
  Profile in(cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
  if (in.Handle == nullptr) {
    *error = "its ICC profile is damaged";
    return false;
  }
  conversion->State->Layout = layout;
  if (cmsGetColorSpace(in.Handle) == cmsSigGrayData)
    return PrepareGreyCurve(in.Handle, layout, conversion, error);
  if (cmsGetColorSpace(in.Handle) != cmsSigRgbData) {
    *error = "its ICC profile is neither an RGB nor a grey profile";
    return false;
  }
  Profile srgb(cmsCreate_sRGBProfile());
  const cmsUInt32Number format = layout == StripeLayout::Rgba16 ? TYPE_RGBA_16 : TYPE_BGRA_8;
  // Relative colorimetric: the colours as the profile defines them, white onto sRGB's white.
  // NOCACHE: the transform is shared by the worker threads.
  conversion->State->Transform =
      cmsCreateTransform(in.Handle, format, srgb.Handle, format, INTENT_RELATIVE_COLORIMETRIC,
                         cmsFLAGS_NOCACHE | cmsFLAGS_COPY_ALPHA);
  if (conversion->State->Transform == nullptr) {
    *error = "its ICC profile cannot be converted to sRGB";
    return false;
  }
  return true;
}

bool ConversionReady(const ColorConversion& conversion) {
  return conversion.State->Transform != nullptr || !conversion.State->GreyCurve.empty();
}

void ConvertRowsToSrgb(const ColorConversion& conversion, uint8_t* pixels, int width, int rows) {
  if (!ConversionReady(conversion) || width <= 0 || rows <= 0) return;
  const std::vector<uint16_t>& curve = conversion.State->GreyCurve;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(rows);
  if (!curve.empty()) {
    if (conversion.State->Layout == StripeLayout::Rgba16) {
      uint16_t* p = reinterpret_cast<uint16_t*>(pixels);
      for (size_t i = 0; i < count; ++i, p += 4) p[0] = p[1] = p[2] = curve[p[1]];
    } else {
      for (size_t i = 0; i < count; ++i, pixels += 4) {
        pixels[0] = pixels[1] = pixels[2] = static_cast<uint8_t>(curve[pixels[1]]);
      }
    }
    return;
  }
  if (conversion.State->Transform == nullptr) return;
  const cmsUInt32Number format = cmsGetTransformInputFormat(conversion.State->Transform);
  const size_t pixelBytes = T_BYTES(format) * 4;
  const size_t rowBytes = pixelBytes * static_cast<size_t>(width);
  cmsDoTransformLineStride(conversion.State->Transform, pixels, pixels,
                           static_cast<cmsUInt32Number>(width), static_cast<cmsUInt32Number>(rows),
                           static_cast<cmsUInt32Number>(rowBytes),
                           static_cast<cmsUInt32Number>(rowBytes), 0, 0);
}

void ConvertPaletteToSrgb(const ColorConversion& conversion, std::vector<uint8_t>* palette) {
  ConvertRowsToSrgb(conversion, palette->data(), static_cast<int>(palette->size() / 4), 1);
}

const std::vector<uint8_t>& SrgbProfile() {
  static const std::vector<uint8_t> bytes = [] {
    QuietLcms();
    std::vector<uint8_t> out;
    Profile srgb(cmsCreate_sRGBProfile());
    cmsUInt32Number size = 0;
    if (srgb.Handle != nullptr && cmsSaveProfileToMem(srgb.Handle, nullptr, &size) && size > 0) {
      out.resize(size);
      if (!cmsSaveProfileToMem(srgb.Handle, out.data(), &size)) out.clear();
    }
    return out;
  }();
  return bytes;
}
