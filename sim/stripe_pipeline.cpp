#include "sim/stripe_pipeline.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

int ChooseStripeRows(int height, size_t rowBytes, int threads, int rowMultiple, int mostRows) {
  // Each stripe starts its deflate history afresh, so below about 64 KiB the file grows.
  const int byCount = (height + threads * 4 - 1) / (threads * 4);
  const int fewest = static_cast<int>(std::max<size_t>(1, (size_t{64} << 10) / rowBytes));
  // The ring holds threads + 2 stripes, each about three times over (as read, recoloured,
  // encoded): at most 24 MiB of stripes in all keeps wide images near that, whatever the
  // thread count.
  const size_t ringShare = std::max<size_t>(size_t{64} << 10, (size_t{24} << 20) / (threads + 2));
  const size_t largest = std::min<size_t>(size_t{4} << 20, ringShare);
  const int most = static_cast<int>(std::max<size_t>(1, largest / rowBytes));
  int rows = std::max(1, std::min({std::max(byCount, fewest), most, height}));
  if (mostRows > 0) rows = std::min(rows, mostRows);
  const int multiple = std::max(1, rowMultiple);
  if (rows >= height) return rows;
  return std::min(height, std::max(multiple, rows / multiple * multiple));
}

namespace {

// What the decoding thread and the workers share; the lock guards all but Work and Slots,
// whose stripes pass from thread to thread through Queue and Prepared.
struct StripeRing {
  explicit StripeRing(const StripeWork& work)
      : Work(work),
        Count((work.Height + work.StripeRows - 1) / work.StripeRows),
        Capacity(work.Threads + 2),
        Slots(static_cast<size_t>(Capacity)),
        Prepared(static_cast<size_t>(Capacity), false) {}

  size_t SlotOf(int stripe) const { return static_cast<size_t>(stripe % Capacity); }

