#pragma once

#include <cstdint>

// The values of SwapId that have a swap. Stored as they are: the values keep their meaning.
constexpr int32_t SwapRedBlueId = 200;
constexpr int32_t SwapRedGreenId = 201;
constexpr int32_t SwapGreenBlueId = 202;
constexpr int32_t SwapRedBlueFullId = 203;
