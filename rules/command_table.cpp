#include "rules/command_table.h"

#include "transform/color_filters.h"
#include "transform/color_swaps.h"
#include "transform/custom_transform.h"
#include "transform/mode_catalogue.h"

// Custom entry i is command i and the shell's own items follow at n + 1 to n + 55: every
// list the custom file gives must leave them below the fixed identifiers.
static_assert(MaxCustomTransforms + CommandOffset::UserGuide < FirstColorFilterCommandId,
              "the custom entries' commands reach the fixed identifiers");

namespace {

CommandRow Relative(CommandKind kind, int32_t offset, const char* text, int32_t key = 0,
                    KeyChord chord = KeyChord::Any) {
  CommandRow row;
  row.Kind = kind;
  row.Id = offset;
  row.Relative = true;
  row.Text = text;
  row.Key = key;
  row.Chord = chord;
  return row;
}

CommandRow Fixed(CommandKind kind, int32_t id, const char* text, int32_t key = 0,
                 KeyChord chord = KeyChord::Any) {
  CommandRow row = Relative(kind, id, text, key, chord);
  row.Relative = false;
  return row;
}

CommandRow KeyOnly(int32_t key, KeyChord chord, CommandKind kind, int32_t argument = 0) {
  CommandRow row;
  row.Key = key;
  row.Chord = chord;
  row.KeyKind = kind;
  row.KeyArgument = argument;
  return row;
}

CommandRow Marked(CommandRow row, CheckMark mark) {
  row.Marked = true;
  row.Mark = mark;
  return row;
}

CommandRow KeyDoes(CommandRow row, CommandKind kind) {
  row.KeyKind = kind;
  return row;
}

std::vector<CommandRow> BuildTable() {
  namespace K = CommandOffset;
  std::vector<CommandRow> t;
  // The modes' commands come from the catalogue of modes.
  for (const ModeRow& mode : ModeCatalogue()) {
    if (mode.CommandOffset == 0) continue;
    CommandRow row = Relative(CommandSelectMode, mode.CommandOffset, mode.MenuText, mode.Key,
                              mode.KeyWithoutCtrl ? KeyChord::NoCtrl : KeyChord::Any);
    row.Argument = mode.Mode;
    if (mode.Mark != CheckMark::OtherEffects) row = Marked(row, mode.Mark);
    t.push_back(row);
  }
  const std::vector<CommandRow> others = {
      Relative(CommandToggleTransform, K::ToggleTransform, "Toggle Colour Transform", KeyCode::Tab),
      KeyDoes(Relative(CommandToggleFrame, K::ToggleFrame, "Toggle Window Frame", KeyCode::Space),
              CommandFrameByKey),
      KeyDoes(Relative(CommandCopyToClipboard, K::CopyToClipboard, "Copy to Clipboard", 'C',
                       KeyChord::Ctrl),
              CommandCopyByKey),
      Relative(CommandHitTransparent, K::HitTransparent, "Hit Transparent", 'H'),
      Relative(CommandFullScreen, K::FullScreen, "Full Screen", 'F'),
      Relative(CommandUserGuide, K::UserGuide, "User Guide"),

      Marked(Fixed(CommandSimulation, SimulationId, "Simulation", 'S'), CheckMark::Simulation),
      Marked(Fixed(CommandDaltonize, DaltonizeId, "Daltonize", 'A'), CheckMark::Daltonize),
      Marked(Fixed(CommandInverseTransform, InverseTransformId, "Inverse Transform"),
             CheckMark::InverseTransform),
      Marked(Fixed(CommandColorSwap, SwapRedBlueCommandId, "Swap Red and Blue"),
             CheckMark::SwapRedAndBlue),
      Fixed(CommandColorSwap, SwapRedGreenCommandId, "Swap Red and Green"),
      Fixed(CommandColorSwap, SwapGreenBlueCommandId, "Swap Green and Blue"),
      Fixed(CommandExactColors, ExactColorsId, "Exact Colours (Linear Light)", 'X'),

      Marked(Fixed(CommandSimulationOption, FirstSimulationOptionId + 0, "Judd, 1948"),
             CheckMark::MethodJudd),
      Marked(Fixed(CommandSimulationOption, FirstSimulationOptionId + 1,
                   "Yang, Ro, Wong && Lee, 2008"),
             CheckMark::MethodYang),
      Marked(Fixed(CommandSimulationOption, FirstSimulationOptionId + 2,
                   "Machado, Oliveira && Fernandes, 2009"),
             CheckMark::MethodMachado),
      Marked(Fixed(CommandSimulationOption, FirstSimulationOptionId + 3,
                   "Vi\xE9not, Brettel && Mollon, 1997 - Approximated"),
             CheckMark::MethodVienot1997),
      Marked(Fixed(CommandSimulationOption, FirstSimulationOptionId + 4,
                   "Vi\xE9not, Brettel && Mollon, 1999"),
             CheckMark::MethodVienot1999),

      Fixed(CommandWholeDesktop, WholeDesktopId, "Whole Desktop", 'U'),
      KeyDoes(Fixed(CommandColorSpaceShowHide, ColorSpaceShowHideId,
                    "Show/Hide Colour Space Window", 'W'),
              CommandColorSpaceByKey),
      Fixed(CommandColorSpaceDock, ColorSpaceDockId, "Dock to Main Window", 'K'),
      Fixed(CommandSetView, ViewCurvesId, "Photoreceptor Response Curves", 'E'),
      Fixed(CommandSetView, ViewCubeId, "RGB Cube", 'R'),
      Fixed(CommandSetView, ViewChromaticityId, "Chromaticity Diagram", 'C', KeyChord::NoCtrl),
      Fixed(CommandQuickHelp, ViewHelpId, "Quick Help", KeyCode::F1),

      // Not with Ctrl: Ctrl+V and Ctrl+Z mean paste and undo everywhere else.
      Fixed(CommandFollowMouse, FollowMouseId, "Follow the Mouse", 'M', KeyChord::NoCtrl),
      Fixed(CommandBeforeAfter, BeforeAfterId, "Before and After", 'V', KeyChord::NoCtrl),
      Fixed(CommandHighlightColor, HighlightColorId, "Highlight a Colour", 'Z', KeyChord::NoCtrl),
      Fixed(CommandShowLens, ShowLensId, "Show Lens"),
      Fixed(CommandExit, ExitId, "Exit"),

      KeyOnly('O', KeyChord::Ctrl, CommandCopyByKey),
      KeyOnly(KeyCode::Escape, KeyChord::Any, CommandRestoreFrame),
      KeyOnly(KeyCode::PageUp, KeyChord::Any, CommandSeverityUp),
      KeyOnly(KeyCode::Add, KeyChord::Any, CommandSeverityUp),
      KeyOnly(KeyCode::OemPlus, KeyChord::Any, CommandSeverityUp),
      KeyOnly(KeyCode::PageDown, KeyChord::Any, CommandSeverityDown),
      KeyOnly(KeyCode::Subtract, KeyChord::Any, CommandSeverityDown),
      KeyOnly(KeyCode::OemMinus, KeyChord::Any, CommandSeverityDown),
      KeyOnly(KeyCode::Left, KeyChord::Plain, CommandMoveLens, StepLeft),
      KeyOnly(KeyCode::Up, KeyChord::Plain, CommandMoveLens, StepUp),
      KeyOnly(KeyCode::Right, KeyChord::Plain, CommandMoveLens, StepRight),
      KeyOnly(KeyCode::Down, KeyChord::Plain, CommandMoveLens, StepDown),
      KeyOnly(KeyCode::Left, KeyChord::CtrlOrShift, CommandResizeLens, StepLeft),
      KeyOnly(KeyCode::Up, KeyChord::CtrlOrShift, CommandResizeLens, StepUp),
      KeyOnly(KeyCode::Right, KeyChord::CtrlOrShift, CommandResizeLens, StepRight),
      KeyOnly(KeyCode::Down, KeyChord::CtrlOrShift, CommandResizeLens, StepDown),
  };
  t.insert(t.end(), others.begin(), others.end());
  // The menu's colour filters, by their filter rows; 106 has no menu item.
  for (int32_t id = FirstColorFilterCommandId; id <= LastMenuColorFilterCommandId; ++id) {
    t.push_back(Fixed(CommandColorFilter, id, FindColorFilter(FilterIdOfCommand(id))->Name));
  }
  return t;
}

int32_t ArgumentOf(CommandKind kind, int32_t id) {
  switch (kind) {
    case CommandSetView:
      return id;
    case CommandColorFilter:
      return FilterIdOfCommand(id);
    case CommandColorSwap:
      return SwapIdOfCommand(id);
    case CommandSimulationOption:
      return id - FirstSimulationOptionId;
    default:
      return 0;
  }
}

bool ChordMatches(KeyChord chord, bool ctrl, bool shift) {
  switch (chord) {
    case KeyChord::Any:
      return true;
    case KeyChord::Ctrl:
      return ctrl;
    case KeyChord::NoCtrl:
      return !ctrl;
    case KeyChord::Plain:
      return !ctrl && !shift;
    case KeyChord::CtrlOrShift:
      return ctrl || shift;
  }
  return false;
}

std::string KeyLabel(int32_t key, KeyChord chord) {
  std::string label;
  switch (key) {
    case KeyCode::Tab:
      label = "Tab";
      break;
    case KeyCode::Space:
      label = "Space";
      break;
    case KeyCode::F1:
      label = "F1";
      break;
    default:
      label = std::string(1, static_cast<char>(key));
      break;
  }
  return chord == KeyChord::Ctrl ? "Ctrl " + label : label;
}

}  // namespace

