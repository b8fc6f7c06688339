// chromavue-sim for design systems: CSS colours and names, token files, gates, contrast as
// each viewer sees it, wrapped sheets and messages that name the bad input.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/check_options.h"
#include "sim/contrast.h"
#include "sim/css_color.h"
#include "sim/design_tokens.h"
#include "sim/palette_check.h"
#include "tests/native/sim/run_sim.h"

namespace {

// --- CSS colours ----------------------------------------------------------------------------

TEST(CssColor, ReadsEveryCss4NotationAndCompositesAlphaOverTheBackground) {
  // Two backgrounds pin down both colour and alpha. An opaque colour gives the same triple twice,
  // while #fff8 has alpha 0x88 = 136 and gives 136 + 119 = 255 over white but 136 over black. The
  // notation of alpha matters by one step: 50% gives 127.5, rounded to 128, where the hex byte 80
  // leaves 127 of white over black text.
  struct Case {
    const char* Text;
    int R, G, B;  // over white
    int OverBlackR, OverBlackG, OverBlackB;
  };
  // The values CSS Color 4 and browsers give these (its own examples among them).
  const Case cases[] = {
      {"rebeccapurple", 102, 51, 153, 102, 51, 153},
      {"RED", 255, 0, 0, 255, 0, 0},
      {"grey", 128, 128, 128, 128, 128, 128},
      {"transparent", 255, 255, 255, 0, 0, 0},
      {"#fff8", 136 + 119, 255, 255, 136, 136, 136},
      {"#00000080", 127, 127, 127, 0, 0, 0},
      {"#FF000000", 255, 255, 255, 0, 0, 0},
      {"rgb(255 0 0 / 50%)", 255, 128, 128, 128, 0, 0},
      {"rgba(0, 0, 255, 0.5)", 128, 128, 255, 0, 0, 128},
      {"rgb(100%, 50%, 0%)", 255, 128, 0, 255, 128, 0},
      {"rgb(100% 50% 0)", 255, 128, 0, 255, 128, 0},
      {"rgb(none 128 255)", 0, 128, 255, 0, 128, 255},
      {"rgb(2.55e2 0 0)", 255, 0, 0, 255, 0, 0},
      {"hsl(120deg 100% 50%)", 0, 255, 0, 0, 255, 0},
      {"hsl(120, 100%, 25%)", 0, 128, 0, 0, 128, 0},
      {"hsl(0.5turn 100% 50%)", 0, 255, 255, 0, 255, 255},
      {"hsl(-120 100% 50%)", 0, 0, 255, 0, 0, 255},
      {"hsla(240, 100%, 50%, 0.5)", 128, 128, 255, 0, 0, 128},
      {"hsl(4 74% 54% / 100%)", 225, 62, 51, 225, 62, 51},
      {"HSL(30 100 50)", 255, 128, 0, 255, 128, 0},
  };
  const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
  // Each text is parsed once and composited twice, so CompositeOver must leave the parsed colour
  // as it was.
  for (const Case& c : cases) {
    CssColor color;
    std::string why;
    ASSERT_TRUE(ParseCssColor(c.Text, &color, &why)) << c.Text << ": " << why;
    uint8_t rgb[3];
    CompositeOver(color, white, rgb);
    // A tolerance of 0 makes this check as exact as the ones below it.
    EXPECT_NEAR(c.R, rgb[0], 0) << c.Text;
    EXPECT_EQ(c.G, rgb[1]) << c.Text;
    EXPECT_EQ(c.B, rgb[2]) << c.Text;
    CompositeOver(color, black, rgb);
    EXPECT_EQ(c.OverBlackR, rgb[0]) << c.Text;
    EXPECT_EQ(c.OverBlackG, rgb[1]) << c.Text;
    EXPECT_EQ(c.OverBlackB, rgb[2]) << c.Text;
  }
}

TEST(CssColor, RefusesBadSyntaxAndValuesOutOfRangeWithAReason) {
  // Several of these are near misses of forms accepted above. Bare numbers for saturation and
  // lightness, and none, pass with spaces but fail with commas, and percentages mix with numbers
  // only in the space form. Numbers out of range, such as 256 or 101%, are refused rather than
  // clamped, and 1e999, too large for a double, counts as bad syntax.
  struct Case {
    const char* Text;
    const char* Reason;  // a part of the reason given
  };
  const Case cases[] = {
      {"#12345", "3, 4, 6 or 8"},
      {"#1234567", "3, 4, 6 or 8"},
      {"#ggg", "hex"},
      {"#", "hex"},
      {"reddish", "not a colour"},
      {"currentcolor", "not a colour"},
      {"lab(50% 0 0)", "rgb()"},
      {"rgb(1, 2 3)", "rgb()"},
      {"rgb(1 2, 3)", "rgb()"},
      {"rgb(1, 2, 3,)", "rgb()"},
      {"rgb(1 2 3 4)", "rgb()"},
      {"rgb(1 2 / 3)", "rgb()"},
      {"rgb(1, 2%, 3)", "three numbers"},
      {"rgb(none, 2, 3)", "rgb()"},
      {"rgb(256 0 0)", "0 to 255"},
      {"rgb(0 0 101%)", "0 to 255"},
      {"rgb(0 0 0 / 1.5)", "alpha"},
      {"rgb(0 0 0 / -1%)", "alpha"},
      {"rgb(1e999 0 0)", "rgb()"},
      {"rgb(1px 0 0)", "rgb()"},
      {"rgb(1 2 3) x", "')'"},
      {"hsl(120, 50, 50%)", "percentages"},
      {"hsl(10% 50% 50%)", "hue"},
      {"hsl(0 120% 50%)", "0% to 100%"},
      {"hsl(0deg 50% 50% / 2)", "alpha"},
      {"", "no colour"},
  };
  for (const Case& c : cases) {
    CssColor color;
    std::string why;
    EXPECT_FALSE(ParseCssColor(c.Text, &color, &why)) << c.Text;
    // Matching a part of the reason ties each input to the rule it breaks, so a refusal for some
    // other cause fails here.
    EXPECT_NE(std::string::npos, why.find(c.Reason)) << c.Text << ": " << why;
  }
}

TEST(CssColor, AnEntryIsAColorThenItsName) {
  // The colour ends where its own notation ends, so the spaces inside rgb(...) do not split it. In
  // the name, a "#" followed by a space is a separator: it is dropped in front of "red" and cuts
  // off "for errors", while "step #2" keeps its "#". A second colour in hex or function form is
  // refused, but a word such as red is taken as a name.
  struct Case {
    const char* Text;
    bool Valid;
    const char* Color;
    const char* Name;
  };
  const Case cases[] = {
      {"#E03C31 brand red", true, "#E03C31", "brand red"},
      {"  rgb(224, 60, 49)   brand red  ", true, "rgb(224, 60, 49)", "brand red"},
      {"hsl(4 74% 54% / 50%) tint", true, "hsl(4 74% 54% / 50%)", "tint"},
      {"red alert", true, "red", "alert"},
      {"#ff0000 red", true, "#ff0000", "red"},  // a colour's name may be a CSS name
      {"#d62728  # red", true, "#d62728", "red"},
      {"#d62728 danger # for errors", true, "#d62728", "danger"},
      {"#d62728 step #2", true, "#d62728", "step #2"},
      {"#1f77b4 #ff7f0e", false, "", ""},
      {"#1f77b4 rgb(1, 2, 3) blue", false, "", ""},
  };
  for (const Case& c : cases) {
    std::string color, name, why;
    ASSERT_EQ(c.Valid, SplitColorEntry(c.Text, &color, &name, &why)) << c.Text;
    // For a refused entry only the reason is checked; color and name are not looked at.
    if (!c.Valid) {
      EXPECT_NE(std::string::npos, why.find("two colours")) << why;
      continue;
    }
    EXPECT_EQ(c.Color, color) << c.Text;
    EXPECT_EQ(c.Name, name) << c.Text;
  }
}

TEST(CssColor, QuotedInputShowsControlBytesAndNulInsteadOfStoppingThere) {
  EXPECT_EQ("'#12345'", QuotedInput("#12345"));
  // The length is passed because a string built from the literal alone would end at its NUL. The 8
  // bytes are #, f, f, NUL, a, b, ESC and [, of which the two control bytes come out as \x00 and
  // \x1b.
  EXPECT_EQ("'#ff\\x00ab\\x1b['", QuotedInput(std::string("#ff\0ab\x1b[", 8)));
  // Long input is cut so that a message stays readable, and the dots before the closing quote show
  // that it was cut.
  const std::string quoted = QuotedInput(std::string(500, 'a'));
  EXPECT_LT(quoted.size(), 100u);
  EXPECT_EQ("...'", quoted.substr(quoted.size() - 4));
}

// --- token files ----------------------------------------------------------------------------

struct Expected {
  const char* Name;
  const char* Text;
};

void ExpectEntries(const TokenFileRecord& record, const std::vector<Expected>& expected) {
  // The counts must agree before the loop, which indexes both lists by the expected size. Order
  // matters too: entries are expected in the order the file has them.
  ASSERT_EQ(expected.size(), record.Entries.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i].Name, record.Entries[i].Name) << i;
    EXPECT_EQ(expected[i].Text, record.Entries[i].Text) << i;
  }
}

