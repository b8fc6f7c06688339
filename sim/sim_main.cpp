// chromavue-sim: runs the program's own UpdateTransform for the options given, then prints
// the resulting title and matrices or applies the matrix to PNG files with the pixel kernel.
#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "sim/png_file.h"
#include "sim/sim_lens_output.h"
#include "sim/sim_options.h"
#include "transform/pixel_kernel.h"
#include "vision_model/vision_model.h"

namespace {

constexpr int ExitBadInput = 2;
constexpr int ExitWriteFailed = 1;

int Complain(const std::string& message, int code) {
  std::fprintf(stderr, "chromavue-sim: %s\n", message.c_str());
  return code;
}

void PrintMatrix3(const char* heading, const Matrix3& m) {
  std::printf("%s\n", heading);
  for (int r = 0; r < 3; ++r) {
    std::printf("%.17g %.17g %.17g\n", m.At(r, 0), m.At(r, 1), m.At(r, 2));
  }
}

int RunMatrixCommand() {
  // The title is Windows-1252: its bytes go out unchanged.
  std::fputs("title: ", stdout);
  std::fwrite(SimOutput.Title.data(), 1, SimOutput.Title.size(), stdout);
  std::fputs("\nColorEffect:\n", stdout);
  for (const auto& row : SimOutput.Effect.M) {
    std::printf("%.9g %.9g %.9g %.9g %.9g\n", static_cast<double>(row[0]),
                static_cast<double>(row[1]), static_cast<double>(row[2]),
                static_cast<double>(row[3]), static_cast<double>(row[4]));
  }
  if (SimModeUsesModel(SimOptions.Mode)) {
    PrintMatrix3("SimulationMatrix:", VisionModel.SimulationMatrix);
    PrintMatrix3("ResultMatrix:", VisionModel.ResultMatrix);
  }
  return std::fflush(stdout) == 0 ? 0 : ExitWriteFailed;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Directory(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

int RunImageCommand() {
  const SimOptionsRecord& o = SimOptions;
  // Every check and every decode comes before the first write.
  std::vector<std::string> outputs;
  if (!o.Output.empty()) {
    if (!IsDirectory(Directory(o.Output))) {
      return Complain("output directory '" + Directory(o.Output) + "' does not exist",
                      ExitBadInput);
    }
    if (IsDirectory(o.Output)) return Complain("'" + o.Output + "' is a directory", ExitBadInput);
    outputs.push_back(o.Output);
  } else {
    if (!IsDirectory(o.OutDir)) {
      return Complain("'" + o.OutDir + "' is not a directory", ExitBadInput);
    }
    std::set<std::string> names;
    for (const std::string& input : o.Inputs) {
      const std::string name = BaseName(input);
      if (name.empty()) return Complain("'" + input + "' is not a file name", ExitBadInput);
      if (!names.insert(name).second) {
        return Complain("two inputs named '" + name + "' would share one output", ExitBadInput);
      }
      const std::string output = o.OutDir + "/" + name;
      // Output names are implied here, so never let one replace its own source.
      if (SameFile(input, output)) {
        return Complain("output '" + output + "' would replace its input", ExitBadInput);
      }
      outputs.push_back(output);
    }
  }
  std::vector<BgraImage> images(o.Inputs.size());
  for (size_t i = 0; i < o.Inputs.size(); ++i) {
    std::string error;
    if (!ReadPngFile(o.Inputs[i], &images[i], &error)) return Complain(error, ExitBadInput);
  }
  for (size_t i = 0; i < images.size(); ++i) {
    BgraImage& image = images[i];
    const size_t stride = static_cast<size_t>(image.Width) * 4;
    ApplyColorEffect(SimOutput.Effect.M, image.Pixels.data(), stride, image.Pixels.data(), stride,
                     image.Width, image.Height);
    std::string error;
    if (!WritePngFileAtomically(outputs[i], image, &error)) {
      return Complain(error, ExitWriteFailed);
    }
    std::vector<uint8_t>().swap(image.Pixels);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  if (!ParseSimOptions(args, &error)) return Complain(error, ExitBadInput);
  if (SimOptions.Help) {
    std::fputs(SimUsage(), stdout);
    return 0;
  }
  if (!RunSimTransform(&error)) return Complain(error, ExitBadInput);
  return SimOptions.Command == SimCommand::Matrix ? RunMatrixCommand() : RunImageCommand();
}
