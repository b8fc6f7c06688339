#pragma once

// Builders of the colour effects that need no vision model. Each computes the whole active
// block of the matrix from the settings and returns it with its title, TransformIsOff
// cleared (no check marks, no model).

#include <string>

#include "transform/custom_transform.h"
#include "transform/lens_transform.h"

// A matrix that depends on no amount: rows per output channel (weight of R, G, B, offset).
LensTransform BuildFixedMatrix(const TransformSettingsRecord& s, const std::string& title,
                               const double (&rows)[3][4]);

LensTransform BuildGreyscale(const TransformSettingsRecord& s, const CustomTransformList&);
LensTransform BuildBrightness(const TransformSettingsRecord& s, const CustomTransformList&);
LensTransform BuildContrast(const TransformSettingsRecord& s, const CustomTransformList&);
LensTransform BuildSaturation(const TransformSettingsRecord& s, const CustomTransformList&);
LensTransform BuildCircadianLightBlock(const TransformSettingsRecord& s,
                                       const CustomTransformList&);
LensTransform BuildColourFilter(const TransformSettingsRecord& s, const CustomTransformList&);
LensTransform BuildRedFilter(const TransformSettingsRecord& s, const CustomTransformList&);
// The monochromacies: achromatopsia has no amount, blue-cone monochromacy blends in with
// Severity.
LensTransform BuildAchromatopsia(const TransformSettingsRecord& s, const CustomTransformList&);
LensTransform BuildBlueConeMonochromacy(const TransformSettingsRecord& s,
                                        const CustomTransformList&);

// Returns false, touching nothing, for a SwapId without a swap (only 200 to 203 have one).
bool BuildColourSwap(const TransformSettingsRecord& s, LensTransform* shown);
