/*
 * Reads a colour written in CSS notation into channels and an alpha of 0 to 1, and splits an entry
 * into a colour and the name that follows it. ParseCssColor picks the reader by the text's form:
 * '#' goes to ParseHex, a parenthesis to ParseFunction, anything else to the name table. Functions
 * are read in stages: Tokenize makes tokens, SplitComponents sorts them into three components and
 * an alpha, and the rgb or hsl reader checks units and ranges. Values out of range are refused,
 * not clamped. SplitColorEntry only finds where the colour ends; whether it is valid is for
 * ParseCssColor to say.
 */
#include "sim/css_color.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Rgb is packed as 0xRRGGBB. Names must be lower case, since ParseCssColor lowers its input before
// comparing.
struct NamedColor {
  const char* Name;
  uint32_t Rgb;
};

// The CSS Color 4 named colours, in alphabetical order ("transparent" is handled apart).
const NamedColor NamedColors[] = {
    {"aliceblue", 0xf0f8ff},
    {"antiquewhite", 0xfaebd7},
    {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff},
    {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},
    {"black", 0x000000},
    {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff},
    {"blueviolet", 0x8a2be2},
    {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},
    {"cadetblue", 0x5f9ea0},
    {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},
    {"coral", 0xff7f50},
    {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},
    {"crimson", 0xdc143c},
    {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},
    {"darkcyan", 0x008b8b},
    {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b},
    {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},
    {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},
    {"darkseagreen", 0x8fbc8f},
    {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},
    {"darkslategrey", 0x2f4f4f},
    {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},
    {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff},
    {"gainsboro", 0xdcdcdc},
    {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},
    {"goldenrod", 0xdaa520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xadff2f},
    {"grey", 0x808080},
    {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},
    {"ivory", 0xfffff0},
    {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},
    {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90},
    {"lightgrey", 0xd3d3d3},
    {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a},
    {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0},
    {"lime", 0x00ff00},
    {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6},
    {"magenta", 0xff00ff},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd},
    {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5},
    {"navajowhite", 0xffdead},
    {"navy", 0x000080},
    {"oldlace", 0xfdf5e6},
    {"olive", 0x808000},
    {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},
    {"orangered", 0xff4500},
    {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},
    {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},
    {"pink", 0xffc0cb},
    {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},
    {"purple", 0x800080},
    {"rebeccapurple", 0x663399},
    {"red", 0xff0000},
    {"rosybrown", 0xbc8f8f},
    {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072},
    {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d},
    {"silver", 0xc0c0c0},
    {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4},
    {"tan", 0xd2b48c},
    {"teal", 0x008080},
    {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0},
    {"violet", 0xee82ee},
    {"wheat", 0xf5deb3},
    {"white", 0xffffff},
    {"whitesmoke", 0xf5f5f5},
    {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},
};

