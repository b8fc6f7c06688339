// A storm of random posted messages on the real program: keys, wheel, commands in and
// around its identifiers, size and move, mouse buttons (never a right-button release,
// which opens the menu and waits for a person), closes of the two windows that only hide. A marker
// every 1,000 messages must reach the title, and at the end the program must answer, close with
// exit code 0, have stored sane settings and hold no more than 1.5 times the memory it held after
// the first 1,000.
//
// CHROMAVUE_STORM_MESSAGES (default 20000) and CHROMAVUE_STORM_SEED (default 1) change
// the run; tools/soak runs it with 100,000.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "rules/command_table.h"
#include "tests/windows/program/program_process.h"
#include "transform/mode_catalogue.h"

namespace {

constexpr int BatchSize = 1000;
constexpr DWORD MarkerBoundMs = 60000;

// Two custom transforms whose names show only when the marker selects them: the storm
// never sends their identifiers, and no key selects a custom transform.
const char* const MarkerNames[] = {"Storm marker A", "Storm marker B"};
constexpr int32_t CustomCount = 2;

std::string MarkerFile() {
  std::string text;
  for (const char* name : MarkerNames) text += std::string(name) + "\n1 0 0 0\n0 1 0 0\n0 0 1 0\n";
  return text;
}

long EnvironmentNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::strtol(text, nullptr, 10);
}

// The largest of a field over the catalogue's modes.
int32_t LargestOfModes(int32_t ModeRow::*field) {
  int32_t largest = 0;
  for (const ModeRow& row : ModeCatalogue()) largest = std::max(largest, row.*field);
  return largest;
}

// The program's identifiers, which the storm's commands land in and around.
std::vector<int32_t> ProgramIdentifiers() {
  std::vector<int32_t> ids;
  const int32_t lastMode = LargestOfModes(&ModeRow::CommandOffset);
  for (int32_t k = 0; k <= lastMode; ++k) ids.push_back(CustomCount + k);
  for (int32_t k = CommandOffset::ToggleTransform; k <= CommandOffset::UserGuide; ++k)
    ids.push_back(CustomCount + k);
  const int32_t ranges[][2] = {
      {HeadingCommandId, HeadingCommandId}, {100, 106}, {200, 203}, {300, 304}, {700, 705},
      {SimulationId, InverseTransformId}};
  for (const auto& range : ranges) {
    for (int32_t id = range[0]; id <= range[1]; ++id) ids.push_back(id);
  }
  return ids;
}

const WPARAM StormKeys[] = {VK_TAB,      VK_ESCAPE,   VK_SPACE,     VK_PRIOR,  VK_NEXT, VK_ADD,
                            VK_SUBTRACT, VK_OEM_PLUS, VK_OEM_MINUS, VK_LEFT,   VK_UP,   VK_RIGHT,
                            VK_DOWN,     VK_F1,       VK_SHIFT,     VK_CONTROL};

class Storm {
 public:
  Storm(const ProgramProcess& program, unsigned seed)
      : Windows{program.Main, program.Status, program.ColorSpace},
        Random(seed),
        Identifiers(ProgramIdentifiers()) {}

  // Posts one random message; false when it could not be posted.
  bool PostOne() {
    const HWND window = Pick({70, 15, 15}) == 0 ? Windows[0] : Windows[1 + Below(2)];
    const int16_t x = static_cast<int16_t>(Below(4000) - 1000);
    const int16_t y = static_cast<int16_t>(Below(4000) - 1000);
    const LPARAM point = MAKELPARAM(x, y);
    switch (Pick({25, 5, 15, 30, 10, 1, 14})) {
      case 0: {
        const WPARAM key = Below(3) == 0   ? Below(256)
                           : Below(2) == 0 ? 'A' + Below(26)
                                           : StormKeys[Below(16)];
        return PostMessageA(window, WM_KEYDOWN, key, 1);
      }
      case 1:
        return PostMessageA(window, WM_KEYUP, Below(256), 0xC0000001);
      case 2: {
        const int16_t delta = Below(4) == 0 ? static_cast<int16_t>(Below(65536))
                              : Below(2)    ? 120
                                            : -120;
        return PostMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), point);
      }
      case 3:
        return PostMessageA(window, WM_COMMAND, static_cast<uint16_t>(StormCommand()), 0);
      case 4: {
        const UINT messages[] = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN};
        return PostMessageA(window, messages[Below(4)], Below(2) ? MK_LBUTTON : 0, point);
      }
      case 5:
        // Closing the status or colour-space window only hides it.
        return PostMessageA(Windows[1 + Below(2)], WM_CLOSE, 0, 0);
      default: {
        const WPARAM kinds[] = {SIZE_RESTORED, SIZE_MINIMIZED, SIZE_MAXIMIZED};
        if (Below(2) == 0) return PostMessageA(window, WM_MOVE, 0, point);
        return PostMessageA(window, WM_SIZE, kinds[Below(3)], MAKELPARAM(Below(2000), Below(2000)));
      }
    }
  }

 private:
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Random); }
  int Pick(std::initializer_list<double> weights) {
    return std::discrete_distribution<int>(weights)(Random);
  }
  // A command in or around the program's identifiers (now and then any at all), never a
  // marker's, never the user guide, which would start a browser, and never Exit, which would
  // end the storm.
  int32_t StormCommand() {
    for (;;) {
      const int32_t id =
          Below(20) == 0 ? Below(65536)
                         : Identifiers[Below(static_cast<int>(Identifiers.size()))] + Below(5) - 2;
      if (id < 0) continue;
      const CommandKind kind = ClassifyCommand(id, CustomCount).Kind;
      if (kind != CommandCustomTransform && kind != CommandUserGuide && kind != CommandExit) {
        return id;
      }
    }
  }

  HWND Windows[3];
  std::mt19937 Random;
  std::vector<int32_t> Identifiers;
};

