#pragma once

// Rebuilds everything the current TransformSettings select: the menu check marks, the
// active block of ColorEffect, the lens and the title. The CVD and Normal modes recompute
// VisionModel and let the colour-space views follow it.
void UpdateTransform();
