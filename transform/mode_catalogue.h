#pragma once

// The one catalogue of transform modes: for each, the index the settings store, its name on
// chromavue-sim's command line, its builder, the check mark it sets, and the command that
// selects it (offset, menu text, key, where its menu item goes). The command table, the menu
// tree, the settings codec, chromavue-sim and UpdateTransform all read these rows, so a new
// mode is a TransformMode, its row and (unless a fixed matrix will do) its builder.

#include <cstdint>
#include <vector>

#include "transform/custom_transform.h"
#include "transform/lens_transform.h"
#include "transform/transform_settings.h"

// What a mode is built from.
struct TransformInputs {
  const TransformSettingsRecord& Settings;
  const CustomTransformList& Customs;
  // The model the colour-space views follow now, whose result a SwapId without a swap shows
  // again; nullptr: the one the settings' model fields compute.
  const VisionModelRecord* LastModel = nullptr;
};

using ModeBuilder = LensTransform (*)(const TransformInputs& in);

// Where a mode's command sits in the menu tree; within a place the rows keep their order.
enum class ModeMenuPlace : int32_t {
  None,             // no item of its own (chosen through other commands)
  DeficiencyTypes,  // the main menu, under its heading
  OtherEffects,     // the Other Colour Effects submenu, after the two submenus
  Monochromacies,   // the same submenu, after its separator
};

struct ModeRow {
  int32_t Mode = Protan;  // the TransformMode
  // k of the stored selection n + k, fixed forever so that stored values keep their
  // meaning; -1: the mode is stored otherwise (a custom entry is stored as its index).
  int32_t StoredIndex = -1;
  const char* SimName = nullptr;  // chromavue-sim's --mode value
  ModeBuilder Build = nullptr;
  // With a fixed matrix instead of a builder: the title and the rows per output channel
  // (weight of R, G, B, offset).
  const char* FixedTitle = nullptr;
  double FixedRows[3][4] = {};
  // The main menu's mark the mode sets beside the simulation method's; OtherEffects for every
  // mode without an item of its own there (colour swaps decide by SwapId).
  CheckMark Mark = CheckMark::OtherEffects;
  // Its command is n + CommandOffset; 0: it has no command of its own.
  int32_t CommandOffset = 0;
  const char* MenuText = nullptr;
  int32_t Key = 0;              // upper-case letter; 0: menu only
  bool KeyWithoutCtrl = false;  // the letter with Ctrl means something else
  ModeMenuPlace Place = ModeMenuPlace::None;
  bool NeedsTritanLetter = false;  // offered only with the 't' option letter
};

// Every mode; the menu tree and chromavue-sim's list of names keep this order.
const std::vector<ModeRow>& ModeCatalogue();

// The row of a mode, or nullptr for a value no mode has.
const ModeRow* FindModeRow(int32_t mode);

// What a row shows for the settings (its builder, or its fixed matrix).
LensTransform BuildMode(const ModeRow& row, const TransformInputs& in);
