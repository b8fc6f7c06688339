// Prints every key the Windows side holds down (GetAsyncKeyState), one virtual-key code
// a line. Exit code 0 when none is down, 1 otherwise.
#include <windows.h>

#include <cstdio>

int main() {
  int down = 0;
  for (int vk = 1; vk < 255; ++vk) {
    if (GetAsyncKeyState(vk) & 0x8000) {
      std::printf("%d\n", vk);
      ++down;
    }
  }
  return down > 0 ? 1 : 0;
}
