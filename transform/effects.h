#pragma once

// Builders of the colour effects that need no vision model. Each computes the whole active
// block of the matrix from the settings and returns it with its title, TransformIsOff
// cleared (no check marks, no model).

#include <string>

#include "transform/lens_transform.h"
#include "transform/mode_catalogue.h"

// A matrix that depends on no amount: rows per output channel (weight of R, G, B, offset).
LensTransform BuildFixedMatrix(const TransformSettingsRecord& s, const std::string& title,
                               const double (&rows)[3][4]);

LensTransform BuildGreyscale(const TransformInputs& in);
LensTransform BuildBrightness(const TransformInputs& in);
LensTransform BuildContrast(const TransformInputs& in);
LensTransform BuildSaturation(const TransformInputs& in);
LensTransform BuildCircadianLightBlock(const TransformInputs& in);
LensTransform BuildColorFilter(const TransformInputs& in);
LensTransform BuildRedFilter(const TransformInputs& in);
// The monochromacies: achromatopsia has no amount, blue-cone monochromacy blends in with
// Severity.
LensTransform BuildAchromatopsia(const TransformInputs& in);
LensTransform BuildBlueConeMonochromacy(const TransformInputs& in);

// Returns false, touching nothing, for a SwapId without a swap (only 200 to 203 have one).
bool BuildColorSwap(const TransformSettingsRecord& s, LensTransform* shown);
