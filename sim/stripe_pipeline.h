#pragma once

// Runs an image through in stripes of rows: one thread decodes stripes in order, worker
// threads recolour and prepare them in any order, and the decoding thread writes the
// finished ones in order between decodes. At most Threads + 2 stripes exist at once.

#include <functional>
#include <string>

#include "sim/image_io.h"

struct StripeWork {
  int Height = 0;
  int StripeRows = 1;
  int Threads = 1;
  std::function<bool(Stripe*, std::string*)> Fill;    // decoding thread, in order
  std::function<void(Stripe*)> Work;                  // any worker
  std::function<bool(Stripe*, std::string*)> Commit;  // decoding thread, in order
};

enum class StripeResult : int32_t { Done = 0, ReadFailed = 1, WriteFailed = 2, OutOfMemory = 3 };

// A std::bad_alloc from any of the three, on any thread, ends the run with OutOfMemory; so does
// having no worker thread at all.
StripeResult RunStripes(const StripeWork& work, std::string* error);

// Rows per stripe: enough stripes to keep the threads busy, each of 64 KiB to 4 MiB and
// together (threads + 2 of them) at most about 24 MiB, and at most mostRows when that is not
// 0; a multiple of rowMultiple (at least that many, whatever the bounds say) unless the image
// is shorter.
int ChooseStripeRows(int height, size_t rowBytes, int threads, int rowMultiple = 1,
                     int mostRows = 0);

// The threads to use at most when each costs bytesPerThread and memoryBytes are free for the
// stripes (at least one; the ring holds two stripes more than threads).
int ThreadsWithinMemory(int threads, size_t bytesPerThread, uint64_t memoryBytes);

// What this process may still take, 0 where nothing is known: address space under its limit
// (each thread reserves a stack and a malloc arena of it), and memory under its cgroup's limit
// and the system's available memory.
struct MemoryRoom {
  uint64_t AddressSpace = 0;
  uint64_t Memory = 0;
};
MemoryRoom AvailableMemory();

// Address space a thread reserves beyond the stripes it works on: an 8 MiB stack and a 64 MiB
// malloc arena.
constexpr size_t ThreadAddressSpace = size_t{72} << 20;
