// chromavue-sim: runs the program's own UpdateTransform for the options given, then prints
// the resulting title and matrices or applies the matrix to image files (sim_image.cpp).
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "chromavue_version.h"
#include "sim/contrast.h"
#include "sim/palette_check.h"
#include "sim/sim_image.h"
#include "sim/sim_exit.h"
#include "sim/sim_options.h"
#include "sim/sim_transform.h"
#include "vision_model/vision_model.h"

namespace {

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

int RunMatrixCommand(const LensTransform& shown) {
  // The title is Windows-1252: its bytes go out unchanged.
  std::fputs("title: ", stdout);
  std::fwrite(shown.Title.data(), 1, shown.Title.size(), stdout);
  std::fputs("\nColorEffect:\n", stdout);
  for (const auto& row : shown.Effect.M) {
    std::printf("%.9g %.9g %.9g %.9g %.9g\n", static_cast<double>(row[0]),
                static_cast<double>(row[1]), static_cast<double>(row[2]),
                static_cast<double>(row[3]), static_cast<double>(row[4]));
  }
  if (SimModeUsesModel(SimOptions.Mode) && shown.Model) {
    PrintMatrix3("SimulationMatrix:", shown.Model->SimulationMatrix);
    PrintMatrix3("ResultMatrix:", shown.Model->ResultMatrix);
  }
  return std::fflush(stdout) == 0 ? 0 : ExitWriteFailed;
}

}  // namespace

static int RunProgram(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(SimUsage(), stderr);
    return ExitBadInput;
  }
  // The palette check has options of its own.
  if (args[0] == "check") return RunCheckCommand({args.begin() + 1, args.end()});
  if (args[0] == "contrast") return RunContrastCommand({args.begin() + 1, args.end()});
  std::string error;
  if (!ParseSimOptions(args, &error)) return Complain(error, ExitBadInput);
  if (SimOptions.Help) {
    std::fputs(SimUsage(), stdout);
    return std::fflush(stdout) == 0 ? 0 : ExitWriteFailed;
  }
  if (SimOptions.Version) {
    std::puts("chromavue-sim " CHROMAVUE_VERSION_TEXT);
    return std::fflush(stdout) == 0 ? 0 : ExitWriteFailed;
  }
  LensTransform shown;
  if (!RunSimTransform(&shown, &error)) return Complain(error, ExitBadInput);
  return SimOptions.Command == SimCommand::Matrix ? RunMatrixCommand(shown)
                                                  : RunImageCommand(shown);
}

int main(int argc, char** argv) {
  // Whatever runs out of memory outside the stripes (which report it themselves) ends here,
  // with the outputs that were not finished removed by their destructors.
  try {
    return RunProgram(argc, argv);
  } catch (const std::bad_alloc&) {
    return Complain("out of memory", ExitWriteFailed);
  }
}