// The cast is needed because tolower is undefined for negative values, which bytes from 0x80 up
// are where char is signed.
std::string Lower(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Returns -1 for anything but a hex digit; ParseHex and OpensComment both test for that.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Returns false so that a caller can set the message and give up in one statement.
bool Fail(std::string* why, const char* text) {
  *why = text;
  return false;
}

// The text must start with '#', which is skipped without a check; an empty string would make the
// digit count wrap around. A lone '#' has 0 digits and is refused by the length test.
bool ParseHex(const std::string& text, CssColor* color, std::string* why) {
  const size_t digits = text.size() - 1;
  for (size_t i = 1; i < text.size(); ++i) {
    if (HexDigit(text[i]) < 0) return Fail(why, "a hex colour has 3, 4, 6 or 8 hex digits");
  }
  if (digits != 3 && digits != 4 && digits != 6 && digits != 8) {
    return Fail(why, "a hex colour has 3, 4, 6 or 8 hex digits");
  }
  const bool shortForm = digits <= 4;
  // Alpha starts at 255, so the forms with 3 or 6 digits come out opaque.
  double channel[4] = {0, 0, 0, 255};
  for (size_t c = 0; c < (digits == 4 || digits == 8 ? 4u : 3u); ++c) {
    // Multiplying by 17 doubles a digit as the short form requires: 'c' is 12, and 12 * 17 = 204 =
    // 0xcc. In the long form "e0" gives 14 * 16 + 0 = 224.
    channel[c] = shortForm ? HexDigit(text[1 + c]) * 17
                           : HexDigit(text[1 + 2 * c]) * 16 + HexDigit(text[2 + 2 * c]);
  }
  for (int c = 0; c < 3; ++c) color->Rgb[c] = channel[c] / 255.0;
  color->Alpha = channel[3] / 255.0;
  return true;
}

// One component of rgb() or hsl(): a CSS number with an optional unit or '%', or "none".
struct Component {
  // Value stays as written for a number or a percentage (50 for 50%), is in degrees for an angle,
  // and stays 0 for "none". The functions that use a component do the scaling, since it differs
  // between rgb, hsl and alpha.
  enum Kind { Number, Percent, Angle, None } Type = Number;
  double Value = 0.0;
};

// Item means something only when Type is Value.
struct Token {
  enum Kind { Value, Comma, Slash } Type = Value;
  Component Item;
};

// Reads a CSS number at *at and moves *at just past it. On failure *at stays where it was, but
// *value may already have been overwritten. A sign, a leading '.' and an exponent are allowed, so
// "-.5e1" reads as -5.
bool TakeNumber(const std::string& text, size_t* at, double* value) {
  size_t i = *at;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    size_t fraction = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++fraction;
    // CSS wants a digit after the point: ".5" is a number, "5." is not.
    if (fraction == 0) return false;
    digits += fraction;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    // The exponent is looked at through a second index and taken only if it has digits. In "1em"
    // the number ends after the 1, and "em" is left for Tokenize to judge as a unit.
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    size_t exponent = 0;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j, ++exponent;
    if (exponent > 0) i = j;
  }
  // strtod reads what was just checked; the copy keeps it from reading past the number.
  const std::string number = text.substr(*at, i - *at);
  *value = std::strtod(number.c_str(), nullptr);
  // A number too large for a double, such as "1e999", becomes infinite and is refused here, so the
  // range checks and fmod further on see finite values.
  if (!std::isfinite(*value)) return false;
  *at = i;
  return true;
}

// The inside of the parentheses as tokens.
bool Tokenize(const std::string& text, std::vector<Token>* tokens) {
  // Each pass either moves at forward or returns, so the loop ends. Spaces separate tokens but are
  // not recorded, and numbers may touch: "1-2" gives 1 and -2.
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (IsSpace(c)) {
      ++at;
      continue;
    }
    Token token;
    if (c == ',' || c == '/') {
      token.Type = c == ',' ? Token::Comma : Token::Slash;
      ++at;
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      size_t end = at;
      while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
      // The only bare word accepted is "none", in upper or lower case.
      if (Lower(text.substr(at, end - at)) != "none") return false;
      token.Item.Type = Component::None;
      at = end;
    } else {
      if (!TakeNumber(text, &at, &token.Item.Value)) return false;
      size_t end = at;
      while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
      // A unit must touch its number. In "50 %" the space ends the number, and the '%' then fails
      // to read as a number of its own.
      const std::string unit = Lower(text.substr(at, end - at));
      if (at < text.size() && text[at] == '%') {
        token.Item.Type = Component::Percent;
        ++at;
      } else if (!unit.empty()) {
        // The factor turns the unit into degrees: 100grad is 100 * 0.9 = 90 and 0.5turn is 0.5 *
        // 360 = 180. An unknown unit returns before the factor is used.
        double degrees = 0.0;
        if (unit == "deg") {
          degrees = 1.0;
        } else if (unit == "grad") {
          degrees = 0.9;
        } else if (unit == "rad") {
          degrees = 180.0 / 3.14159265358979323846;
        } else if (unit == "turn") {
          degrees = 360.0;
        } else {
          return false;
        }
        token.Item.Type = Component::Angle;
        token.Item.Value *= degrees;
        at = end;
      }
    }
    tokens->push_back(token);
  }
  return true;
}