// 64 bits: a swap takes every identifier, the extremes too.
int32_t FilterIdOfCommand(int32_t id) {
  return static_cast<int32_t>(int64_t{id} - FirstColorFilterCommandId + FirstColorFilterId);
}

int32_t SwapIdOfCommand(int32_t id) {
  return static_cast<int32_t>(int64_t{id} - SwapRedBlueCommandId + SwapRedBlueId);
}

const std::vector<CommandRow>& CommandTable() {
  static const std::vector<CommandRow> table = BuildTable();
  return table;
}

const CommandRow* CommandRowOf(CommandKind kind) {
  for (const CommandRow& row : CommandTable())
    if (row.Kind == kind && row.Id >= 0) return &row;
  return nullptr;
}

const CommandRow* ModeCommandRow(int32_t mode) {
  for (const CommandRow& row : CommandTable())
    if (row.Kind == CommandSelectMode && row.Argument == mode) return &row;
  return nullptr;
}

const CommandRow* FixedCommandRow(int32_t id) {
  for (const CommandRow& row : CommandTable())
    if (row.Kind != CommandNone && !row.Relative && row.Id == id) return &row;
  return nullptr;
}

int32_t CommandIdOf(const CommandRow& row, int32_t n) { return row.Relative ? n + row.Id : row.Id; }