// Stored values the program can have written, and nothing else.
void ExpectSaneSettings() {
  const struct {
    const char* Name;
    int32_t Low, High;
  } ranges[] = {{"Selected", 0, CustomCount + LargestOfModes(&ModeRow::StoredIndex)},
                {"ScrollPc", 0, 100},
                {"Filter", 100, 199},
                {"Swap", SwapRedBlueId, 65535},
                {"Option", 0, 4},
                {"Inversion", 0, 1},
                {"Daltonize", 0, 1},
                {"ColorSpace", 0, 1},
                {"View", ViewCurvesId, 719}};
  for (const auto& range : ranges) {
    const std::optional<int32_t> value = StoredDword(range.Name);
    ASSERT_TRUE(value.has_value()) << range.Name << " not stored";
    EXPECT_GE(*value, range.Low) << range.Name;
    EXPECT_LE(*value, range.High) << range.Name;
  }
}

TEST(StormTest, ProgramSurvivesRandomPostedMessages) {
  const long total = EnvironmentNumber("CHROMAVUE_STORM_MESSAGES", 20000);
  const unsigned seed = static_cast<unsigned>(EnvironmentNumber("CHROMAVUE_STORM_SEED", 1));
  std::printf("storm: %ld messages, seed %u\n", total, seed);
  DeleteStoredSettings();
  ProgramProcess program;
  ASSERT_TRUE(program.Start(MakeProgramFolder("storm", {{"Tintlab_custom.txt", MarkerFile()}})));
  ASSERT_NE(program.Status, nullptr);
  ASSERT_NE(program.ColorSpace, nullptr);

  Storm storm(program, seed);
  uint64_t firstWorkingSet = 0;
  long posted = 0, refused = 0;
  for (int batch = 0; posted < total; ++batch) {
    for (int i = 0; i < BatchSize && posted < total; ++i, ++posted) {
      if (!storm.PostOne()) ++refused;
    }
    const std::string marker = MarkerNames[batch % 2];
    PostCommand(program.Main, batch % 2);
    const DWORD start = GetTickCount();
    ASSERT_TRUE(program.WaitForTitle(
        // The storm may have turned viewing modes on: their notes follow the name.
        [&](const std::string& t) { return t == marker || t.rfind(marker + " - ", 0) == 0; },
        MarkerBoundMs))
        << "after " << posted << " messages: running " << program.Running() << ", title '"
        << program.Title() << "'";
    if (batch == 0) {
      firstWorkingSet = program.WorkingSet();
      std::printf("storm: working set after the first %d: %llu kB\n", BatchSize,
                  static_cast<unsigned long long>(firstWorkingSet / 1024));
    }
    if ((batch + 1) % 5 == 0 || posted >= total) {
      std::printf("storm: %ld posted, marker after %lu ms, working set %llu kB\n", posted,
                  GetTickCount() - start,
                  static_cast<unsigned long long>(program.WorkingSet() / 1024));
      std::fflush(stdout);
    }
  }
  EXPECT_LT(refused, total / 100) << "messages the queue refused";
  EXPECT_TRUE(program.Answers());
  const uint64_t lastWorkingSet = program.WorkingSet();
  ASSERT_GT(firstWorkingSet, 0u) << "no working set could be read";
  EXPECT_LE(lastWorkingSet, firstWorkingSet * 3 / 2)
      << "working set " << firstWorkingSet / 1024 << " kB after the first " << BatchSize
      << " messages, " << lastWorkingSet / 1024 << " kB at the end";
  const std::optional<DWORD> exitCode = program.Close(60000);
  ASSERT_TRUE(exitCode.has_value()) << "no exit after WM_CLOSE, title '" << program.Title() << "'";
  EXPECT_EQ(*exitCode, 0u);
  ExpectSaneSettings();
  DeleteStoredSettings();
}

}  // namespace
