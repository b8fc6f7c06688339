// The --from reader: any text as a list, as W3C design tokens (JSON) and as CSS custom
// properties, and every entry it gives parsed as check parses it. Input: the first byte
// picks the format (0 list, 1 JSON, 2 CSS, by its value mod 3); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "sim/css_color.h"
#include "sim/design_tokens.h"

namespace {

bool OneLine(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c == '\0' || c == '\n' || c == '\r') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const TokenFileFormat formats[3] = {TokenFileFormat::List, TokenFileFormat::Json,
                                      TokenFileFormat::Css};
  const TokenFileFormat format = formats[data[0] % 3];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  TokenFileRecord record;
  std::string error;
  if (!ReadTokenText(text, format, &record, &error)) {
    FUZZ_CHECK(OneLine(error));
    return 0;
  }
  // Nothing is both read and skipped, and no entry comes from nowhere.
  FUZZ_CHECK(record.Entries.size() + record.Skipped <= text.size());
  for (const TokenEntry& entry : record.Entries) {
    FUZZ_CHECK(!entry.Where.empty());
    FUZZ_CHECK((format == TokenFileFormat::List) == entry.Name.empty() ||
               format == TokenFileFormat::Json);
    std::string color = entry.Text, name, why;
    if (format == TokenFileFormat::List && !SplitColorEntry(entry.Text, &color, &name, &why)) {
      FUZZ_CHECK(OneLine(why));
      continue;
    }
    CssColor css;
    if (!ParseCssColor(color, &css, &why)) {
      // The CSS reader keeps only what parses.
      FUZZ_CHECK(format != TokenFileFormat::Css && OneLine(why));
      FUZZ_CHECK(OneLine(QuotedInput(color)));
      continue;
    }
    FUZZ_CHECK(css.Alpha >= 0.0 && css.Alpha <= 1.0);
    for (double v : css.Rgb) FUZZ_CHECK(v >= 0.0 && v <= 1.0);
    const uint8_t white[3] = {255, 255, 255};
    uint8_t rgb[3];
    CompositeOver(css, white, rgb);
  }
  return 0;
}