TEST(DesignTokens, ReadsW3cTokensWithGroupsInheritedTypesAndAliases) {
  // The type of a token comes from itself, from the nearest group above it, or, as for "error",
  // from the token its alias names. Components become percentages, so 0.5, 1, 0 with alpha 0.5
  // reads as rgb(50% 100% 0% / 50%). The display-p3 colour is taken from its hex fallback. "note"
  // holds a bare string, not an object with $value, so it is neither read nor counted as skipped.
  const std::string json = R"({
    "$description": "brand",
    "color": {
      "$type": "color",
      "brand": {
        "red": {"$value": "#d62728", "$description": "primary"},
        "green": {"$value": {"colorSpace": "srgb", "components": [0.5, 1, 0], "alpha": 0.5}},
        "p3": {"$value": {"colorSpace": "display-p3", "components": [1, 0, 0], "hex": "#ff0000"}}
      },
      "danger": {"$value": "{color.brand.red}"}
    },
    "space": {"$type": "dimension", "1": {"$value": "4px"}, "2": {"$value": "8px"}},
    "font": {"body": {"$value": "Inter", "$type": "fontFamily"}},
    "untyped": {"$value": "#123456"},
    "error": {"$value": "{color.danger}"},
    "note": "not a token"
  })";
  TokenFileRecord record;
  std::string error;
  ASSERT_TRUE(ReadTokenText(json, TokenFileFormat::Json, &record, &error)) << error;
  ExpectEntries(record, {{"color.brand.red", "#d62728"},
                         {"color.brand.green", "rgb(50% 100% 0% / 50%)"},
                         {"color.brand.p3", "#ff0000"},
                         {"color.danger", "#d62728"},
                         {"error", "#d62728"}});
  // The dimensions, the font and the untyped token.
  EXPECT_EQ(4u, record.Skipped);
  // Origin is the end of the alias chain, not its next link: "error" names color.danger, which
  // names color.brand.red. A token with a value of its own is its own origin.
  EXPECT_EQ("color.brand.red", record.Entries[3].Origin);
  EXPECT_EQ("color.brand.red", record.Entries[4].Origin);
  EXPECT_EQ("color.brand.green", record.Entries[1].Origin);
}

