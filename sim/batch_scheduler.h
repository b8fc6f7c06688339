#pragma once

// Keeps several files of a batch in flight at once, each on a few threads, while their
// estimated memory stays under a cap. Files are decoded and encoded in any order, but they
// end in the order given: a file's output is published (and its message printed) only after
// every file before it has ended, and once one has failed the later ones are abandoned. So a
// batch leaves the same files behind as converting them one after another would.

#include <cstdint>
#include <functional>
#include <string>

#include "sim/image_io.h"
#include "sim/stripe_pipeline.h"

struct BatchShape {
  int Lanes = 1;           // files in flight at most
  int ThreadsPerFile = 1;  // worker threads each
};

// For files files on processors processors: as many lanes as processors (the decoding of a
// file runs on one thread, so files side by side are what fills the machine), at most
// mostLanes, fewer when fits(lanes, threads each) says that many would not fit in memory; the
// processors are shared among the lanes. One lane is a file at a time, on every processor.
BatchShape ChooseBatchShape(size_t files, int processors, int mostLanes,
                            const std::function<bool(int lanes, int threads)>& fits);

// What converting one image holds apart from its codecs' own state: stripes of the output's
// rows, and the pictures that are held whole.
struct ConvertFootprint {
  int Width = 0;  // of the output
  int Height = 0;
  int PixelBytes = 4;  // 8 for 16 bits a channel
  // Interlaced inputs and those of formats decoded whole, a turned picture, the output of a
  // format encoded whole.
  uint64_t WholeBytes = 0;
};

// A --compare sheet's size and its rows of panels (each row reads the input once more).
struct SheetSize {
  int Width = 0;
  int Height = 0;
  int PanelRows = 1;
};

// What converting an image of info (its header) into output holds: stripes of the output's
// rows (the upright picture, or the sheet when given), and whatever has to be whole.
ConvertFootprint FootprintOf(const ImageInfo& info, const SheetSize* sheet, ImageFormat output);

// About the most memory converting an image takes on threads worker threads.
uint64_t EstimateConvertBytes(const ConvertFootprint& footprint, int threads);

// What a batch may hold at once, out of what the process may still take: the smallest of
// 256 MiB and half the memory known to be free, so that the codecs and the rest have room.
uint64_t BatchMemoryCap(const MemoryRoom& room);

// Whether lanes files of largest bytes each, on threads worker threads each, fit the cap and
// the address space (each thread also reserves ThreadAddressSpace, and only half of the
// room is for the files).
bool BatchFits(const MemoryRoom& room, uint64_t cap, int lanes, int threads, uint64_t largest);

struct BatchTurn;

struct BatchWork {
  size_t Count = 0;
  BatchShape Shape;
  uint64_t MemoryCap = 0;
  // The estimated bytes of file i (read from its header; 0 when unknown).
  std::function<uint64_t(size_t index)> Cost;
  // Converts file i on threads threads; returns an exit status. Before publishing its output
  // (and after syncing it, so that the syncs of files in flight do not queue behind each
  // other) it calls AwaitTurn, or hands the publishing over with DeferToTurn.
  std::function<int(size_t index, int threads, BatchTurn* turn)> Run;
  std::function<void(size_t index)> Started;  // under the batch's lock, as file i starts
};

// Returns the exit status of the first file (in order) that failed, or 0.
int RunBatch(const BatchWork& work);

// Waits until every earlier file has ended. False when an earlier file failed: the caller
// abandons its output then. A null turn (no batch) returns true at once.
bool AwaitTurn(BatchTurn* turn);

// Instead of waiting: hands over the last step of the file (renaming its written and synced
// output into place), which the batch runs on the file's turn, after every earlier file,
// while this lane goes on with the next file. Its status and messages are the file's; when an
// earlier file failed it is dropped, and dropping it must abandon the output.
void DeferToTurn(BatchTurn* turn, std::function<int()> publish);

// A lane's messages wait for its file's turn: true when line was held for it, false when
// the caller prints it (outside a batch).
bool HoldBatchMessage(const std::string& line);
