// The Windows side of transform/lens_output.h: the title, the lens matrix, the menu check
// marks and the colour-space views. Each does nothing until its window or menu exists.
#include "transform/lens_output.h"

#include "color_space/color_space_view.h"
#include "shell/magnification.h"
#include "shell/shell_state.h"

namespace {

void CheckByPosition(HMENU menu, int32_t position, bool checked) {
  if (menu == nullptr) return;
  CheckMenuItem(menu, static_cast<UINT>(position),
                MF_BYPOSITION | (checked ? MF_CHECKED : MF_UNCHECKED));
}

}  // namespace

void SetLensTitle(const std::string& title) {
  if (ShellState.MainWindow != nullptr) SetWindowTextA(ShellState.MainWindow, title.c_str());
}

void SetLensColorEffect(const ColorEffectMatrix& effect) {
  if (ShellState.MagnifierControl != nullptr) {
    LensSetColorEffect(ShellState.MagnifierControl, effect);
  }
}

void SetMainMenuCheck(int32_t position, bool checked) {
  CheckByPosition(ShellState.Menus.MainMenu, position, checked);
}

void SetSimulationOptionCheck(int32_t position, bool checked) {
  CheckByPosition(ShellState.Menus.SimulationOptionMenu, position, checked);
}

void ColorSpaceFollowModel(const VisionModelRecord& model) {
  if (ShellState.ColorSpaceReady) ApplyTransform(model);
}