TEST(DesignTokens, RefusesBadJsonAndBrokenAliasesNamingWhere) {
  struct Case {
    const char* Json;
    const char* Message;
  };
  const Case cases[] = {
      {"{\"a\": {\"$type\": \"color\", \"$value\": \"{b}\"}}", "token 'a': alias '{b}' names no"},
      {"{\"a\": {\"$type\": \"color\", \"$value\": \"{b}\"}, \"b\": {\"$value\": \"{a}\"}}",
       "loop"},
      {"{\"a\": {\"$type\": \"color\", \"$value\": 12}}", "token 'a'"},
      {"{\"a\": {\"$type\": \"color\", \"$value\": {\"colorSpace\": \"srgb\", "
       "\"components\": [1, 0]}}}",
       "three components"},
      {"{\n\"a\": 1,\n\"b\" 2}", "line 3: JSON: expected ':'"},
      {"{\"a\": \"\\ud800\"}", "surrogate"},
      {"{\"a\": 01}", "bad number"},
      {"[1, 2]", "a JSON object"},
      {"{} x", "text after"},
      {"{\"a\": \"x", "closing quote"},
      // Which of the two a reader takes differs (most keep the last): neither is guessed.
      {"{\"c\": {\"$type\": \"color\",\n\"a\": {\"$value\": \"red\"},\n"
       "\"a\": {\"$value\": \"blue\"}}}",
       "line 3: JSON: 'a' appears twice in one object"},
  };
  for (const Case& c : cases) {
    TokenFileRecord record;
    std::string error;
    EXPECT_FALSE(ReadTokenText(c.Json, TokenFileFormat::Json, &record, &error)) << c.Json;
    EXPECT_NE(std::string::npos, error.find(c.Message)) << c.Json << "\n" << error;
  }
  // Deep nesting is refused, not followed down the stack.
  TokenFileRecord record;
  std::string error;
  // The brackets balance, so nothing is left unclosed. The depth limit has to stop the parser
  // before it can notice that the text is no JSON object.
  EXPECT_FALSE(ReadTokenText(std::string(100000, '[') + std::string(100000, ']'),
                             TokenFileFormat::Json, &record, &error));
  EXPECT_NE(std::string::npos, error.find("nested too deeply"));
}