// The three components and the alpha, in the comma syntax (legacy) or the space syntax.
bool SplitComponents(const std::vector<Token>& tokens, Component parts[3], Component* alpha,
                     bool* legacy, bool* hasAlpha) {
  *legacy = tokens.size() > 1 && tokens[1].Type == Token::Comma;
  *hasAlpha = false;
  // Counts the components stored so far. It must end at exactly 3, which also refuses an empty
  // list of tokens.
  size_t n = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    const bool separatorNext = *legacy ? i % 2 == 1 : false;
    if (*legacy) {
      // In the comma syntax values stand at even positions and commas at odd ones. "224, 60, 49,
      // 0.5" has its components at 0, 2 and 4 and its alpha at 6. A slash fits neither place, so
      // it is refused.
      if (separatorNext != (t.Type == Token::Comma)) return false;
      if (t.Type == Token::Comma) {
        // A comma at the end has no value after it.
        if (i + 1 == tokens.size()) return false;
        continue;
      }
      // The comma syntax does not know "none".
      if (t.Type != Token::Value || t.Item.Type == Component::None) return false;
      if (n < 3) {
        parts[n++] = t.Item;
      } else if (!*hasAlpha) {
        *alpha = t.Item;
        *hasAlpha = true;
      } else {
        return false;
      }
    } else {
      if (t.Type == Token::Comma) return false;
      if (t.Type == Token::Slash) {
        // The slash must follow the third component and have exactly one token after it. In "224
        // 60 49 / 50%" it is token 3 of 5, and 3 + 2 = 5.
        if (n != 3 || *hasAlpha || i + 2 != tokens.size()) return false;
        continue;
      }
      if (n < 3 && (i == 0 || tokens[i - 1].Type != Token::Slash)) {
        // A fourth value with no slash before it matches neither this branch nor the next, so "1 2
        // 3 4" is refused.
        parts[n++] = t.Item;
      } else if (n == 3 && i > 0 && tokens[i - 1].Type == Token::Slash) {
        *alpha = t.Item;
        *hasAlpha = true;
      } else {
        return false;
      }
    }
  }
  return n == 3;
}

// Accepts 0.5 and 50% alike, and takes "none" as 0, fully transparent. *value is left alone on
// failure.
bool AlphaValue(const Component& alpha, double* value, std::string* why) {
  if (alpha.Type == Component::Angle) return Fail(why, "alpha is a number or a percentage");
  const double v = alpha.Type == Component::Percent ? alpha.Value / 100.0
                   : alpha.Type == Component::None  ? 0.0
                                                    : alpha.Value;
  if (v < 0.0 || v > 1.0) return Fail(why, "alpha is 0 to 1 or 0% to 100%");
  *value = v;
  return true;
}

bool ParseRgbFunction(const Component parts[3], bool legacy, CssColor* color, std::string* why) {
  for (int c = 0; c < 3; ++c) {
    const Component& p = parts[c];
    // The comma syntax wants all three of one type. The space syntax may mix them: "50% 128 none"
    // gives 0.5, 128 / 255 and 0.
    if (p.Type == Component::Angle || (legacy && p.Type != parts[0].Type)) {
      return Fail(why, "rgb() takes three numbers (0 to 255) or three percentages");
    }
    const double v = p.Type == Component::Percent ? p.Value / 100.0
                     : p.Type == Component::None  ? 0.0
                                                  : p.Value / 255.0;
    if (v < 0.0 || v > 1.0) return Fail(why, "rgb() values are 0 to 255 or 0% to 100%");
    color->Rgb[c] = v;
  }
  return true;
}

