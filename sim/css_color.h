#pragma once

// Colours as CSS Color 4 writes them (the named colours, hex with or without alpha, rgb()
// and hsl() in the comma and the space syntax), and a palette entry: a colour followed by
// its name ("#E03C31 brand red").

#include <cstddef>
#include <cstdint>
#include <string>

// An sRGB colour, encoded values 0..1, with its alpha 0..1.
struct CssColor {
  double Rgb[3] = {};
  double Alpha = 1.0;
};

// One whole colour and nothing else. Values outside their range (rgb(300, 0, 0), alpha 2)
// are refused rather than clipped as a browser would: the colour checked would then not be
// the one written. False, with the reason in *why.
bool ParseCssColor(const std::string& text, CssColor* color, std::string* why);

// The colour over an opaque background (the alpha blend of the encoded values, as browsers
// draw it), rounded to 8 bits.
void CompositeOver(const CssColor& color, const uint8_t background[3], uint8_t rgb[3]);

// A palette's colour: as written, its name, and the sRGB value checked (alpha composited).
struct PaletteColor {
  std::string Text;  // the colour as written
  std::string Name;  // what followed it, or the token's name
  uint8_t Rgb[3] = {};
};

// The colour at the start of text (a '#' word, a function to its ')', or a name) and the
// rest, both trimmed.
void TakeColorToken(const std::string& text, std::string* color, std::string* rest);

// Splits an entry into the colour at its start and the name after it: the rest of the text,
// trimmed, a comment's text where the rest is a comment ("#d62728  # red"), and cut at a
// comment that follows a name. False, with the reason, when the name is itself a colour
// ("#1f77b4 #ff7f0e": two colours where one is expected).
bool SplitColorEntry(const std::string& text, std::string* color, std::string* name,
                     std::string* why);

// Whether text at `at` opens a comment: '#' followed by the end, a space or anything but a
// hex digit, so "#abc" is a colour and "# abc" or "#TODO" a note.
bool OpensComment(const std::string& text, size_t at);

// Input quoted for a message: 'text', with control bytes (NUL included) shown as \xNN so that
// nothing cuts the line short, and cut to a readable length.
std::string QuotedInput(const std::string& text);
