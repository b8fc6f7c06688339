#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One entry of the custom transform file.
struct CustomTransform {
  std::string Name;  // Windows-1252, without the leading "$" of an adjustable entry
  bool Adjustable = false;
  // Row r is output channel r (red, green, blue): weights of input R, G, B, then offset.
  float Coefficients[3][4] = {
      {1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
};

// The most entries the file is read to.
constexpr size_t MaxCustomTransforms = 44;

// A name becomes a menu item and the window title: longer ones are cut to this many
// characters (a name of megabytes made the menu fail and the program end).
constexpr size_t MaxCustomNameLength = 256;
// A coefficient line longer than this ends the reading like any malformed line.
constexpr size_t MaxCustomRowLength = 65536;

using CustomTransformList = std::vector<CustomTransform>;

constexpr const char* CustomTransformFileName = "Tintlab_custom.txt";

// Reads the custom transform file in a directory (with or without a trailing separator;
// empty: the current directory), once at start.
CustomTransformList LoadCustomTransforms(const std::string& directory);

// Appends every complete record of the file at path, in order, until the first malformed
// or incomplete one, and never beyond MaxCustomTransforms entries. A UTF-8 byte-order mark
// at the start is skipped; names are cut to MaxCustomNameLength characters. A file that cannot be
// opened leaves the list as it was.
void ReadCustomTransformFile(const std::string& path, CustomTransformList& list);

struct LensTransform;
struct TransformSettingsRecord;

// What the lens shows with entry i of the list chosen (an index outside the list means
// entry 0; the value's settings keep the index used), check marks unchanged. With the list
// empty the value shows nothing and keeps the settings as they are.
LensTransform SelectCustomTransform(const TransformSettingsRecord& s,
                                    const CustomTransformList& list, int32_t i);