  const StripeWork& Work;
  const int Count;
  const int Capacity;
  std::vector<std::unique_ptr<Stripe>> Slots;
  std::vector<bool> Prepared;
  std::deque<Stripe*> Queue;
  std::mutex Lock;
  std::condition_variable Ready;  // a stripe waits for a worker, or the end
  std::condition_variable Done;   // a stripe is prepared
  bool Stopping = false;
  bool OutOfMemory = false;  // a worker ran out: the stripe it held is not usable
};

void WorkOnStripes(StripeRing* r) {
  std::unique_lock<std::mutex> hold(r->Lock);
  for (;;) {
    r->Ready.wait(hold, [&] { return r->Stopping || !r->Queue.empty(); });
    if (r->Queue.empty()) return;
    Stripe* s = r->Queue.front();
    r->Queue.pop_front();
    hold.unlock();
    bool ok = true;
    try {
      r->Work.Work(s);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    hold.lock();
    if (!ok) r->OutOfMemory = true;
    r->Prepared[r->SlotOf(s->FirstRow / r->Work.StripeRows)] = true;
    r->Done.notify_one();
  }
}

std::vector<std::thread> StartWorkers(StripeRing* r) {
  std::vector<std::thread> workers;
  // As many workers as processors: the decoding thread waits whenever the ring is full, so
  // a worker fewer would leave a processor idle then.
  const int workerCount = std::max(1, r->Work.Threads);
  for (int t = 0; t < workerCount; ++t) {
    // A thread that cannot be had (no memory for its stack) leaves the work to the others.
    try {
      workers.emplace_back(WorkOnStripes, r);
    } catch (const std::system_error&) {
      break;
    }
  }
  return workers;
}

// Whether the oldest stripe in flight is next, to be committed; waits for it when no other
// stripe can be filled (all are filled, or the ring is full).
bool OldestIsNext(StripeRing* r, int filled, int committed) {
  const size_t oldest = r->SlotOf(committed);
  std::unique_lock<std::mutex> hold(r->Lock);
  if (committed < filled && r->Prepared[oldest]) return true;
  if (filled == r->Count || filled - committed == r->Capacity) {
    r->Done.wait(hold, [&] { return static_cast<bool>(r->Prepared[oldest]); });
    return true;
  }
  return false;
}

StripeResult CommitOldest(StripeRing* r, int committed, std::string* error) {
  const size_t oldest = r->SlotOf(committed);
  {
    std::lock_guard<std::mutex> hold(r->Lock);
    if (r->OutOfMemory) return StripeResult::OutOfMemory;
  }
  bool ok = false;
  try {
    ok = r->Work.Commit(r->Slots[oldest].get(), error);
  } catch (const std::bad_alloc&) {
    return StripeResult::OutOfMemory;
  }
  if (!ok) return StripeResult::WriteFailed;
  std::lock_guard<std::mutex> hold(r->Lock);
  r->Prepared[oldest] = false;
  return StripeResult::Done;
}

StripeResult FillNext(StripeRing* r, int filled, std::string* error) {
  // Slots keep their buffers from stripe to stripe: fresh ones would be paged in anew by
  // the decoding thread each time.
  const size_t slot = r->SlotOf(filled);
  bool ok = false;
  Stripe* s = nullptr;
  try {
    if (!r->Slots[slot]) r->Slots[slot].reset(new Stripe);
    s = r->Slots[slot].get();
    s->FirstRow = filled * r->Work.StripeRows;
    s->Rows = std::min(r->Work.StripeRows, r->Work.Height - s->FirstRow);
    s->Last = filled == r->Count - 1;
    ok = r->Work.Fill(s, error);
  } catch (const std::bad_alloc&) {
    return StripeResult::OutOfMemory;
  }
  if (!ok) return StripeResult::ReadFailed;
  {
    std::lock_guard<std::mutex> hold(r->Lock);
    r->Queue.push_back(s);
  }
  r->Ready.notify_one();
  return StripeResult::Done;
}

void StopWorkers(StripeRing* r, std::vector<std::thread>* workers) {
  {
    std::unique_lock<std::mutex> hold(r->Lock);
    r->Queue.clear();
    r->Stopping = true;
  }
  r->Ready.notify_all();
  for (std::thread& t : *workers) t.join();
}

}  // namespace

StripeResult RunStripes(const StripeWork& work, std::string* error) {
  StripeRing ring(work);
  std::vector<std::thread> workers = StartWorkers(&ring);
  StripeResult result = workers.empty() ? StripeResult::OutOfMemory : StripeResult::Done;
  int filled = 0, committed = 0;
  while (result == StripeResult::Done && committed < ring.Count) {
    if (OldestIsNext(&ring, filled, committed)) {
      result = CommitOldest(&ring, committed, error);
      if (result == StripeResult::Done) ++committed;
    } else {
      result = FillNext(&ring, filled, error);
      if (result == StripeResult::Done) ++filled;
    }
  }
  StopWorkers(&ring, &workers);
  if (result == StripeResult::OutOfMemory) *error = "out of memory";
  return result;
}

int ThreadsWithinMemory(int threads, size_t bytesPerThread, uint64_t memoryBytes) {
  if (memoryBytes == 0 || bytesPerThread == 0) return std::max(1, threads);
  // Half of what is free, so that the codecs, the libraries and the rest have room.
  const uint64_t budget = memoryBytes / 2;
  const uint64_t stripes = budget / bytesPerThread;
  const uint64_t fit = stripes > 2 ? stripes - 2 : 1;
  return static_cast<int>(std::max<uint64_t>(1, std::min<uint64_t>(fit, std::max(1, threads))));
}

namespace {

uint64_t NumberInFile(const char* path, const char* key) {
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) return 0;
  char line[256];
  uint64_t value = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    const size_t k = std::strlen(key);
    if (std::strncmp(line, key, k) != 0) continue;
    unsigned long long v = 0;
    if (std::sscanf(line + k, " %llu", &v) == 1) value = v;
    break;
  }
  std::fclose(f);
  return value;
}

}  // namespace

MemoryRoom AvailableMemory() {
  MemoryRoom room;
  struct rlimit limit {};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const uint64_t used = NumberInFile("/proc/self/status", "VmSize:") * 1024;
    room.AddressSpace = limit.rlim_cur > used ? limit.rlim_cur - used : 1;
  }
  auto take = [&room](uint64_t v) {
    if (v != 0 && (room.Memory == 0 || v < room.Memory)) room.Memory = v;
  };
  // cgroup v2: the group this process runs in ("0::/PATH"), or the root of the namespace.
  std::string group = "/sys/fs/cgroup";
  if (std::FILE* f = std::fopen("/proc/self/cgroup", "r")) {
    char line[PATH_MAX + 8];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      if (std::strncmp(line, "0::", 3) != 0) continue;
      std::string path = line + 3;
      while (!path.empty() && (path.back() == '\n' || path.back() == '/')) path.pop_back();
      const std::string max = "/sys/fs/cgroup" + path + "/memory.max";
      if (access(max.c_str(), R_OK) == 0) group = "/sys/fs/cgroup" + path;
      break;
    }
    std::fclose(f);
  }
  const uint64_t cgroupMax = NumberInFile((group + "/memory.max").c_str(), "");  // "max": none
  if (cgroupMax != 0) {
    const uint64_t used = NumberInFile((group + "/memory.current").c_str(), "");
    take(cgroupMax > used ? cgroupMax - used : 1);
  }
  take(NumberInFile("/proc/meminfo", "MemAvailable:") * 1024);
  return room;
}
