#include "rules/wine_builtin.h"

#include <cstring>

namespace {

// With its terminating zero, as Wine writes it.
constexpr char Marker[] = "Wine builtin DLL";
constexpr size_t PeHeaderFieldOffset = 0x3C;
constexpr size_t PeSignatureSize = 4;

uint32_t ReadLittleEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

bool IsWineBuiltinImage(const uint8_t* image, size_t size) {
  if (image == nullptr || size < DosHeaderSize) return false;
  if (image[0] != 'M' || image[1] != 'Z') return false;
  const size_t peHeader = ReadLittleEndian32(image + PeHeaderFieldOffset);
  // The marker lies wholly in the stub, between the DOS header and the PE header, and the
  // PE header is where e_lfanew says: a header that is anything else is no image we know.
  if (peHeader < DosHeaderSize + sizeof Marker) return false;
  if (peHeader > size || size - peHeader < PeSignatureSize) return false;
  if (std::memcmp(image + peHeader, "PE\0\0", PeSignatureSize) != 0) return false;
  return std::memcmp(image + DosHeaderSize, Marker, sizeof Marker) == 0;
}