bool ParseHslFunction(const Component parts[3], bool legacy, CssColor* color, std::string* why) {
  if (parts[0].Type == Component::Percent) return Fail(why, "hsl() hue is a number or an angle");
  // fmod keeps the sign of the hue, so a negative result needs one more turn: 750 becomes 30,
  // while -30 stays -30 and then becomes 330.
  double hue = parts[0].Type == Component::None ? 0.0 : std::fmod(parts[0].Value, 360.0);
  if (hue < 0.0) hue += 360.0;
  double sl[2];
  for (int i = 0; i < 2; ++i) {
    const Component& p = parts[1 + i];
    if (p.Type == Component::Angle || (legacy && p.Type != Component::Percent)) {
      return Fail(why, "hsl() saturation and lightness are percentages");
    }
    // In the space syntax a plain number counts like a percentage, so 74 and 74% both give 0.74.
    // The comma syntax has already refused the plain number.
    sl[i] = p.Type == Component::None ? 0.0 : p.Value / 100.0;
    if (sl[i] < 0.0 || sl[i] > 1.0) {
      return Fail(why, "hsl() saturation and lightness are 0% to 100%");
    }
  }
  // CSS Color 4's conversion.
  const double a = sl[0] * std::fmin(sl[1], 1.0 - sl[1]);
  // One formula serves all three channels, each shifted around the hue circle by its offset. For
  // hsl(120 100% 50%) a is 0.5 and hue / 30 is 4, so k is 4, 0 and 8; the clamped terms are 1, -1
  // and 1, and the channels come out 0, 1 and 0: pure green.
  const int order[3] = {0, 8, 4};
  for (int c = 0; c < 3; ++c) {
    const double k = std::fmod(order[c] + hue / 30.0, 12.0);
    color->Rgb[c] = sl[1] - a * std::fmax(-1.0, std::fmin(std::fmin(k - 3.0, 9.0 - k), 1.0));
  }
  return true;
}

// The name must already be lower case and one of the four that ParseCssColor lets through, because
// anything other than rgb or rgba is read as hsl. The spellings with and without the final "a" are
// treated alike, and alpha is optional in both.
bool ParseFunction(const std::string& name, const std::string& inside, CssColor* color,
                   std::string* why) {
  const bool rgb = name == "rgb" || name == "rgba";
  std::vector<Token> tokens;
  Component parts[3], alpha;
  bool legacy = false, hasAlpha = false;
  if (!Tokenize(inside, &tokens) || !SplitComponents(tokens, parts, &alpha, &legacy, &hasAlpha)) {
    return Fail(why, rgb ? "rgb() takes R, G, B and an optional alpha: rgb(224, 60, 49) or "
                           "rgb(224 60 49 / 50%)"
                         : "hsl() takes hue, saturation, lightness and an optional alpha: "
                           "hsl(4, 74%, 54%) or hsl(4 74% 54% / 50%)");
  }
  color->Alpha = 1.0;
  if (hasAlpha && !AlphaValue(alpha, &color->Alpha, why)) return false;
  return rgb ? ParseRgbFunction(parts, legacy, color, why)
             : ParseHslFunction(parts, legacy, color, why);
}

bool IsColor(const std::string& text) {
  CssColor color;
  std::string why;
  return ParseCssColor(text, &color, &why);
}

std::string Trimmed(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && IsSpace(text[first])) ++first;
  while (last > first && IsSpace(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// The length of the colour at the start of text: a '#' word, a function up to its ')', or a
// name.
size_t ColorLength(const std::string& text) {
  // For "rgb(224, 60, 49) brand" this gives 16, spaces inside the parentheses included. A function
  // with no ')' takes the whole text, which ParseCssColor then refuses. Text that starts with some
  // other character is taken up to the next space.
  if (text.empty()) return 0;
  size_t end = 0;
  if (text[0] != '#') {
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) ||
                                 text[end] == '-' || text[end] == '_')) {
      ++end;
    }
    if (end < text.size() && text[end] == '(') {
      const size_t close = text.find(')', end);
      return close == std::string::npos ? text.size() : close + 1;
    }
    if (end > 0) return end;
  }
  while (end < text.size() && !IsSpace(text[end])) ++end;
  return end;
}

}  // namespace

