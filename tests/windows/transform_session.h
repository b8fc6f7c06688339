#pragma once

// How the Windows tests set up the shell's transform session: through the writers that
// shell/show_transform.cpp offers, as the program does at start and on a command.

#include <utility>

#include "shell/show_transform.h"

// Start settings, no custom transforms, the model of the start settings.
inline void ResetTransformSession() { StartSession({}, {}); }

// As the program does once the settings are loaded: the model follows them.
inline void StartTransformSession() {
  StartSession(Session().Settings, Session().CustomTransforms);
}

// Changes the settings in place, shown by the next transform.
template <typename Edit>
void EditTransformSettings(Edit edit) {
  TransformSettingsRecord settings = Session().Settings;
  edit(settings);
  StoreTransformSettings(settings);
}

inline void SetCustomTransforms(CustomTransformList customs) {
  StartSession(Session().Settings, std::move(customs));
}
