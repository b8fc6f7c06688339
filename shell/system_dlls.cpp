#include "shell/system_dlls.h"

#include <cstdint>

#include "rules/wine_builtin.h"

namespace {

// The headers lie in the image's first page; nothing past it is needed.
constexpr size_t HeaderBytes = 4096;

constexpr DWORD ReadableProtection = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY |
                                     PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                                     PAGE_EXECUTE_WRITECOPY;

}  // namespace

bool IsWineBuiltinModule(HMODULE module) {
  if (module == nullptr) return false;
  // A module's handle is its image's base; only what the memory manager says is readable
  // there is read.
  const auto* base = reinterpret_cast<const uint8_t*>(module);
  MEMORY_BASIC_INFORMATION region = {};
  if (VirtualQuery(base, &region, sizeof region) != sizeof region) return false;
  if (region.State != MEM_COMMIT || (region.Protect & ReadableProtection) == 0 ||
      (region.Protect & PAGE_GUARD) != 0) {
    return false;
  }
  const size_t before = static_cast<size_t>(base - static_cast<const uint8_t*>(region.BaseAddress));
  if (before >= region.RegionSize) return false;
  size_t size = region.RegionSize - before;
  if (size > HeaderBytes) size = HeaderBytes;
  return IsWineBuiltinImage(base, size);
}

bool RunsUnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
