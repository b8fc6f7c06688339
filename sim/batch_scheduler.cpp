#include "sim/batch_scheduler.h"

#include <algorithm>
#include <cstdio>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "sim/exif.h"
#include "sim/stripe_pipeline.h"

namespace {

constexpr uint64_t MiB = uint64_t{1} << 20;

// Temporary outputs at once (in flight or waiting for their turn): as many as the signal
// handler can remove.
constexpr size_t MostOutputsAtOnce = 64;

// What a lane leaves of a file it has converted, for the file's turn.
struct EndedFile {
  bool Done = false;
  int Status = 0;
  std::string Messages;
  std::function<int()> Publish;
};

thread_local std::string* HeldMessages = nullptr;

}  // namespace

struct BatchState {
  const BatchWork* Work = nullptr;
  uint64_t Cap = 1;   // bytes admitted at once (a larger file runs alone)
  size_t Window = 1;  // files a lane may run ahead of the earliest unfinished one
  std::mutex Lock;
  std::condition_variable Changed;
  size_t Next = 0;      // the next file a lane takes
  size_t Admitted = 0;  // files admitted under the cap, always in order
  size_t Ended = 0;     // files ended, always in order
  uint64_t InFlight = 0;
  bool Failed = false;
  int Status = 0;
  std::vector<EndedFile> Files;  // by index, until their turn
};

struct BatchTurn {
  BatchState* State = nullptr;
  size_t Index = 0;
  std::function<int()> Publish;
};

BatchShape ChooseBatchShape(size_t files, int processors, int mostLanes,
                            const std::function<bool(int lanes, int threads)>& fits) {
  BatchShape shape;
  processors = std::max(1, processors);
  int lanes = static_cast<int>(
      std::max<size_t>(1, std::min<size_t>({files, static_cast<size_t>(processors),
                                            static_cast<size_t>(std::max(1, mostLanes))})));
  for (; lanes > 1; --lanes) {
    if (fits(lanes, std::max(1, processors / lanes))) break;
  }
  shape.Lanes = lanes;
  shape.ThreadsPerFile = std::max(1, processors / lanes);
  return shape;
}

ConvertFootprint FootprintOf(const ImageInfo& info, const SheetSize* sheet, ImageFormat output) {
  ConvertFootprint f;
  f.PixelBytes = info.Layout == StripeLayout::Rgba16 ? 8 : 4;
  OrientedSize(info.Orientation, info.Width, info.Height, &f.Width, &f.Height);
  if (sheet != nullptr) {
    f.Width = sheet->Width;
    f.Height = sheet->Height;
  }
  const uint64_t whole = static_cast<uint64_t>(f.PixelBytes) * static_cast<uint64_t>(info.Width) *
                         static_cast<uint64_t>(info.Height);
  // Adam7 files and formats decoded whole are held whole by every reader; a turned picture is
  // decoded whole once and stands in for the sheet's other readers.
  const bool decodedWhole = info.Interlaced || CapabilitiesOf(info.Format).DecodesWhole;
  const bool turned = info.Orientation != 1;
  const uint64_t readers =
      sheet != nullptr && !turned ? static_cast<uint64_t>(std::max(1, sheet->PanelRows)) : 1;
  f.WholeBytes = (decodedWhole ? readers * whole : 0) + (turned ? whole : 0);
  if (CapabilitiesOf(output).EncodesWhole) {
    f.WholeBytes += uint64_t{4} * static_cast<uint64_t>(f.Width) * static_cast<uint64_t>(f.Height);
  }
  return f;
}

uint64_t EstimateConvertBytes(const ConvertFootprint& footprint, int threads) {
  const uint64_t rowBytes = static_cast<uint64_t>(footprint.PixelBytes) *
                            static_cast<uint64_t>(std::max(1, footprint.Width));
  const uint64_t stripe =
      rowBytes * static_cast<uint64_t>(ChooseStripeRows(std::max(1, footprint.Height),
                                                        static_cast<size_t>(rowBytes), threads));
  // The ring holds threads + 2 stripes, each with its rows as read, as recoloured and as
  // encoded; every worker keeps a filtered copy of its stripe.
  return static_cast<uint64_t>(threads + 2) * 3 * stripe + static_cast<uint64_t>(threads) * stripe +
         2 * MiB + footprint.WholeBytes;
}

uint64_t BatchMemoryCap(const MemoryRoom& room) {
  uint64_t cap = 256 * MiB;
  if (room.Memory > 0) cap = std::min(cap, room.Memory / 2);
  return cap;
}

bool BatchFits(const MemoryRoom& room, uint64_t cap, int lanes, int threads, uint64_t largest) {
  const uint64_t n = static_cast<uint64_t>(std::max(1, lanes));
  if (n * largest > cap) return false;
  // A lane's own thread decodes; its workers recolour and encode.
  const uint64_t reserved = static_cast<uint64_t>(threads + 1) * ThreadAddressSpace;
  return room.AddressSpace == 0 || n * (largest + reserved) <= room.AddressSpace / 2;
}

