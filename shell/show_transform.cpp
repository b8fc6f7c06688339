#include "shell/show_transform.h"

#include <utility>

#include "color_space/color_space_view.h"
#include "shell/lens_view_modes.h"
#include "shell/magnification.h"
#include "shell/menus.h"
#include "shell/shell_state.h"
#include "shell/whole_desktop.h"
#include "transform/update_transform.h"

namespace {

TransformSessionRecord TransformSession;

}  // namespace

const TransformSessionRecord& Session() { return TransformSession; }

void StartSession(const TransformSettingsRecord& settings, CustomTransformList customs) {
  TransformSession.Settings = settings;
  TransformSession.CustomTransforms = std::move(customs);
  TransformSession.Model = ModelOfSettings(settings);
}

void StoreTransformSettings(const TransformSettingsRecord& settings) {
  TransformSession.Settings = settings;
}

void ShowTransform(const LensTransform& transform) {
  TransformSession.Settings = transform.Settings;
  if (transform.Shown) TransformSession.Effect = transform.Effect;
  if (transform.Model) TransformSession.Model = *transform.Model;

  if (transform.SetsMarks) ShowCheckMarks(transform);
  if (transform.Shown) {
    ShowLensTitle(transform.Title);
    if (ShellState.MagnifierControl != nullptr) {
      LensSetColorEffect(ShellState.MagnifierControl, transform.Effect);
    }
  }
  WholeDesktopFollows(transform);
  if (transform.Model && ShellState.ColorSpaceReady) ApplyTransform(*transform.Model);
}

void ShowSettings(const TransformSettingsRecord& settings) {
  ShowTransform(
      UpdateTransform(settings, TransformSession.CustomTransforms, &TransformSession.Model));
}

void ShowCurrentTransform() { ShowSettings(TransformSession.Settings); }
