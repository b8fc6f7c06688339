// The image command: checks every input and output first (so that bad arguments write
// nothing), then converts the files, several side by side in a batch, each in stripes of
// rows on its worker threads.
#include "sim/sim_image.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "sim/batch_scheduler.h"
#include "sim/color_profile.h"
#include "sim/compare_sheet.h"
#include "sim/exif.h"
#include "sim/image_io.h"
#include "sim/output_file.h"
#include "sim/recolor.h"
#include "sim/sim_exit.h"
#include "sim/sim_options.h"
#include "sim/sim_transform.h"
#include "sim/stripe_pipeline.h"
#include "sim/upright_image.h"

namespace {

// Set by the batch's lock holder, read by every lane.
std::atomic<bool> ProgressShown{false};

int Complain(const std::string& message, int code) {
  // A message replaces the progress line rather than running on after it.
  const std::string line =
      std::string(ProgressShown ? "\r\033[K" : "") + "chromavue-sim: " + message + "\n";
  if (!HoldBatchMessage(line)) std::fputs(line.c_str(), stderr);
  return code;
}

struct Job {
  std::string Input;
  std::string Output;
  ImageFormat Format = ImageFormat::Png;
  Recoloring Color;
  bool Compare = false;
  CompareSheetRecord Sheet;    // --compare
  ConvertFootprint Footprint;  // what converting it holds, from the header planning read
};

int ThreadCount() {
  if (SimOptions.Threads > 0) return SimOptions.Threads;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return 1;
}

std::string Stem(const std::string& name, std::string* extension) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    extension->clear();
    return name;
  }
  *extension = name.substr(dot);
  return name.substr(0, dot);
}

// NAME.EXT becomes NAME.TYPE.EXT for --mode all.
std::string WithType(const std::string& path, const char* type) {
  const std::string dir = path.find('/') == std::string::npos ? "" : DirectoryOf(path) + "/";
  std::string extension;
  const std::string stem = Stem(BaseNameOf(path), &extension);
  return dir + stem + "." + type + extension;
}

// The matrix of the options' transform (type 0) or of one deficiency type in its place.
bool MatrixFor(int32_t type, const LensTransform& shown, Recoloring* color, std::string* error) {
  LensTransform typed;
  if (type != 0 && !RunSimTransformForType(type, &typed, error)) return false;
  std::memcpy(color->M, (type != 0 ? typed : shown).Effect.M, sizeof color->M);
  color->Linear = SimOptions.Linear;
  return true;
}

bool RealPath(const std::string& path, std::string* resolved) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return false;
  *resolved = buffer;
  return true;
}

// What SameFile compares, found once per path: a batch compares every output with every input.
struct FileKey {
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  bool Resolved = false;
  std::string Real;
};

FileKey KeyOf(const std::string& path) {
  FileKey key;
  key.Exists = FileIdentity(path, &key.Device, &key.Inode);
  key.Resolved = path != "-" && RealPath(path, &key.Real);
  return key;
}