std::string MenuTextOf(const CommandRow& row) {
  std::string text = row.Text != nullptr ? row.Text : "";
  if (row.Key != 0) text += "\t" + KeyLabel(row.Key, row.Chord);
  return text;
}

CommandAction KeyAction(int32_t key, bool ctrl, bool shift) {
  for (const CommandRow& row : CommandTable()) {
    if (row.Key == 0 || row.Key != key || !ChordMatches(row.Chord, ctrl, shift)) continue;
    if (row.KeyKind != CommandNone) return {row.KeyKind, row.KeyArgument};
    return {row.Kind, row.Relative ? row.Argument : ArgumentOf(row.Kind, row.Id)};
  }
  return {};
}

CommandAction ClassifyCommand(int32_t id, int32_t n) {
  if (id < n) return {CommandCustomTransform, id};
  if (id < FirstColorFilterCommandId) {
    for (const CommandRow& row : CommandTable())
      if (row.Relative && row.Id == id - n) return {row.Kind, row.Argument};
    return {};
  }
  if (const CommandRow* row = FixedCommandRow(id)) return {row->Kind, ArgumentOf(row->Kind, id)};
  if (id >= FirstSimulationOptionId && id <= LastSimulationOptionId)
    return {CommandSimulationOption, id - FirstSimulationOptionId};
  if (id >= ColorSpaceShowHideId && id <= LastViewId) return {CommandSetView, id};
  if (id <= LastColorFilterCommandId) return {CommandColorFilter, FilterIdOfCommand(id)};
  return {CommandColorSwap, SwapIdOfCommand(id)};
}

int32_t CommandIdOfMark(CheckMark mark, int32_t n) {
  for (const CommandRow& row : CommandTable())
    if (row.Marked && row.Mark == mark) return CommandIdOf(row, n);
  return -1;
}