TEST(DesignTokens, ReadsCssCustomPropertiesAndSkipsWhatIsNoColor) {
  // Each line sets one trap. Names in comments, strings, url() and selectors are not properties,
  // and !important is no part of the value. var() resolves to the property it names, or to its
  // fallback when that is missing. --card-bg ends at the brace without a semicolon. A string left
  // open ends at the line break, so --in-a-string stays hidden while --after-it is read.
  const std::string css = R"(/* brand --not-this: #000; */
:root {
  --brand-red: #d62728;
  --brand-green: rgb(44 160 44) !important;
  --space-1: 4px;
  --font: "Inter; Arial", sans-serif;
  --danger: var(--brand-red);
  --fallback: var(--missing, hsl(0 0% 50%));
  --shadow: 0 1px 2px rgb(0 0 0 / 20%);
}
.card--wide { color: red; --card-bg: white }
@media (prefers-color-scheme: dark) { :root { --surface: #121212; } }
.quote::before { content: "a; --in-a-string: #f00;"; }
.icon { background: url(data:image/svg+xml;utf8,--in-a-url:#0f0); }
.open::after { content: "a string left open; --in-a-string: #00f;
  color: red; --after-it: #abcdef; }
)";
  TokenFileRecord record;
  std::string error;
  ASSERT_TRUE(ReadTokenText(css, TokenFileFormat::Css, &record, &error)) << error;
  ExpectEntries(record, {{"--brand-red", "#d62728"},
                         {"--brand-green", "rgb(44 160 44)"},
                         {"--danger", "#d62728"},
                         {"--fallback", "hsl(0 0% 50%)"},
                         {"--card-bg", "white"},
                         {"--surface", "#121212"},
                         {"--after-it", "#abcdef"}});
  // --shadow contains a colour, but its value as a whole is not one, so it is skipped rather than
  // read in part.
  EXPECT_EQ(3u, record.Skipped);  // --space-1, --font, --shadow
  // As with JSON aliases, a var() that resolves records the property it came from; the command
  // uses this to allow such pairs.
  EXPECT_EQ("--brand-red", record.Entries[2].Origin);
  // A value written as a colour but broken is an error, not a skipped property.
  EXPECT_FALSE(ReadTokenText(":root { --x: #12345; }", TokenFileFormat::Css, &record, &error));
  EXPECT_NE(std::string::npos, error.find("property '--x': '#12345'")) << error;
  // An unclosed comment would hide the rest of the file, so it is an error instead of an empty
  // result.
  EXPECT_FALSE(ReadTokenText("/* open", TokenFileFormat::Css, &record, &error));
}

TEST(DesignTokens, FormatComesFromTheExtensionElseTheText) {
  // The extension decides first and its case does not matter.
  EXPECT_EQ(TokenFileFormat::Json, TokenFileFormatOf("a/tokens.JSON", ""));
  EXPECT_EQ(TokenFileFormat::Json, TokenFileFormatOf("brand.tokens", ""));
  // The text looks like JSON here, yet the known extension wins.
  EXPECT_EQ(TokenFileFormat::Css, TokenFileFormatOf("theme.css", "{"));
  // Without an extension the first character that is not white space decides: an opening brace
  // means JSON, anything else here a plain list.
  EXPECT_EQ(TokenFileFormat::Json, TokenFileFormatOf("-", "  \n{\"a\": 1}"));
  EXPECT_EQ(TokenFileFormat::List, TokenFileFormatOf("-", "#d62728\n"));
}

// --- the check against colorspacious --------------------------------------------------------

// colorspacious 1.1.2 ("sRGB1+CVD", Machado 2009 in linear light, clipped to 0..1), then
// CIELAB (D65) and CIEDE2000 after Sharma, Wu and Dalal (2005), for the first five Tableau 10
// colours and a tint (rgba(31, 119, 180, 0.5) over white, #8fbbda): every pair in order.
TEST(PaletteCheck, EqualsColorspaciousWithCiede2000) {
  // Six colours give 15 pairs, in the order 0-1 to 0-5, then 1-2 and so on to 4-5. At full
  // severity, kind 2 has 4.6119 at index 9, which is pair 2-3: the green and the red, a pair the
  // command tests below rely on for failing.
  const std::vector<const char*> texts = {"#1f77b4", "#ff7f0e", "#2ca02c",
                                          "#d62728", "#9467bd", "rgba(31, 119, 180, 0.5)"};
  struct Reference {
    double Severity;
    // An index into the Difference array of a pair: 0 is normal vision, 1 protan, 2 deutan and 3
    // tritan.
    int Kind;
    std::vector<double> Differences;
  };
  const Reference references[] = {
      {1.0,
       1,
       {52.2517, 51.3986, 43.7578, 1.9034, 22.0284, 1.2551, 25.4533, 54.415, 44.2588, 24.915,
        53.5452, 43.4978, 45.6073, 49.1416, 22.7831}},
      {1.0,
       2,
       {60.289, 50.4577, 51.3717, 6.1873, 24.9897, 14.4883, 17.3618, 56.3065, 46.2589, 4.6119,
        47.6481, 42.4609, 49.066, 45.327, 18.7325}},
      {1.0,
       3,
       {65.6721, 12.0342, 55.7647, 41.1627, 20.1832, 63.2876, 14.4621, 25.2351, 52.4105, 65.2756,
        41.3552, 16.5176, 28.8776, 57.3935, 42.6071}},
      {0.6,
       1,
       {51.0909, 56.0717, 41.7581, 6.4746, 22.3558, 16.6583, 26.0714, 53.738, 42.4377, 31.9127,
        57.3541, 46.4549, 42.4032, 46.01, 21.095}},
      {0.6,
       2,
       {56.4093, 54.9656, 46.1863, 8.9526, 24.1965, 18.8419, 19.4268, 55.78, 43.8119, 20.0808,
        53.7297, 45.6034, 45.9993, 43.2378, 19.0508}},
      {0.6,
       3,
       {54.1805, 35.6141, 57.277, 32.1708, 22.6761, 61.1342, 19.3886, 37.2265, 49.5254, 72.0382,
        43.1743, 30.7507, 33.2283, 58.9594, 32.2919}},
  };
  // The vector gets its full size first, because each colour is parsed straight into its own
  // element.
  std::vector<PaletteColor> colors(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) ASSERT_TRUE(ParsePaletteColor(texts[i], &colors[i]));
  for (const Reference& r : references) {
    const PaletteCheckRecord check = CheckPalette(colors, r.Severity, 2, false, 10.0);
    // Both lists are indexed by p below, so their lengths must match.
    ASSERT_EQ(r.Differences.size(), check.Pairs.size());
    for (size_t p = 0; p < check.Pairs.size(); ++p) {
      // The references have at most four decimals, so a thousandth leaves room for their rounding
      // and for little else.
      EXPECT_NEAR(r.Differences[p], check.Pairs[p].Difference[r.Kind], 1e-3)
          << VisionKindName(r.Kind) << " " << r.Severity << " pair " << p;
    }
  }
}

TEST(PaletteCheck, AchromatopsiaSeesLuminanceOnly) {
  // Red and the grey of its relative luminance (0.2126: #7f7f7f is 0.2122) differ in
  // everything but luminance.
  std::vector<PaletteColor> colors(2);
  ASSERT_TRUE(ParsePaletteColor("#ff0000", &colors[0]));
  ASSERT_TRUE(ParsePaletteColor("#7f7f7f", &colors[1]));
  const PaletteCheckRecord check = CheckPalette(colors, 1.0, 2, false, 10.0);
  // Normal vision tells the two apart easily, so the small difference below comes from the loss of
  // hue and not from colours that were close to begin with.
  EXPECT_GT(check.Pairs[0].Difference[0], 25.0);
  EXPECT_LT(check.Pairs[0].Difference[AchromatopsiaKind], 0.5);
  // Seen is indexed by kind, then by colour: pure red turns into the very grey it is paired with.
  EXPECT_EQ("#7f7f7f", HexText(check.Seen[AchromatopsiaKind][0].data()));
  // Not counted by default; counted when asked for.
  EXPECT_TRUE(check.Distinguishable);
  // The last argument is a bit mask of the kinds that count. With the achromatopsia bit alone, a
  // difference under 0.5 against the threshold of 10 makes the palette fail, although nothing else
  // about the call changed.
  EXPECT_FALSE(CheckPalette(colors, 1.0, 2, false, 10.0, 1u << AchromatopsiaKind).Distinguishable);
}

// --- contrast -------------------------------------------------------------------------------

TEST(Contrast, RatiosArePublishedWcagValuesAndColorspaciousForEachViewer) {
  // Published WCAG values (WebAIM's contrast checker and the WCAG 2.x definition) for normal
  // vision; colorspacious 1.1.2 (Machado 2009, linear light, clipped) then relative
  // luminance for the others.
  struct Case {
    // Ratio is in the order of the vision kinds. Severity leaves the normal column alone: red on
    // white is 5.0238 at both 1.0 and 0.6, while deutan moves from 4.1774 to 4.4738. Greys keep
    // one ratio for each viewer, and black on white is 21, the largest ratio there is.
    const char* Text;
    const char* Background;
    double Severity;
    double Ratio[4];  // normal, protan, deutan, tritan
  };
  const Case cases[] = {
      {"#777777", "#ffffff", 1.0, {4.4781, 4.4781, 4.4781, 4.4781}},
      {"#000000", "#ffffff", 1.0, {21.0, 21.0, 21.0, 21.0}},
      {"#d62728", "#ffffff", 1.0, {5.0238, 7.2553, 4.1774, 4.564}},
      {"#2ca02c", "#d62728", 1.0, {1.4765, 2.2844, 1.1652, 1.3188}},
      {"#1f77b4", "#ff7f0e", 1.0, {1.904, 1.3624, 2.322, 1.5005}},
      {"#ffffff", "#0066cc", 1.0, {5.5666, 4.8521, 5.9311, 4.7281}},
      {"#d62728", "#ffffff", 0.6, {5.0238, 6.1637, 4.4738, 5.022}},
      {"#2ca02c", "#d62728", 0.6, {1.4765, 1.8884, 1.2736, 1.4646}},
      {"#ffffff", "#0066cc", 0.6, {5.5666, 5.1092, 5.769, 5.219}},
  };
  for (const Case& c : cases) {
    ContrastPairInput pair;
    ASSERT_TRUE(ParsePaletteColor(c.Text, &pair.Text));
    ASSERT_TRUE(ParsePaletteColor(c.Background, &pair.Background));
    // A single pair goes in, so its result is row 0.
    const ContrastCheckRecord check = CheckContrast({pair}, c.Severity, 2, false, 4.5);
    // The references cover four kinds, so achromatopsia is left out of the loop.
    for (int kind = 0; kind < 4; ++kind) {
      EXPECT_NEAR(c.Ratio[kind], check.Rows[0].Ratio[kind], 1e-3)
          << c.Text << " on " << c.Background << " " << VisionKindName(kind);
    }
  }
  // As checkers print them: #777777 on white is 4.48, #767676 4.54, blue 8.59, black 21.
  EXPECT_EQ("4.48", RatioText(ContrastRatio(0.1844749, 1.0), 3.0));
  // Two decimals are printed even for a whole number.
  EXPECT_EQ("21.00", RatioText(21.0, 4.5));
  // Never rounded up to a minimum it fails.
  EXPECT_EQ("4.49", RatioText(4.4951, 4.5));
  // The same ratio rounds up as usual here, since 4.4951 already passes a minimum of 4.4; with 4.5
  // it would have looked like a pass.
  EXPECT_EQ("4.50", RatioText(4.4951, 4.4));
}

using DesignSystemCommand = SimProcessTest;

TEST_F(DesignSystemCommand, ContrastPrintsEachViewersRatioAndGatesOnMin) {
  // Exit 3 means that a counted viewer fell below the minimum, 0 that none did. In the output "*"
  // marks a failure that counts and "~" one that does not, so "4.48 " with its space stands for a
  // pass. With --kinds normal, red on white still prints 4.18~ for deutan but exits 0. Black at
  // 50% over white becomes #808080, whose ratio is 3.95.
  struct Case {
    std::vector<std::string> Args;
    int Exit;
    std::vector<std::string> Shown;
  };
  const Case cases[] = {
      {{"contrast", "#777777", "white"}, 3, {"#777777 #ffffff", "4.48*", "below 4.5 fails"}},
      {{"contrast", "--min", "4.4", "#777777", "white"}, 0, {"4.48 ", "Every pair reaches 4.4:1"}},
      {{"contrast", "#767676", "#fff"}, 0, {"4.54"}},
      {{"contrast", "blue", "white"}, 0, {"8.59"}},
      {{"contrast", "black", "white", "#ffffff80"}, 0, {"21.00", "#000000 #ffffff"}},
      // Red text on white passes for normal vision and fails as deutan viewers see it.
      {{"contrast", "#d62728 error text", "white page"},
       3,
       {"5.02 ", "4.18*", "error text / page"}},
      {{"contrast", "--kinds", "normal", "#d62728", "white"}, 0, {"4.18~"}},
      // Half-transparent black text is composited over its background.
      {{"contrast", "rgb(0 0 0 / 50%)", "white"}, 3, {"#808080 #ffffff", "3.95*"}},
      // A background with alpha is composited over --background.
      {{"contrast", "--background", "black", "white", "#ffffff00"}, 0, {"#ffffff #000000"}},
  };
  for (const Case& c : cases) {
    const SimRun run = Run(c.Args);
    EXPECT_EQ(c.Exit, run.ExitCode) << c.Args.back() << "\n" << run.Out << run.Err;
    for (const std::string& text : c.Shown) {
      EXPECT_NE(std::string::npos, run.Out.find(text)) << text << "\n" << run.Out;
    }
    // The method line appears in each of these runs, passing or failing, and shows the defaults.
    EXPECT_NE(std::string::npos, run.Out.find("Machado 2009, severity 100 %, linear light"));
  }
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the program reads it. The first line, a "#" followed by a space, is a comment; in
  // the second, "body" after the two colours names the pair.
  std::ofstream(InDir("pairs.txt")) << "# text on background\n#777777 white body\n"
                                       "#000 #fff\n";
  const SimRun json = Run({"contrast", "--json", "--from", InDir("pairs.txt")});
  EXPECT_EQ(3, json.ExitCode) << json.Err;
  EXPECT_NE(std::string::npos, json.Out.find("\"name\": \"body\"")) << json.Out;
  // JSON gives the ratio with four decimals, where the table prints 4.48.
  EXPECT_NE(std::string::npos, json.Out.find("\"normal\": {\"ratio\": 4.4781, \"passes\": false"))
      << json.Out;
  // The closing brace at the start of a line ties this match to the end of the document, that is
  // to the overall verdict and not to one viewer's.
  EXPECT_NE(std::string::npos, json.Out.find("\"passes\": false\n}")) << json.Out;
}

TEST_F(DesignSystemCommand, BadInputIsNamedFirstWithExitTwoAndOneLine) {
  std::ofstream(InDir("one-line.txt")) << "#1f77b4 #ff7f0e\n";
  // The length of 12 carries the NUL into the file: 7 bytes for the first line with its break, 5
  // for the second. Binary mode keeps the line breaks as written.
  std::ofstream(InDir("nul.txt"), std::ios::binary) << std::string("#ff\0ab\n#fff\n", 12);
  std::ofstream(InDir("bad.json")) << "{\"a\": {\"$type\": \"color\", \"$value\": \"#12345\"}}";
  std::ofstream(InDir("bad.css")) << ":root {\n  --a: #fff;\n  --b: rgb(1 2);\n}\n";
  std::ofstream(InDir("pairs.txt")) << "#000\n";
  struct Case {
    // Bad input exits with 2, apart from the 3 of a failed gate, so a script can tell a broken
    // call from a bad palette. Messages go from the outside in: file, then line, token or
    // property, then the quoted text and the reason. The lone #12345 gets the same message as the
    // one with a partner, so the bad colour is reported ahead of anything about the number of
    // colours. Options belong to one command: check knows no --min and contrast no --sheet.
    std::vector<std::string> Args;
    std::string Message;  // the whole line on stderr after "chromavue-sim: "
  };
  const Case cases[] = {
      {{"check", "#12345", "#ffffff"}, "'#12345': a hex colour has 3, 4, 6 or 8 hex digits"},
      {{"check", "#12345"}, "'#12345': a hex colour has 3, 4, 6 or 8 hex digits"},
      {{"check", "#fff", "rgb(300, 0, 0)"},
       "'rgb(300, 0, 0)': rgb() values are 0 to 255 or 0% to "
       "100%"},
      {{"check", "--from", InDir("one-line.txt")},
       InDir("one-line.txt") + ": line 1: '#1f77b4 #ff7f0e': two colours where one is expected "
                               "(one colour a line or argument; the text after it is its name)"},
      {{"check", "--from", InDir("nul.txt")},
       InDir("nul.txt") + ": line 1: '#ff\\x00ab': a hex colour has 3, 4, 6 or 8 hex digits"},
      {{"check", "--from", InDir("bad.json")},
       InDir("bad.json") + ": token 'a': '#12345': a hex colour has 3, 4, 6 or 8 hex digits"},
      {{"check", "--from", InDir("bad.css")},
       InDir("bad.css") + ": property '--b': 'rgb(1 2)': rgb() takes R, G, B and an optional "
                          "alpha: rgb(224, 60, 49) or rgb(224 60 49 / 50%)"},
      {{"check", "--kinds", "protan,colourblind", "#fff", "#000"},
       "invalid value 'protan,colourblind' for --kinds: 'colourblind' is not a kind of vision "
       "(normal, protan, deutan, tritan, achromatopsia or all, separated by commas)"},
      {{"check", "--allow", "#fff:#123", "#fff", "#000"},
       "--allow '#fff:#123': '#123' names no colour of the palette"},
      {{"check", "--background", "#fff8", "#fff", "#000"},
       "invalid value '#fff8' for --background: the background is opaque"},
      {{"check", "--min", "3", "#fff", "#000"}, "check: unknown option '--min'"},
      {{"contrast", "#000"}, "contrast: '#000' needs a background after it (TEXT BACKGROUND...)"},
      {{"contrast", "#000", "#fff", "--min", "22"},
       "invalid value '22' for --min (a contrast ratio from 1 to 21)"},
      {{"contrast", "#000", "nope"},
       "'nope': not a colour (#rgb, #rrggbb, #rrggbbaa, rgb(), hsl() or a CSS colour name)"},
      {{"contrast", "--from", InDir("pairs.txt")},
       InDir("pairs.txt") + ": line 1: '#000': a line holds a text colour and its background"},
      {{"contrast", "--from", InDir("bad.json")},
       "'" + InDir("bad.json") +
           "': contrast reads pairs from a list, a text colour and its "
           "background a line"},
      {{"contrast", "--sheet", "x.png", "#000", "#fff"}, "contrast: unknown option '--sheet'"},
  };
  for (const Case& c : cases) {
    const SimRun run = Run(c.Args);
    EXPECT_EQ(2, run.ExitCode) << c.Message;
    // Input is refused before any result is printed, so nothing that reads the output receives
    // half a report.
    EXPECT_EQ("", run.Out) << c.Message;
    // Comparing the whole text, line break included, also rules out a second line or a usage text.
    EXPECT_EQ("chromavue-sim: " + c.Message + "\n", run.Err);
  }
}

TEST_F(DesignSystemCommand, TokenFilesAreReadNamedAndCounted) {
  // Three colours come from here and one from the CSS file, joined into one palette in the order
  // of the --from options. Each file also has one dimension, to be skipped and counted under that
  // file's name.
  std::ofstream(InDir("tokens.json")) << R"({
    "color": {"$type": "color",
      "red": {"$value": "#d62728"}, "green": {"$value": "#2ca02c"},
      "danger": {"$value": "{color.red}"}},
    "space": {"1": {"$type": "dimension", "$value": "4px"}}
  })";
  std::ofstream(InDir("theme.css")) << ":root { --brand-blue: #1f77b4; --gap: 8px; }";
  const SimRun run = Run({"check", "--from", InDir("tokens.json"), "--from", InDir("theme.css")});
  // Red and green differ by 4.61 for deutan, below 10, and that fails the gate. The alias pair
  // with a difference of 0 does not add to it.
  EXPECT_EQ(3, run.ExitCode) << run.Err;
  for (const std::string& text :
       {"4 colours (" + InDir("tokens.json") + ": 3 read, 1 not colours skipped; " +
            InDir("theme.css") + ": 1 read, 1 not colours skipped)",
        std::string("color.red / color.green"), std::string("--brand-blue"),
        std::string("deutan  #d62728 (color.red) and #2ca02c (color.green)  4.61"),
        // An alias and what it names are one colour by design: allowed, not confusable.
        std::string("#d62728 #d62728      0.00~    0.00~    0.00~    0.00~    0.00~  "
                    "color.red / color.danger")}) {
    EXPECT_NE(std::string::npos, run.Out.find(text)) << text << "\n" << run.Out;
  }
  // The pair is shown in the table with "~", but must not appear in the list of confusable pairs.
  EXPECT_EQ(std::string::npos, run.Out.find("normal  #d62728 (color.red) and #d62728")) << run.Out;
  // Files saved with a UTF-8 byte order mark (as some Windows editors and exports write them)
  // read as without it, in every format.
  const std::string bom = "\xEF\xBB\xBF";
  // One colour comes from each format, so if the three bytes spoiled any of the files, a colour or
  // its name would be absent from the pairs below. In the list they stand right before the "#"
  // that has to open the line.
  std::ofstream(InDir("bom.json")) << bom + R"({"c": {"$type": "color", "a": {"$value": "#fff"}}})";
  std::ofstream(InDir("bom.txt")) << bom + "#000000 ink\n";
  std::ofstream(InDir("bom.css")) << bom + ":root { --link: #1f77b4; }";
  const SimRun boms = Run({"check", "--from", InDir("bom.json"), "--from", InDir("bom.txt"),
                           "--from", InDir("bom.css")});
  EXPECT_EQ(0, boms.ExitCode) << boms.Err;
  // White comes from the JSON file and black from the list, so this row needs both to be read.
  EXPECT_NE(std::string::npos, boms.Out.find("#ffffff #000000")) << boms.Out;
  EXPECT_NE(std::string::npos, boms.Out.find("c.a / ink")) << boms.Out;
  EXPECT_NE(std::string::npos, boms.Out.find("ink / --link")) << boms.Out;
}

TEST_F(DesignSystemCommand, KindsAndAllowChooseWhatCountsAndTheHeaderSaysHow) {
  struct Case {
    // Red and green fail for deutan alone among the default kinds, so leaving deutan out of
    // --kinds or allowing the pair turns exit 3 into 0. Allowed pairs and kinds that do not count
    // are still printed, with "~". --allow takes names or colours in either order: green:red
    // matches a palette that lists red first. --kinds also works with "=", and --gamma replaces
    // linear light by screen values.
    std::vector<std::string> Args;
    int Exit;
    std::string Header;
  };
  const Case cases[] = {
      {{"check", "#d62728", "#2ca02c"},
       3,
       "CIEDE2000 below 10 is confusable (*) for normal, protan, deutan, tritan; shown, not "
       "counted (~): achromatopsia"},
      {{"check", "--kinds", "protan,tritan", "#d62728", "#2ca02c"},
       0,
       "confusable (*) for protan, tritan; shown, not counted (~): normal, deutan, achromatopsia"},
      {{"check", "--kinds=all", "#ff0000", "#7f7f7f"},
       3,
       "(*) for normal, protan, deutan, "
       "tritan, achromatopsia\n"},
      {{"check", "#ff0000", "#7f7f7f"}, 0, "0.04~"},
      {{"check", "--allow", "brand:success", "#d62728 brand", "#2ca02c success"},
       0,
       "allowed pairs (--allow, aliases)"},
      {{"check", "--allow", "#2ca02c:#d62728", "#d62728", "#2ca02c", "#1f77b4"}, 0, "4.61~"},
      // A side that is no name is a colour, by any CSS notation.
      {{"check", "--allow", "red:rgb(44 160 44)", "#f00", "#2ca02c"}, 0, "6.63~"},
      {{"check", "--background", "black", "--gamma", "--method", "judd", "--severity", "50",
        "#ff000080", "#2ca02c"},
       0,
       "Judd 1948, severity 50 %, screen values, alpha over #000000"},
  };
  for (const Case& c : cases) {
    const SimRun run = Run(c.Args);
    EXPECT_EQ(c.Exit, run.ExitCode) << c.Args.back() << "\n" << run.Out << run.Err;
    // Header may be part of the heading or, as with "0.04~", a cell of the table; it is searched
    // for in the whole output.
    EXPECT_NE(std::string::npos, run.Out.find(c.Header)) << c.Header << "\n" << run.Out;
  }
  const SimRun json = Run({"check", "--json", "--kinds", "deutan", "--allow", "a:b", "#d62728 a",
                           "#2ca02c b", "#1f77b4 c"});
  // Deutan is counted and confuses a with b, so the exit code of 0 is due to --allow.
  EXPECT_EQ(0, json.ExitCode);
  // Allowed pairs are given as positions in the palette, from 0, not as names.
  EXPECT_NE(std::string::npos, json.Out.find("\"allowed\": [[0, 1]]")) << json.Out;
  // Each kind is reported, counted or not, so a reader of the JSON has to look at "counts" before
  // using the result.
  EXPECT_NE(std::string::npos, json.Out.find("\"deutan\": {\"counts\": true")) << json.Out;
  EXPECT_NE(std::string::npos, json.Out.find("\"protan\": {\"counts\": false")) << json.Out;
  EXPECT_NE(std::string::npos, json.Out.find("\"achromatopsia\": {\"counts\": false")) << json.Out;
}

// How many pixels of the picture have exactly this colour.
int CountColor(const std::vector<uint8_t>& rgba, int r, int g, int b) {
  // Alpha is ignored. The bound i + 3 keeps the last read inside the vector, and the comparison
  // adds 1 for a match and 0 otherwise.
  int n = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    n += rgba[i] == r && rgba[i + 1] == g && rgba[i + 2] == b;
  }
  return n;
}

TEST_F(DesignSystemCommand, SheetWrapsAtTheWidestAndShowsEveryColorAndName) {
  // 256 distinct colours, each far from the sheet's greys.
  std::ofstream list(InDir("many.txt"));
  std::vector<std::vector<int>> colors;
  for (int i = 0; i < 256; ++i) {
    // Red and green take eight steps each and blue four, 8 * 8 * 4 = 256 with no repeat. For i =
    // 137, r = 40 + 25 = 65, g = 20 + 28 = 48 and b = 10 + 120 = 130, so the line reads "#413082
    // c137".
    const int r = 40 + (i % 8) * 25, g = 20 + ((i / 8) % 8) * 28, b = 10 + (i / 64) * 60;
    colors.push_back({r, g, b});
    char line[32];
    std::snprintf(line, sizeof line, "#%02x%02x%02x c%d\n", r, g, b, i);
    list << line;
  }
  // This stream has a name and would stay open to the end of the test, so it is closed by hand to
  // get its last lines to disk before the program reads them.
  list.close();
  const SimRun run =
      Run({"check", "--json", "--sheet", InDir("sheet.png"), "--from", InDir("many.txt")});
  // So many colours may well include confusable ones, and the resulting exit code of 3 is fine
  // here; 2 would mean that the list was refused.
  ASSERT_NE(2, run.ExitCode) << run.Err;
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(ReadPng(InDir("sheet.png"), &width, &height, &rgba));
  // The upper bound proves that the row of swatches wraps.
  EXPECT_LE(width, MaxSheetWidth);
  EXPECT_GT(width, MaxSheetWidth / 2);  // full rows, not one column
  // One pass over the picture counts all colours, instead of a scan of the whole sheet for each of
  // the 256.
  std::unordered_map<uint32_t, int> counts;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    // The key packs the three channels as 0xRRGGBB, the same way as the lookup below. Widening to
    // 32 bits comes before the shift.
    ++counts[uint32_t{rgba[i]} << 16 | uint32_t{rgba[i + 1]} << 8 | rgba[i + 2]];
  }
  for (const std::vector<int>& c : colors) {
    // 96 * 64 = 6144 pixels is the area of one swatch. It is a lower bound, since other swatches
    // may have the same colour. A colour missing from the sheet reads as 0 and fails.
    EXPECT_GE(counts[static_cast<uint32_t>(c[0] << 16 | c[1] << 8 | c[2])], 96 * 64)
        << c[0] << "," << c[1] << "," << c[2];
  }
  // A name is drawn under its colour: the same palette unnamed is a different picture.
  std::ofstream(InDir("named.txt")) << "#d62728 brand red\n#1f77b4 blue\n";
  // The same two colours in the same order, so the names are what sets the two sheets apart.
  std::ofstream(InDir("plain.txt")) << "#d62728\n#1f77b4\n";
  std::vector<uint8_t> named, plain;
  ASSERT_EQ(0,
            Run({"check", "--sheet", InDir("named.png"), "--from", InDir("named.txt")}).ExitCode);
  ASSERT_EQ(0,
            Run({"check", "--sheet", InDir("plain.png"), "--from", InDir("plain.txt")}).ExitCode);
  ASSERT_TRUE(ReadPng(InDir("named.png"), &width, &height, &named));
  ASSERT_TRUE(ReadPng(InDir("plain.png"), &width, &height, &plain));
  EXPECT_NE(named, plain);
  // Achromatopsia is a row of its own: the grey each colour becomes is a whole swatch.
  const SimRun json = Run({"check", "--json", "--from", InDir("named.txt")});
  // The inner search finds the achromatopsia object and the outer one the first "seen" after it,
  // which skips the lists of the other kinds. If the object is missing, the search starts at npos
  // and gives npos, which the assertion below catches.
  const size_t at = json.Out.find("\"seen\": [\"", json.Out.find("\"achromatopsia\": {"));
  ASSERT_NE(std::string::npos, at) << json.Out;
  for (int i = 0; i < 2; ++i) {
    // The text searched for is 10 characters long and a "#" follows, so the first red digits are
    // at 11. From one entry to the next it is 11 characters: seven for #rrggbb and four for the
    // quotes, comma and space between.
    const int grey = std::stoi(json.Out.substr(at + 11 + i * 11, 2), nullptr, 16);
    // Four characters after red come the digits of blue; both must agree for the colour to be a
    // grey.
    EXPECT_EQ(json.Out.substr(at + 11 + i * 11, 2), json.Out.substr(at + 15 + i * 11, 2));
    // The JSON and the sheet come from separate runs on the same list, so this also shows that
    // both give the same grey.
    EXPECT_GE(CountColor(named, grey, grey, grey), 96 * 64) << grey;
  }
}

}  // namespace