bool SameFile(const FileKey& a, const FileKey& b) {
  if (a.Exists && b.Exists && a.Device == b.Device && a.Inode == b.Inode) return true;
  return a.Resolved && b.Resolved && a.Real == b.Real;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The matrices to apply to each input, and the type each output is named after (none: the
// output's own name).
struct Recolorings {
  std::vector<Recoloring> Colors;
  std::vector<const char*> TypeNames;
};

int PlanRecolorings(const LensTransform& shown, Recolorings* r) {
  std::string error;
  if (SimOptions.AllTypes && SimOptions.Compare.empty()) {
    const char* names[3] = {"protan", "deutan", "tritan"};
    for (int32_t t = 1; t <= 3; ++t) {
      Recoloring c;
      if (!MatrixFor(t, shown, &c, &error)) return Complain(error, ExitBadInput);
      r->Colors.push_back(c);
      r->TypeNames.push_back(names[t - 1]);
    }
  } else {
    Recoloring c;
    MatrixFor(0, shown, &c, &error);
    r->Colors.push_back(c);
    r->TypeNames.push_back(nullptr);
  }
  return 0;
}

// An input's header (none for one that can be read only once: *once), its profile checked.
int ReadInputHeader(const std::string& input, ImageReader* reader, ImageInfo* info, bool* once) {
  const SimOptionsRecord& o = SimOptions;
  std::string error;
  if (IsDirectory(input)) return Complain("'" + input + "' is a directory", ExitBadInput);
  // Standard input, a pipe or a device can be read only once: when converted.
  struct stat st;
  *once = input == "-" || (stat(input.c_str(), &st) == 0 && !S_ISREG(st.st_mode));
  if (*once && !o.Compare.empty()) {
    return Complain(
        "--compare reads its input twice: '" + input + "' can be read only once (give a file)",
        ExitBadInput);
  }
  // The reader has checked the profile against the image (CheckColorProfile).
  if (!*once && !OpenImage(input, o.MaxPixels, reader, info, &error)) {
    return Complain(error, ExitBadInput);
  }
  return 0;
}

// The output's name (before any type is added) and format, for an input of inputFormat.
int ChooseOutput(const std::string& input, ImageFormat inputFormat, std::string* base,
                 ImageFormat* format) {
  const SimOptionsRecord& o = SimOptions;
  *format = ImageFormat::Png;
  if (!o.OutDir.empty()) {
    const std::string name = BaseNameOf(input);
    if (name.empty() || name == "." || name == "..") {
      return Complain("'" + input + "' is not a file name", ExitBadInput);
    }
    *format = o.FormatGiven ? static_cast<ImageFormat>(o.Format) : inputFormat;
    *base = JoinPath(o.OutDir, name);
    if (o.FormatGiven) {
      std::string extension;
      *base = JoinPath(o.OutDir, Stem(name, &extension) + ImageFormatExtension(*format));
    }
    return 0;
  }
  *base = o.Output.empty() ? o.Compare : o.Output;
  if (o.FormatGiven) {
    *format = static_cast<ImageFormat>(o.Format);
  } else if (*base == "-") {
    *format = FallbackImageFormat;
  } else if (!ImageFormatFromExtension(*base, format)) {
    return Complain(
        "'" + *base + "' has no image extension (" + ImageExtensionList() + "); give --format",
        ExitBadInput);
  }
  return 0;
}

// One input's jobs, one per recolouring; a sheet is laid out for the (one) input.
int PlanInput(const std::string& input, const Recolorings& r, CompareSheetRecord* sheet,
              std::vector<Job>* jobs) {
  const SimOptionsRecord& o = SimOptions;
  std::string error;
  ImageReader reader;
  ImageInfo info;
  bool once = false;
  const int status = ReadInputHeader(input, &reader, &info, &once);
  if (status != 0) return status;
  // The panels show the picture upright.
  int uprightWidth = 0, uprightHeight = 0;
  OrientedSize(info.Orientation, info.Width, info.Height, &uprightWidth, &uprightHeight);
  if (!o.Compare.empty() &&
      !LayOutCompareSheet(uprightWidth, uprightHeight, o.MaxPixels, sheet, &error)) {
    return Complain(error, ExitBadInput);
  }
  std::string base;
  ImageFormat format = ImageFormat::Png;
  const int chosen = ChooseOutput(input, once ? FallbackImageFormat : info.Format, &base, &format);
  if (chosen != 0) return chosen;
  const SheetSize sheetSize = {sheet->Width, sheet->Height, sheet->PanelRows};
  const ConvertFootprint footprint =
      once ? ConvertFootprint()
           : FootprintOf(info, o.Compare.empty() ? nullptr : &sheetSize, format);
  for (size_t i = 0; i < r.Colors.size(); ++i) {
    Job job;
    job.Input = input;
    job.Output = r.TypeNames[i] != nullptr ? WithType(base, r.TypeNames[i]) : base;
    job.Format = format;
    job.Color = r.Colors[i];
    job.Compare = !o.Compare.empty();
    job.Sheet = *sheet;
    job.Footprint = footprint;
    jobs->push_back(job);
  }
  return 0;
}

// No two jobs write one file, none writes over an input (unless --overwrite), and every
// output has a directory to go to.
int CheckOutputs(const std::vector<Job>& jobs, const std::vector<FileKey>& inputKeys) {
  const SimOptionsRecord& o = SimOptions;
  std::set<std::string> outputs;
  for (const Job& job : jobs) {
    if (job.Output == "-") continue;
    if (!outputs.insert(job.Output).second) {
      return Complain("two inputs would share the output '" + job.Output + "'", ExitBadInput);
    }
    if (o.OutDir.empty()) {
      if (IsDirectory(job.Output)) {
        return Complain("'" + job.Output + "' is a directory", ExitBadInput);
      }
      if (!IsDirectory(DirectoryOf(job.Output))) {
        return Complain("output directory '" + DirectoryOf(job.Output) + "' does not exist",
                        ExitBadInput);
      }
    }
    if (o.Overwrite) continue;
    const FileKey outputKey = KeyOf(job.Output);
    for (size_t i = 0; i < o.Inputs.size(); ++i) {
      if (SameFile(inputKeys[i], outputKey)) {
        return Complain("output '" + job.Output + "' is the input '" + o.Inputs[i] +
                            "' (give --overwrite to replace it)",
                        ExitBadInput);
      }
    }
  }
  struct stat st;
  if (!o.OutDir.empty() && stat(o.OutDir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    return Complain("'" + o.OutDir + "' is not a directory", ExitBadInput);
  }
  return 0;
}

// Everything that can be known before writing: jobs, formats, headers, clashes.
int PlanJobs(const LensTransform& shown, std::vector<Job>* jobs) {
  const SimOptionsRecord& o = SimOptions;
  Recolorings recolorings;
  int status = PlanRecolorings(shown, &recolorings);
  if (status != 0) return status;
  std::string error;
  CompareSheetRecord sheet;
  if (!o.Compare.empty() && !PlanCompareSheet(&sheet, &error)) {
    return Complain(error, ExitBadInput);
  }
  std::vector<FileKey> inputKeys;
  for (const std::string& input : o.Inputs) {
    inputKeys.push_back(KeyOf(input));
    status = PlanInput(input, recolorings, &sheet, jobs);
    if (status != 0) return status;
  }
  return CheckOutputs(*jobs, inputKeys);
}

// Whether a writer takes rows of layout as they are; palette rows cannot be rearranged (turned
// or laid out into a sheet).
bool WritesLayout(const CodecCapabilities& can, StripeLayout layout, bool rearranged) {
  switch (layout) {
    case StripeLayout::Bgra8:
      return true;
    case StripeLayout::Rgba16:
      return can.WritesSixteenBits;
    case StripeLayout::Indexed:
      return can.WritesPalette && !rearranged;
  }
  return false;
}

// What the output can hold of the input.
ImageInfo OutputInfo(const ImageInfo& in, const Job& job) {
  ImageInfo out = in;
  out.Format = job.Format;
  out.Interlaced = false;
  // Upright: the pixels are turned as the EXIF orientation says, and no orientation is written.
  out.Orientation = 1;
  OrientedSize(in.Orientation, in.Width, in.Height, &out.Width, &out.Height);
  if (out.Width != in.Width) std::swap(out.DensityX, out.DensityY);
  const bool turned = in.Orientation != 1;
  const CodecCapabilities& can = CapabilitiesOf(job.Format);
  if (!WritesLayout(can, in.Layout, job.Compare || turned)) out.Layout = StripeLayout::Bgra8;
  if (out.Layout != StripeLayout::Indexed) out.Palette.clear();
  bool opaque = EffectKeepsOpaque(job.Color.M), grey = EffectKeepsGrey(job.Color.M);
  if (job.Compare) {
    out.Width = job.Sheet.Width;
    out.Height = job.Sheet.Height;
    for (const ComparePanel& panel : job.Sheet.Panels) {
      opaque = opaque && (panel.Original || EffectKeepsOpaque(panel.Color.M));
      grey = grey && (panel.Original || EffectKeepsGrey(panel.Color.M));
    }
  }
  // Pixels leave in sRGB: converted from the input's profile, or sRGB already.
  out.IccProfile = in.IccProfile.empty() ? std::vector<uint8_t>() : SrgbProfile();
  out.Alpha = can.KeepsAlpha && (in.Alpha || !opaque);
  out.Grey = can.WritesGrey && in.Grey && grey;
  return out;
}

// Grey of 1, 2 or 4 bits whose recoloured levels (palette) are still grey levels of that depth,
// one at most transparent and that one alone on its level: the palette becomes the levels in
// order again, and *map (when not the identity) takes each stored byte of samples to the one
// to write. Otherwise the output is a palette image of the same depth.
bool GreyLevelsKept(std::vector<uint8_t>* palette, int bits, std::vector<uint8_t>* map) {
  const int levels = 1 << bits, step = 255 / (levels - 1);
  std::vector<int> to(static_cast<size_t>(levels));
  int transparent = -1;
  for (int i = 0; i < levels; ++i) {
    const uint8_t* e = &(*palette)[static_cast<size_t>(i) * 4];
    if (e[0] != e[1] || e[1] != e[2] || e[0] % step != 0 || (e[3] != 0 && e[3] != 255)) {
      return false;
    }
    to[static_cast<size_t>(i)] = e[0] / step;
    if (e[3] == 0) transparent = i;
  }
  for (int i = 0; i < levels && transparent >= 0; ++i) {
    if (i != transparent && to[static_cast<size_t>(i)] == to[static_cast<size_t>(transparent)]) {
      return false;
    }
  }
  std::vector<uint8_t> grey;
  for (int v = 0; v < levels; ++v) {
    const uint8_t g = static_cast<uint8_t>(v * step);
    const bool clear = transparent >= 0 && v == to[static_cast<size_t>(transparent)];
    grey.insert(grey.end(), {g, g, g, static_cast<uint8_t>(clear ? 0 : 255)});
  }
  *palette = grey;
  bool identity = true;
  for (int i = 0; i < levels; ++i) identity = identity && to[static_cast<size_t>(i)] == i;
  map->clear();
  if (identity) return true;
  const int perByte = 8 / bits, mask = levels - 1;
  for (int b = 0; b < 256; ++b) {
    int mapped = 0;
    for (int k = 0; k < perByte; ++k) {
      const int shift = 8 - bits * (k + 1);
      mapped |= to[static_cast<size_t>((b >> shift) & mask)] << shift;
    }
    map->push_back(static_cast<uint8_t>(mapped));
  }
  return true;
}

// One job's input and what converting it needs of it, from step to step.
struct Conversion {
  ImageReader Reader;
  CompareSources Sources;
  ImageInfo In;
  ImageInfo Out;
  bool Turned = false;
  ColorConversion ToSrgb;
  std::vector<uint8_t> LevelMap;  // grey of 1 to 4 bits: each stored byte to the one written
  UprightImage Upright;
  size_t RowBytes = 0;  // of the output's rows
  bool Unpack = false;  // rows arrive packed, to be unpacked on the workers
};

// Opens the input, settles what the output holds and prepares the input's profile.
int OpenInput(const Job& job, Conversion* c) {
  std::string error;
  if (!OpenImage(job.Input, SimOptions.MaxPixels, &c->Reader, &c->In, &error)) {
    return Complain(error, ExitBadInput);
  }
  c->Out = OutputInfo(c->In, job);
  c->Turned = c->In.Orientation != 1;
  if (!StartImageRows(&c->Reader, c->Out.Layout, &error)) return Complain(error, ExitBadInput);
  c->In.Layout = c->Out.Layout;
  const StripeLayout pixels =
      c->Out.Layout == StripeLayout::Indexed ? StripeLayout::Bgra8 : c->Out.Layout;
  if (!c->In.IccProfile.empty() && !PrepareToSrgb(c->In.IccProfile, pixels, &c->ToSrgb, &error)) {
    return Complain("'" + job.Input + "': " + error, ExitBadInput);
  }
  return 0;
}

// One transparent colour stays one (tRNS, no alpha channel) when the matrix moves every
// colour to one of its own exactly; the mapped colour is the one then transparent.
void KeepTransparentColor(const Job& job, const ImageInfo& in, ImageInfo* out) {
  out->TransparentColor =
      in.TransparentColor && CapabilitiesOf(job.Format).WritesTransparentColor && !job.Compare &&
      !SimOptions.Linear && in.IccProfile.empty() && out->Layout != StripeLayout::Indexed &&
      EffectMapsColorsOneToOne(job.Color.M);
  if (!out->TransparentColor) return;
  out->Alpha = false;
  const uint16_t* t = in.Transparent;
  if (out->Layout == StripeLayout::Rgba16) {
    uint16_t pixel[4] = {t[0], t[1], t[2], 65535};
    RecolorRows(job.Color, out->Layout, reinterpret_cast<uint8_t*>(pixel), 1, 1);
    for (int k = 0; k < 3; ++k) out->Transparent[k] = pixel[k];
  } else {
    uint8_t pixel[4] = {static_cast<uint8_t>(t[2]), static_cast<uint8_t>(t[1]),
                        static_cast<uint8_t>(t[0]), 255};
    RecolorRows(job.Color, out->Layout, pixel, 1, 1);
    for (int k = 0; k < 3; ++k) out->Transparent[k] = pixel[2 - k];
  }
}

// Palette rows are written as read: their palette is recoloured instead.
void RecolorOutputPalette(const Job& job, Conversion* c) {
  if (c->Out.Layout != StripeLayout::Indexed || job.Compare) return;
  ConvertPaletteToSrgb(c->ToSrgb, &c->Out.Palette);
  RecolorPalette(job.Color, &c->Out.Palette);
  if (c->In.Grey) c->Out.Grey = GreyLevelsKept(&c->Out.Palette, c->Out.IndexBits, &c->LevelMap);
}

// Turning needs every row at hand: such images are decoded whole, before anything is written.
// A sheet reads the input again for each row of panels.
int OpenWholeSources(const Job& job, Conversion* c) {
  std::string error;
  if (c->Turned && !DecodeUpright(&c->Reader, c->In, c->ToSrgb, &c->Upright, &error)) {
    return Complain(error, ExitBadInput);
  }
  if (job.Compare &&
      !OpenCompareSources(job.Input, SimOptions.MaxPixels, c->Out.Layout, job.Sheet, &c->Reader,
                          c->Turned ? &c->Upright : nullptr, &c->ToSrgb, &c->Sources, &error)) {
    return Complain(error, ExitBadInput);
  }
  return 0;
}

EncodeOptions EncodeOptionsFor(const ImageInfo& in) {
  const SimOptionsRecord& o = SimOptions;
  EncodeOptions options;
  options.Compression = o.Compression;
  options.Quality = o.Quality;
  options.ChromaSubsampled = o.ChromaSubsampled;
  options.Lossless = o.Lossless || (CapabilitiesOf(in.Format).ChoosesLossless && in.Lossless);
  return options;
}

// -j or the processors, as many as memory allows. A stripe holds its rows as read, as
// recoloured and as encoded.
int ThreadsWithinRoom(int threads, int height, size_t rowBytes) {
  const MemoryRoom room = AvailableMemory();
  const size_t stripeBytes =
      3 * rowBytes * static_cast<size_t>(ChooseStripeRows(height, rowBytes, threads));
  return std::min(
      ThreadsWithinMemory(threads, stripeBytes, room.Memory),
      ThreadsWithinMemory(threads, stripeBytes + ThreadAddressSpace, room.AddressSpace));
}

// The decoding thread: a stripe's rows from the sheet, the upright picture or the file.
bool FillStripe(const Job& job, Conversion* c, Stripe* s, std::string* e) {
  if (job.Compare) return FillCompareStripe(job.Sheet, c->Out.Layout, &c->Sources, s, e);
  if (c->Turned) {
    s->Pixels.resize(c->RowBytes * static_cast<size_t>(s->Rows));
    for (int y = 0; y < s->Rows; ++y) {
      c->Upright.Row(s->FirstRow + y, s->Pixels.data() + static_cast<size_t>(y) * c->RowBytes);
    }
    return true;
  }
  std::vector<uint8_t>& rows = c->Unpack ? s->Packed : s->Pixels;
  rows.resize(ReadRowBytes(c->Reader) * static_cast<size_t>(s->Rows));
  return ReadImageRows(&c->Reader, rows.data(), s->Rows, e);
}

// Any worker: a stripe's rows unpacked, in sRGB and recoloured (a sheet's are already), then
// encoded.
void RecolorStripe(const Job& job, const Conversion& c, const ImageWriter& writer, Stripe* s) {
  const ImageInfo& out = c.Out;
  if (!job.Compare) {
    if (c.Unpack && !c.Turned) {
      s->Pixels.resize(c.RowBytes * static_cast<size_t>(s->Rows));
      UnpackImageRows(c.Reader, s->Packed.data(), s->Pixels.data(), s->Rows);
    }
    if (out.Layout != StripeLayout::Indexed && !c.Turned) {
      ConvertRowsToSrgb(c.ToSrgb, s->Pixels.data(), out.Width, s->Rows);
    }
    RecolorRows(job.Color, out.Layout, s->Pixels.data(), out.Width, s->Rows);
    if (!c.LevelMap.empty()) {
      for (size_t i = 0; i < c.RowBytes * static_cast<size_t>(s->Rows); ++i) {
        s->Pixels[i] = c.LevelMap[s->Pixels[i]];
      }
    }
  }
  PrepareStripe(writer, s);
}

// After the stripes: the image ended, or the output abandoned and the failure said.
int EndOutput(const Job& job, StripeResult result, ImageWriter* writer, OutputFile* file,
              std::string* error) {
  if (result == StripeResult::Done && !EndImage(writer, error)) {
    AbandonOutput(file);
    return Complain("cannot write '" + job.Output + "': " + *error, ExitWriteFailed);
  }
  if (result != StripeResult::Done) {
    AbandonOutput(file);
    if (result == StripeResult::ReadFailed) return Complain(*error, ExitBadInput);
    if (result == StripeResult::OutOfMemory) {
      return Complain("'" + job.Input + "': out of memory", ExitWriteFailed);
    }
    return Complain("cannot write '" + job.Output + "': " + *error, ExitWriteFailed);
  }
  return 0;
}

// Renames the written output into place, or in a batch hands that over to the file's turn.
int PublishOutput(const std::shared_ptr<OutputFile>& owned, BatchTurn* turn) {
  std::string error;
  if (turn != nullptr) {
    if (!SyncOutput(owned.get(), &error)) return Complain(error, ExitWriteFailed);
    // The lane goes on with the next file; dropped unpublished, the output abandons itself.
    DeferToTurn(turn, [owned] {
      std::string e;
      return FinishOutput(owned.get(), &e) ? 0 : Complain(e, ExitWriteFailed);
    });
    return 0;
  }
  if (!FinishOutput(owned.get(), &error)) return Complain(error, ExitWriteFailed);
  return 0;
}

// Writes the output stripe by stripe.
int WriteOutput(const Job& job, int threads, BatchTurn* turn, Conversion* c) {
  std::string error;
  // On the heap: a batch renames it into place on its turn, after this returns.
  auto owned = std::make_shared<OutputFile>();
  OutputFile& file = *owned;
  if (!OpenOutput(job.Output, &file, &error)) return Complain(error, ExitWriteFailed);
  ImageWriter writer;
  if (!BeginImage(file.File, c->Out, EncodeOptionsFor(c->In), &writer, &error)) {
    AbandonOutput(&file);
    return Complain("cannot write '" + job.Output + "': " + error, ExitWriteFailed);
  }
  StripeWork work;
  work.Height = c->Out.Height;
  // A batch has fitted its files' threads already.
  work.Threads = turn == nullptr ? ThreadsWithinRoom(threads, c->Out.Height, c->RowBytes) : threads;
  const StripeRowsWanted wanted = WantedStripeRows(writer);
  work.StripeRows =
      ChooseStripeRows(c->Out.Height, c->RowBytes, work.Threads, wanted.Multiple, wanted.Most);
  work.Fill = [&](Stripe* s, std::string* e) { return FillStripe(job, c, s, e); };
  work.Work = [&](Stripe* s) { RecolorStripe(job, *c, writer, s); };
  work.Commit = [&](Stripe* s, std::string* e) { return CommitStripe(&writer, s, e); };
  const StripeResult result = RunStripes(work, &error);
  const int ended = EndOutput(job, result, &writer, &file, &error);
  return ended != 0 ? ended : PublishOutput(owned, turn);
}

// Converts one job; returns an exit status.
int Convert(const Job& job, int threads, BatchTurn* turn) {
  Conversion c;
  int status = OpenInput(job, &c);
  if (status != 0) return status;
  KeepTransparentColor(job, c.In, &c.Out);
  RecolorOutputPalette(job, &c);
  status = OpenWholeSources(job, &c);
  if (status != 0) return status;
  c.RowBytes = StripeRowBytes(c.Out);
  c.Unpack = RowsNeedUnpacking(c.Reader);
  return WriteOutput(job, threads, turn, &c);
}

// Files that can be read more than once and go to files can be converted side by side.
bool Batchable(const std::vector<Job>& jobs) {
  if (jobs.size() < 2) return false;
  for (const Job& job : jobs) {
    struct stat st;
    if (job.Output == "-" || stat(job.Input.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      return false;
    }
  }
  return true;
}

// The output directory, made if need be; and with -o, the names --mode all writes instead.
int PrepareOutputs(const std::vector<Job>& jobs) {
  const SimOptionsRecord& o = SimOptions;
  if (!o.OutDir.empty()) {
    std::string error;
    if (!MakeDirectories(o.OutDir, &error)) return Complain(error, ExitWriteFailed);
  }
  if (o.AllTypes && !o.Output.empty()) {
    // -o names one file; say which three are written instead.
    std::fprintf(stderr, "chromavue-sim: --mode all writes %s, %s and %s\n", jobs[0].Output.c_str(),
                 jobs[1].Output.c_str(), jobs[2].Output.c_str());
  }
  return 0;
}

// How many files go side by side, on how many threads each: one lane unless the jobs can be
// batched and more fit in memory.
BatchWork PlanBatch(const std::vector<Job>& jobs, int threads) {
  BatchWork batch;
  if (!Batchable(jobs)) return batch;
  // One look at the memory for the whole batch: the files' own threads are fitted here.
  const MemoryRoom room = AvailableMemory();
  batch.MemoryCap = BatchMemoryCap(room);
  batch.Shape = ChooseBatchShape(jobs.size(), threads, MostOpenOutputs, [&](int lanes, int each) {
    uint64_t most = 0;
    for (const Job& job : jobs) most = std::max(most, EstimateConvertBytes(job.Footprint, each));
    return BatchFits(room, batch.MemoryCap, lanes, each, most);
  });
  return batch;
}

// Converts every job, side by side when the batch has lanes, else one after another; stops at
// the first failure and returns its status.
int ConvertJobs(const std::vector<Job>& jobs, int threads, BatchWork* batch,
                const std::function<void(size_t)>& started) {
  if (batch->Shape.Lanes <= 1) {
    for (size_t i = 0; i < jobs.size(); ++i) {
      started(i);
      const int status = Convert(jobs[i], threads, nullptr);
      if (status != 0) return status;
    }
    return 0;
  }
  batch->Count = jobs.size();
  const int perFile = batch->Shape.ThreadsPerFile;
  batch->Cost = [&jobs, perFile](size_t i) {
    return EstimateConvertBytes(jobs[i].Footprint, perFile);
  };
  batch->Run = [&jobs](size_t i, int each, BatchTurn* turn) {
    try {
      return Convert(jobs[i], each, turn);
    } catch (const std::bad_alloc&) {
      // The output's destructor has removed its temporary file.
      return Complain("'" + jobs[i].Input + "': out of memory", ExitWriteFailed);
    }
  };
  batch->Started = started;
  return RunBatch(*batch);
}

}  // namespace

int RunImageCommand(const LensTransform& shown) {
  std::vector<Job> jobs;
  const int planned = PlanJobs(shown, &jobs);
  if (planned != 0) return planned;
  const int prepared = PrepareOutputs(jobs);
  if (prepared != 0) return prepared;
  InstallOutputCleanup();
  const int threads = ThreadCount();
  const bool progress = jobs.size() > 1 && isatty(2);
  auto started = [&](size_t i) {
    if (!progress) return;
    ProgressShown = true;
    std::fprintf(stderr, "\rchromavue-sim: %zu/%zu %s\033[K", i + 1, jobs.size(),
                 jobs[i].Output.c_str());
  };
  BatchWork batch = PlanBatch(jobs, threads);
  const int status = ConvertJobs(jobs, threads, &batch, started);
  if (status != 0) return status;
  if (progress) std::fprintf(stderr, "\rchromavue-sim: %zu files written\033[K\n", jobs.size());
  return 0;
}
