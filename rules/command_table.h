#pragma once

// The table of commands: for each, its identifier, its menu text, its key and what it does.
// The menu tree, the key dispatch, the check marks and WM_COMMAND's meaning all read it. A
// new command or key is a new row (and, for a new kind, a case where the shell acts on it).

#include <cstdint>
#include <string>
#include <vector>

#include "rules/command_ids.h"
#include "transform/check_mark.h"

enum CommandKind : int32_t {
  CommandNone = 0,
  CommandCustomTransform,  // Argument: index of the custom transform
  // Argument: the TransformMode; one row per mode of the catalogue that has a command
  // (transform/mode_catalogue.h). Tritan acts only with the 't' option letter.
  CommandSelectMode,
  CommandToggleTransform,
  CommandToggleFrame,
  CommandCopyToClipboard,
  CommandHitTransparent,
  CommandFullScreen,
  CommandUserGuide,
  CommandSimulationOption,  // Argument: id - 300 (0 to 9; only 0 to 4 select a method)
  CommandColorSpaceShowHide,
  CommandColorSpaceDock,
  CommandQuickHelp,
  CommandSetView,  // Argument: the view identifier
  CommandDaltonize,
  CommandSimulation,
  CommandInverseTransform,
  CommandColorFilter,  // Argument: the filter identifier (100 to 199)
  CommandColorSwap,    // Argument: the swap identifier
  CommandExactColors,  // on and off; its check mark is the shell's, not the transform's
  // What only keys do.
  CommandRestoreFrame,
  CommandFrameByKey,       // Space: unlike the menu item, also in full screen
  CommandCopyByKey,        // Ctrl+C, Ctrl+O: the copy without repainting the status
  CommandColorSpaceByKey,  // W: never shows the help text
  CommandSeverityUp,       // as a wheel notch up
  CommandSeverityDown,
  CommandMoveLens,    // Argument: a LensStep
  CommandResizeLens,  // Argument: a LensStep; the top-left corner stays put
  // The lens's viewing modes, each on and off again.
  CommandFollowMouse,
  CommandBeforeAfter,
  CommandHighlightColor,
  // Beyond the lens.
  CommandWholeDesktop,  // the compositor applies the lens's matrix to every monitor
  CommandShowLens,      // the lens shown or hidden
  CommandExit,          // settings saved, the program ends
};

struct CommandAction {
  CommandKind Kind = CommandNone;
  int32_t Argument = 0;
};

// One pixel, as the arrow keys move or resize the lens.
enum LensStep : int32_t { StepLeft, StepUp, StepRight, StepDown };

// Windows virtual-key codes the table uses (their documented values); letters and digits
// are their upper-case characters.
namespace KeyCode {
constexpr int32_t Tab = 0x09;
constexpr int32_t Escape = 0x1B;
constexpr int32_t Space = 0x20;
constexpr int32_t PageUp = 0x21;
constexpr int32_t PageDown = 0x22;
constexpr int32_t Left = 0x25;
constexpr int32_t Up = 0x26;
constexpr int32_t Right = 0x27;
constexpr int32_t Down = 0x28;
constexpr int32_t Add = 0x6B;
constexpr int32_t Subtract = 0x6D;
constexpr int32_t F1 = 0x70;
constexpr int32_t OemPlus = 0xBB;
constexpr int32_t OemMinus = 0xBD;
}  // namespace KeyCode

// Which modifier keys a key row accepts.
enum class KeyChord : int32_t {
  Any,          // whatever is held
  Ctrl,         // a Ctrl key held
  NoCtrl,       // no Ctrl key held (Shift does not matter)
  Plain,        // neither Ctrl nor Shift
  CtrlOrShift,  // Ctrl or Shift held
};

struct CommandRow {
  CommandKind Kind = CommandNone;  // what WM_COMMAND with Id does; CommandNone: a key only
  int32_t Id = -1;                 // the identifier, or with Relative its offset k (n + k)
  bool Relative = false;
  const char* Text = nullptr;  // menu text before the key's label; nullptr: no menu text
  int32_t Key = 0;             // virtual-key code; 0: no key
  KeyChord Chord = KeyChord::Any;
  // What the key does; CommandNone: the same as the command.
  CommandKind KeyKind = CommandNone;
  int32_t KeyArgument = 0;
  int32_t Argument = 0;  // what the command carries when Relative (the mode it selects)
  bool Marked = false;   // the item can carry Mark
  CheckMark Mark = CheckMark::Protan;
};

// Every row, in no order that matters but this: a key is taken by its first matching row.
const std::vector<CommandRow>& CommandTable();

// The row of a kind of command that has an identifier (the first when several share the
// kind, as the colour filters do); nullptr when none does.
const CommandRow* CommandRowOf(CommandKind kind);

// The row of the command that selects a mode, or nullptr when the mode has none.
const CommandRow* ModeCommandRow(int32_t mode);

// The row with the given fixed identifier, or nullptr.
const CommandRow* FixedCommandRow(int32_t id);

// The identifier a row has with n custom transforms.
int32_t CommandIdOf(const CommandRow& row, int32_t n);

// What the menu shows for a row: its text and, after a tab, its key (for instance
// "Greyscale\tG", "Copy to Clipboard\tCtrl C").
std::string MenuTextOf(const CommandRow& row);

// What a key does, with the state of the Ctrl and Shift keys; CommandNone for a key
// without a row.
CommandAction KeyAction(int32_t key, bool ctrl, bool shift);

// The meaning of identifier id (the low word of WM_COMMAND's wParam) with n custom
// transforms. Identifiers that no menu sends still have a meaning: the rules are tried in a
// fixed order (custom entries, n + k, the table's fixed rows, then the ranges).
CommandAction ClassifyCommand(int32_t id, int32_t n);

// The FilterId a colour filter command selects and the SwapId a colour swap command selects:
// the commands count from the transform's first values.
int32_t FilterIdOfCommand(int32_t id);
int32_t SwapIdOfCommand(int32_t id);

// The identifier of the command that shows a check mark with n custom transforms, or -1
// when no command does (the Other Colour Effects mark is on a submenu item).
int32_t CommandIdOfMark(CheckMark mark, int32_t n);