// The text must come without spaces around it, since nothing is trimmed here. *color is reset
// first and may be partly filled when the result is false.
bool ParseCssColor(const std::string& text, CssColor* color, std::string* why) {
  *color = {};
  if (text.empty()) return Fail(why, "no colour");
  if (text[0] == '#') return ParseHex(text, color, why);
  const size_t open = text.find('(');
  if (open != std::string::npos) {
    const std::string name = Lower(text.substr(0, open));
    if (name != "rgb" && name != "rgba" && name != "hsl" && name != "hsla") {
      return Fail(why, "not a colour (rgb(), rgba(), hsl() and hsla() are the functions read)");
    }
    // The first ')' must also be the last character, which rules out nested parentheses and text
    // after the function.
    if (text.back() != ')' || text.find(')') != text.size() - 1) {
      return Fail(why, "a colour function ends at its ')'");
    }
    // The checks above put the ')' after the '(', so the length cannot drop below 0. "rgb()" has
    // size 5 and open 3, which gives an empty inside that ParseFunction refuses.
    return ParseFunction(name, text.substr(open + 1, text.size() - open - 2), color, why);
  }
  const std::string name = Lower(text);
  if (name == "transparent") {
    color->Alpha = 0.0;
    return true;
  }
  for (const NamedColor& named : NamedColors) {
    if (name == named.Name) {
      // The shifts are 16, 8 and 0, taking red, green and blue in turn: 0x663399 gives 0x66, 0x33
      // and 0x99.
      for (int c = 0; c < 3; ++c) color->Rgb[c] = ((named.Rgb >> (16 - 8 * c)) & 0xFF) / 255.0;
      return true;
    }
  }
  return Fail(why, "not a colour (#rgb, #rrggbb, #rrggbbaa, rgb(), hsl() or a CSS colour name)");
}

// Blends the encoded values directly, without going through linear light. Black at alpha 0.5 over
// white gives 0.5 * 255 + 0.5 = 128.
void CompositeOver(const CssColor& color, const uint8_t background[3], uint8_t rgb[3]) {
  for (int c = 0; c < 3; ++c) {
    const double v = color.Alpha * color.Rgb[c] + (1.0 - color.Alpha) * (background[c] / 255.0);
    // The clip keeps the conversion to a byte within range if rounding pushes v slightly past 0 or
    // 1.
    const double clipped = v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
    rgb[c] = static_cast<uint8_t>(clipped * 255.0 + 0.5);
  }
}

// A '#' opens a comment only when no hex digit follows: "# red" and "#note" do, while "#fff" and
// also "#brand" do not, because 'b' is a hex digit.
bool OpensComment(const std::string& text, size_t at) {
  return at < text.size() && text[at] == '#' &&
         (at + 1 >= text.size() || HexDigit(text[at + 1]) < 0);
}

// Neither part is checked; the colour may be empty or no colour at all.
void TakeColorToken(const std::string& text, std::string* color, std::string* rest) {
  const std::string entry = Trimmed(text);
  const size_t length = ColorLength(entry);
  *color = entry.substr(0, length);
  *rest = Trimmed(entry.substr(length));
}

bool SplitColorEntry(const std::string& text, std::string* color, std::string* name,
                     std::string* why) {
  std::string rest;
  TakeColorToken(text, color, &rest);
  // A comment straight after the colour serves as its name: "#e03c31 # brand red" is named "brand
  // red".
  if (OpensComment(rest, 0)) {
    rest = Trimmed(rest.substr(1));
  } else {
    // Otherwise a comment after the name is dropped: "#e03c31 brand red # logo" is also named
    // "brand red". The '#' needs a space before it, so a name such as "C# blue" stays whole.
    for (size_t at = rest.find('#'); at != std::string::npos; at = rest.find('#', at + 1)) {
      if (at > 0 && IsSpace(rest[at - 1]) && OpensComment(rest, at)) {
        rest = Trimmed(rest.substr(0, at));
        break;
      }
    }
  }
  *name = rest;
  // A name may be a colour's name ("#e03c31 red"), but not a colour written out.
  const std::string first = rest.substr(0, ColorLength(rest));
  // Only a word with '#' or a function is tried as a second colour. "#e03c31 #fff" is refused,
  // while "#e03c31 #badge" is kept, because 'g' is no hex digit and "#badge" is therefore a name.
  // *color and *name are already set when this returns false.
  if ((first.size() > 1 && first[0] == '#') || first.find('(') != std::string::npos) {
    if (IsColor(first)) {
      *why =
          "two colours where one is expected (one colour a line or argument; the text "
          "after it is its name)";
      return false;
    }
  }
  return true;
}

// Makes input fit to show in a one-line message. The limit counts bytes of input, so escapes can
// make the result longer than 80; a tab, for instance, becomes the four characters \x09. The dots
// show that something was cut.
std::string QuotedInput(const std::string& text) {
  constexpr size_t longest = 80;
  std::string out = "'";
  for (size_t i = 0; i < text.size() && i < longest; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + (text.size() > longest ? "...'" : "'");
}