bool AwaitTurn(BatchTurn* turn) {
  if (turn == nullptr) return true;
  BatchState* s = turn->State;
  std::unique_lock<std::mutex> hold(s->Lock);
  s->Changed.wait(hold, [&] { return s->Ended == turn->Index; });
  return !s->Failed;
}

void DeferToTurn(BatchTurn* turn, std::function<int()> publish) {
  turn->Publish = std::move(publish);
}

bool HoldBatchMessage(const std::string& line) {
  if (HeldMessages == nullptr) return false;
  *HeldMessages += line;
  return true;
}

namespace {

// Under the lock: publishes, in order, every file whose lane is done with it.
void EndInOrder(BatchState* s) {
  while (s->Ended < s->Work->Count && s->Files[s->Ended].Done) {
    EndedFile& file = s->Files[s->Ended];
    if (!s->Failed) {
      if (file.Status == 0 && file.Publish) {
        HeldMessages = &file.Messages;
        file.Status = file.Publish();
        HeldMessages = nullptr;
      }
      std::fputs(file.Messages.c_str(), stderr);
      if (file.Status != 0) {
        s->Failed = true;
        s->Status = file.Status;
      }
    }
    file = EndedFile{};  // an output not published is abandoned here
    ++s->Ended;
  }
}

// The next file for a lane, once it is within the window; false when there is none to take.
bool TakeNextFile(BatchState* s, size_t* index) {
  std::unique_lock<std::mutex> hold(s->Lock);
  s->Changed.wait(hold, [&] {
    return s->Failed || s->Next >= s->Work->Count || s->Next < s->Ended + s->Window;
  });
  if (s->Failed || s->Next >= s->Work->Count) return false;
  *index = s->Next++;
  return true;
}

// Admission goes in order, so a later file never holds memory an earlier one waits for; a
// file in flight waits for nothing, so memory is always freed in the end. A file larger than
// the cap runs alone.
void AdmitFile(BatchState* s, size_t index, uint64_t cost) {
  std::unique_lock<std::mutex> hold(s->Lock);
  s->Changed.wait(hold, [&] {
    return s->Admitted == index && (s->InFlight == 0 || s->InFlight + cost <= s->Cap);
  });
  ++s->Admitted;
  s->InFlight += cost;
  if (s->Work->Started && !s->Failed) s->Work->Started(index);
  s->Changed.notify_all();
}

// Converts the file unless an earlier one has failed, with its messages held for its turn.
int ConvertFile(BatchState* s, BatchTurn* turn, std::string* messages) {
  HeldMessages = messages;
  int status = 0;
  bool skipped = false;
  {
    std::unique_lock<std::mutex> hold(s->Lock);
    skipped = s->Failed;
  }
  if (!skipped) {
    try {
      status = s->Work->Run(turn->Index, s->Work->Shape.ThreadsPerFile, turn);
    } catch (const std::bad_alloc&) {
      *messages += "chromavue-sim: out of memory\n";
      status = 1;
    }
  }
  HeldMessages = nullptr;
  return status;
}

// Leaves what the lane made of the file for its turn, and ends every file whose turn it is.
void FinishFile(BatchState* s, BatchTurn* turn, int status, std::string messages, uint64_t cost) {
  std::unique_lock<std::mutex> hold(s->Lock);
  EndedFile& file = s->Files[turn->Index];
  file.Done = true;
  file.Status = status;
  file.Messages = std::move(messages);
  file.Publish = std::move(turn->Publish);
  s->InFlight -= cost;
  EndInOrder(s);
  s->Changed.notify_all();
}

void RunLane(BatchState* s) {
  size_t index = 0;
  while (TakeNextFile(s, &index)) {
    const uint64_t cost = s->Work->Cost ? s->Work->Cost(index) : 0;
    AdmitFile(s, index, cost);
    std::string messages;
    BatchTurn turn;
    turn.State = s;
    turn.Index = index;
    const int status = ConvertFile(s, &turn, &messages);
    FinishFile(s, &turn, status, std::move(messages), cost);
  }
}

}  // namespace

int RunBatch(const BatchWork& work) {
  BatchState s;
  s.Work = &work;
  s.Cap = std::max<uint64_t>(1, work.MemoryCap);
  s.Files.resize(work.Count);
  // A lane may run ahead of the earliest unfinished file by this many files, each leaving a
  // synced temporary output behind for its turn.
  s.Window = std::max<size_t>(static_cast<size_t>(std::max(1, work.Shape.Lanes)),
                              std::min<size_t>(MostOutputsAtOnce, 2 * work.Shape.Lanes));
  std::vector<std::thread> lanes;
  for (int i = 1; i < work.Shape.Lanes; ++i) {
    // A lane that cannot be had (no memory for its stack) leaves the files to the others.
    try {
      lanes.emplace_back(RunLane, &s);
    } catch (const std::system_error&) {
      break;
    }
  }
  RunLane(&s);
  for (std::thread& t : lanes) t.join();
  return s.Status;
}
