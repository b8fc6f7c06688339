// Wine's builtin marker in a DOS header, read within the bytes given: each header is its own
// allocation of exactly its size, so a read past it is caught by the address sanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "rules/wine_builtin.h"

namespace {

// What sits after the DOS header of a MinGW-linked DLL: the real-mode stub and its text.
const char MinGwStub[] = "\x0e\x1f\xba\x0e\x00\xb4\x09\xcd\x21\xb8\x01\x4c\xcd\x21This program";

struct Header {
  uint32_t PeOffset = 0x80;
  std::string Stub;  // written at offset 64
  size_t Size = 0x200;
  bool PeSignature = true;
  const char* Magic = "MZ";
};

std::vector<uint8_t> Build(const Header& h) {
  std::vector<uint8_t> bytes(std::max<size_t>(h.Size, 0x400), 0);
  std::memcpy(bytes.data(), h.Magic, 2);
  for (int i = 0; i < 4; ++i) bytes[0x3C + i] = static_cast<uint8_t>(h.PeOffset >> (8 * i));
  std::memcpy(bytes.data() + DosHeaderSize, h.Stub.data(), h.Stub.size());
  if (h.PeSignature && size_t{h.PeOffset} + 4 <= bytes.size()) {
    std::memcpy(bytes.data() + h.PeOffset, "PE\0\0", 4);
  }
  bytes.resize(h.Size);
  bytes.shrink_to_fit();
  return bytes;
}

const std::string WineMarker("Wine builtin DLL\0", 17);

TEST(WineBuiltinImage, MarkerInTheStubOfAWellFormedHeader) {
  struct Case {
    const char* Name;
    Header H;
    bool Builtin;
  };
  const Case cases[] = {
      {"Wine's builtin DLL", {0x80, WineMarker}, true},
      {"the PE header right after the marker", {81, WineMarker, 85}, true},
      {"a MinGW DLL", {0x80, std::string(MinGwStub, sizeof MinGwStub - 1)}, false},
      {"Wine's placeholder file", {0x80, std::string("Wine placeholder DLL\0", 21)}, false},
      {"an empty stub", {0x80, std::string()}, false},
      {"the marker without its end", {0x80, "Wine builtin DLLs"}, false},
      {"the marker elsewhere in the stub", {0x80, std::string(8, ' ') + WineMarker}, false},
      {"not MZ", {0x80, WineMarker, 0x200, true, "ZM"}, false},
      {"no PE signature at e_lfanew", {0x80, WineMarker, 0x200, false}, false},
      {"e_lfanew inside the DOS header", {0x20, WineMarker}, false},
      {"e_lfanew at the stub's start", {64, WineMarker}, false},
      {"e_lfanew inside the marker", {80, WineMarker}, false},
      {"e_lfanew past the bytes", {0x300, WineMarker, 0x200}, false},
      {"e_lfanew at the last bytes, the signature cut", {0x1FE, WineMarker, 0x200}, false},
      {"e_lfanew far out", {0xFFFFFFFFu, WineMarker}, false},
      {"cut inside the marker", {0x80, WineMarker, 72}, false},
      {"cut right after the marker", {0x80, WineMarker, 81}, false},
      {"cut inside the DOS header", {0x80, WineMarker, 63}, false},
      {"two bytes", {0x80, std::string(), 2}, false},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = Build(c.H);
    EXPECT_EQ(IsWineBuiltinImage(bytes.data(), bytes.size()), c.Builtin) << c.Name;
  }
  EXPECT_FALSE(IsWineBuiltinImage(nullptr, 0x200));
}

}  // namespace
