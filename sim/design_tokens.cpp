#include "sim/design_tokens.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "sim/css_color.h"

namespace {

bool Fail(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

std::string Trimmed(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && IsSpace(text[first])) ++first;
  while (last > first && IsSpace(text[last - 1])) --last;
  return text.substr(first, last - first);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWith(const std::string& text, const char* end) {
  const std::string e = end;
  return text.size() >= e.size() && Lower(text.substr(text.size() - e.size())) == e;
}

// --- plain lists ----------------------------------------------------------------------------

bool ReadList(const std::string& text, TokenFileRecord* record, std::string* error) {
  constexpr size_t longestLine = 1024;
  size_t start = 0;
  for (int number = 1; start <= text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end - start > longestLine) {
      return Fail(error, "line " + std::to_string(number) + ": longer than " +
                             std::to_string(longestLine) + " characters");
    }
    const std::string line = Trimmed(text.substr(start, end - start));
    if (!line.empty() && !OpensComment(line, 0)) {
      record->Entries.push_back({line, "", "line " + std::to_string(number), ""});
    }
    start = end + 1;
  }
  return true;
}

// --- JSON -----------------------------------------------------------------------------------

struct JsonValue {
  enum Kind { Null, Bool, Numeric, String, Array, Object } Type = Null;
  double Number = 0.0;
  std::string Text;
  std::vector<std::string> Keys;  // an object's members in order, with Values
  std::vector<JsonValue> Values;  // an object's member values or an array's items

  const JsonValue* Member(const char* key) const {
    for (size_t i = 0; i < Keys.size(); ++i) {
      if (Keys[i] == key) return &Values[i];
    }
    return nullptr;
  }
};

class JsonParser {
 public:
  explicit JsonParser(const std::string& text) : Text(text) {}

  bool Parse(JsonValue* value, std::string* error) {
    if (!Value(value, 0)) return Fail(error, Where() + Why);
    SkipSpace();
    if (At < Text.size()) return Fail(error, Where() + "text after the JSON value");
    return true;
  }

 private:
  // Deep enough for any token tree, shallow enough for the stack.
  static constexpr int DeepestNesting = 64;

  std::string Where() const {
    int line = 1;
    for (size_t i = 0; i < At && i < Text.size(); ++i) line += Text[i] == '\n';
    return "line " + std::to_string(line) + ": JSON: ";
  }

  bool Wrong(const char* why) {
    Why = why;
    return false;
  }

  void SkipSpace() {
    while (At < Text.size() &&
           (Text[At] == ' ' || Text[At] == '\t' || Text[At] == '\n' || Text[At] == '\r')) {
      ++At;
    }
  }

  bool Literal(const char* word) {
    const std::string w = word;
    if (Text.compare(At, w.size(), w) != 0) return Wrong("not a JSON value");
    At += w.size();
    return true;
  }

  static void AppendUtf8(uint32_t code, std::string* out) {
    if (code < 0x80) {
      *out += static_cast<char>(code);
    } else if (code < 0x800) {
      *out += static_cast<char>(0xC0 | (code >> 6));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      *out += static_cast<char>(0xE0 | (code >> 12));
      *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | (code >> 18));
      *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool Hex4(uint32_t* code) {
    if (At + 4 > Text.size()) return Wrong("a \\u escape needs four hex digits");
    *code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = Text[At++];
      const int d = std::isxdigit(static_cast<unsigned char>(c))
                        ? (std::isdigit(static_cast<unsigned char>(c))
                               ? c - '0'
                               : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10)
                        : -1;
      if (d < 0) return Wrong("a \\u escape needs four hex digits");
      *code = *code * 16 + static_cast<uint32_t>(d);
    }
    return true;
  }

  bool String(std::string* out) {
    ++At;  // the opening quote
    while (At < Text.size()) {
      const char c = Text[At++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return Wrong("a control character in a string");
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (At >= Text.size()) break;
      const char e = Text[At++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          *out += e;
          break;
        case 'b':
          *out += '\b';
          break;
        case 'f':
          *out += '\f';
          break;
        case 'n':
          *out += '\n';
          break;
        case 'r':
          *out += '\r';
          break;
        case 't':
          *out += '\t';
          break;
        case 'u': {
          uint32_t code = 0;
          if (!Hex4(&code)) return false;
          if (code >= 0xD800 && code < 0xDC00 && Text.compare(At, 2, "\\u") == 0) {
            At += 2;
            uint32_t low = 0;
            if (!Hex4(&low)) return false;
            if (low < 0xDC00 || low >= 0xE000) return Wrong("a lone surrogate in a string");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xD800 && code < 0xE000) {
            return Wrong("a lone surrogate in a string");
          }
          AppendUtf8(code, out);
          break;
        }
        default:
          return Wrong("an unknown escape in a string");
      }
    }
    return Wrong("a string without its closing quote");
  }

  bool Number(double* value) {
    const size_t start = At;
    if (At < Text.size() && Text[At] == '-') ++At;
    const size_t digits = At;
    while (At < Text.size() && std::isdigit(static_cast<unsigned char>(Text[At]))) ++At;
    if (At == digits || (Text[digits] == '0' && At - digits > 1)) return Wrong("a bad number");
    if (At < Text.size() && Text[At] == '.') {
      const size_t fraction = ++At;
      while (At < Text.size() && std::isdigit(static_cast<unsigned char>(Text[At]))) ++At;
      if (At == fraction) return Wrong("a bad number");
    }
    if (At < Text.size() && (Text[At] == 'e' || Text[At] == 'E')) {
      ++At;
      if (At < Text.size() && (Text[At] == '+' || Text[At] == '-')) ++At;
      const size_t exponent = At;
      while (At < Text.size() && std::isdigit(static_cast<unsigned char>(Text[At]))) ++At;
      if (At == exponent) return Wrong("a bad number");
    }
    *value = std::strtod(Text.substr(start, At - start).c_str(), nullptr);
    return true;
  }

  bool Value(JsonValue* value, int depth) {
    SkipSpace();
    if (At >= Text.size()) return Wrong("the text ends where a value was expected");
    const char c = Text[At];
    if (c == '{' || c == '[') {
      if (depth >= DeepestNesting) return Wrong("nested too deeply");
      const bool object = c == '{';
      value->Type = object ? JsonValue::Object : JsonValue::Array;
      ++At;
      SkipSpace();
      if (At < Text.size() && Text[At] == (object ? '}' : ']')) {
        ++At;
        return true;
      }
      std::unordered_set<std::string> names;  // an object's, each once
      for (;;) {
        SkipSpace();
        if (object) {
          if (At >= Text.size() || Text[At] != '"') return Wrong("expected a member's name");
          value->Keys.emplace_back();
          if (!String(&value->Keys.back())) return false;
          if (!names.insert(value->Keys.back()).second) {
            Why = QuotedInput(value->Keys.back()) + " appears twice in one object";
            return false;
          }
          SkipSpace();
          if (At >= Text.size() || Text[At] != ':') return Wrong("expected ':'");
          ++At;
        }
        value->Values.emplace_back();
        if (!Value(&value->Values.back(), depth + 1)) return false;
        SkipSpace();
        if (At < Text.size() && Text[At] == ',') {
          ++At;
          continue;
        }
        if (At < Text.size() && Text[At] == (object ? '}' : ']')) {
          ++At;
          return true;
        }
        return Wrong(object ? "expected ',' or '}'" : "expected ',' or ']'");
      }
    }
    if (c == '"') {
      value->Type = JsonValue::String;
      return String(&value->Text);
    }
    if (c == 't' || c == 'f') {
      value->Type = JsonValue::Bool;
      value->Number = c == 't';
      return Literal(c == 't' ? "true" : "false");
    }
    if (c == 'n') return Literal("null");
    value->Type = JsonValue::Numeric;
    return Number(&value->Number);
  }

  const std::string& Text;
  size_t At = 0;
  std::string Why;
};

// A design token as found, before its aliases are followed.
struct FoundToken {
  std::string Path;
  const JsonValue* Token = nullptr;
  std::string Type;  // its own $type, else its nearest group's
};

std::string TypeOf(const JsonValue& node, const std::string& inherited) {
  const JsonValue* type = node.Member("$type");
  return type != nullptr && type->Type == JsonValue::String ? type->Text : inherited;
}

void CollectTokens(const JsonValue& group, const std::string& path, const std::string& type,
                   std::vector<FoundToken>* found) {
  for (size_t i = 0; i < group.Keys.size(); ++i) {
    const std::string& key = group.Keys[i];
    const JsonValue& child = group.Values[i];
    // "$type", "$description", "$extensions" and the like are properties, not members.
    if (key.empty() || key[0] == '$' || child.Type != JsonValue::Object) continue;
    const std::string childPath = path.empty() ? key : path + "." + key;
    if (child.Member("$value") != nullptr) {
      found->push_back({childPath, &child, TypeOf(child, type)});
    } else {
      CollectTokens(child, childPath, TypeOf(child, type), found);
    }
  }
}

std::string Percent(double fraction) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g%%", fraction * 100.0);
  return text;
}

// A colour value: a CSS string, or the object form {"colorSpace": "srgb", "components":
// [r, g, b], "alpha": a} (with "hex" used for another space).
bool ColorText(const JsonValue& value, std::string* text, std::string* why) {
  if (value.Type == JsonValue::String) {
    *text = value.Text;
    return true;
  }
  if (value.Type != JsonValue::Object) {
    return Fail(why, "a colour's $value is a CSS colour string or an sRGB object");
  }
  const JsonValue* space = value.Member("colorSpace");
  const JsonValue* components = value.Member("components");
  const JsonValue* hex = value.Member("hex");
  const bool srgb = space != nullptr && space->Type == JsonValue::String && space->Text == "srgb";
  if (!srgb || components == nullptr) {
    if (hex != nullptr && hex->Type == JsonValue::String) {
      *text = hex->Text;
      return true;
    }
    return Fail(why, "a colour object is read in the srgb colour space (or by its hex)");
  }
  if (components->Type != JsonValue::Array || components->Values.size() != 3) {
    return Fail(why, "an srgb colour has three components");
  }
  *text = "rgb(";
  for (size_t c = 0; c < 3; ++c) {
    const JsonValue& v = components->Values[c];
    if (v.Type == JsonValue::String && v.Text == "none") {
      *text += "none ";
      continue;
    }
    if (v.Type != JsonValue::Numeric) return Fail(why, "an srgb component is a number 0 to 1");
    *text += Percent(v.Number) + (c < 2 ? " " : "");
  }
  const JsonValue* alpha = value.Member("alpha");
  if (alpha != nullptr) {
    if (alpha->Type != JsonValue::Numeric) return Fail(why, "alpha is a number 0 to 1");
    *text += " / " + Percent(alpha->Number);
  }
  *text += ")";
  return true;
}

bool IsAlias(const JsonValue& value) {
  return value.Type == JsonValue::String && value.Text.size() > 2 && value.Text.front() == '{' &&
         value.Text.back() == '}';
}

bool ReadJson(const std::string& text, TokenFileRecord* record, std::string* error) {
  JsonValue root;
  if (!JsonParser(text).Parse(&root, error)) return false;
  if (root.Type != JsonValue::Object) return Fail(error, "design tokens are a JSON object");
  std::vector<FoundToken> found;
  CollectTokens(root, "", TypeOf(root, ""), &found);
  std::unordered_map<std::string, size_t> byPath;
  for (size_t i = 0; i < found.size(); ++i) byPath.emplace(found[i].Path, i);
  // Chains longer than this are loops.
  constexpr int longestChain = 32;
  for (const FoundToken& token : found) {
    const std::string where = "token " + QuotedInput(token.Path);
    const JsonValue* value = token.Token->Member("$value");
    std::string type = token.Type, origin = token.Path;
    for (int step = 0; IsAlias(*value); ++step) {
      const std::string target = value->Text.substr(1, value->Text.size() - 2);
      const auto it = byPath.find(target);
      if (it == byPath.end()) {
        return Fail(error, where + ": alias " + QuotedInput(value->Text) + " names no token");
      }
      if (step >= longestChain) return Fail(error, where + ": aliases that loop");
      if (type.empty()) type = found[it->second].Type;
      value = found[it->second].Token->Member("$value");
      origin = found[it->second].Path;
    }
    if (type != "color") {
      ++record->Skipped;
      continue;
    }
    std::string color, why;
    if (!ColorText(*value, &color, &why)) return Fail(error, where + ": " + why);
    record->Entries.push_back({color, token.Path, where, origin});
  }
  return true;
}

// --- CSS custom properties ------------------------------------------------------------------

bool IsNameChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '-' || c == '_' || u >= 0x80;
}

struct Declaration {
  std::string Name;
  std::string Value;
};

bool LooksLikeColor(const std::string& value) {
  const std::string v = Lower(value);
  return (!v.empty() && v[0] == '#') || v.compare(0, 4, "rgb(") == 0 ||
         v.compare(0, 5, "rgba(") == 0 || v.compare(0, 4, "hsl(") == 0 ||
         v.compare(0, 5, "hsla(") == 0;
}

// Where the string or parenthesis that opens at text[at] ends (past its quote or ')'), with
// the strings and parentheses inside it; the end of the text if a parenthesis is never closed.
size_t PastStringOrParentheses(const std::string& text, size_t at) {
  int depth = 0;
  char quote = 0;
  for (; at < text.size(); ++at) {
    const char v = text[at];
    if (quote != 0) {
      if (v == '\\') {
        ++at;
      } else if (v == quote || v == '\n') {  // as in CSS, a line end ends a string left open
        quote = 0;
        if (depth == 0) return at + 1;
      }
    } else if (v == '"' || v == '\'') {
      quote = v;
    } else if (v == '(') {
      ++depth;
    } else if (v == ')' && --depth == 0) {
      return at + 1;
    }
  }
  return text.size();
}

bool ReadCss(const std::string& source, TokenFileRecord* record, std::string* error) {
  // Comments first, kept as a space; line ends stay for the line numbers.
  std::string text;
  text.reserve(source.size());
  for (size_t i = 0; i < source.size(); ++i) {
    if (source.compare(i, 2, "/*") == 0) {
      const size_t end = source.find("*/", i + 2);
      if (end == std::string::npos) return Fail(error, "a comment without its '*/'");
      for (size_t j = i; j < end + 2; ++j) text += source[j] == '\n' ? '\n' : ' ';
      i = end + 1;
    } else {
      text += source[i];
    }
  }
  std::vector<Declaration> declarations;
  bool declarationStart = true;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (IsSpace(c)) {
      ++i;
      continue;
    }
    if (declarationStart && text.compare(i, 2, "--") == 0) {
      size_t end = i + 2;
      while (end < text.size() && IsNameChar(text[end])) ++end;
      const std::string name = text.substr(i, end - i);
      while (end < text.size() && IsSpace(text[end])) ++end;
      if (end < text.size() && text[end] == ':' && name.size() > 2) {
        // The value runs to the ';' or '}' that is not inside parentheses or quotes.
        size_t at = end + 1;
        int depth = 0;
        char quote = 0;
        for (; at < text.size(); ++at) {
          const char v = text[at];
          if (quote != 0) {
            if (v == '\\')
              ++at;
            else if (v == quote)
              quote = 0;
          } else if (v == '"' || v == '\'') {
            quote = v;
          } else if (v == '(') {
            ++depth;
          } else if (v == ')') {
            depth -= depth > 0;
          } else if (depth == 0 && (v == ';' || v == '}')) {
            break;
          }
        }
        std::string value = Trimmed(text.substr(end + 1, at - end - 1));
        const std::string important = "!important";
        if (EndsWith(value, important.c_str())) {
          value = Trimmed(value.substr(0, value.size() - important.size()));
        }
        declarations.push_back({name, value});
        i = at;
        declarationStart = false;
        continue;
      }
    }
    if (c == '"' || c == '\'' || c == '(') {
      // A string or a parenthesis of another declaration or a selector ("a; --x: #f00;",
      // url(data:...;--x:#0f0)) holds no property of its own.
      i = PastStringOrParentheses(text, i);
      declarationStart = false;
      continue;
    }
    declarationStart = c == '{' || c == ';' || c == '}';
    ++i;
  }
  std::unordered_map<std::string, size_t> byName;
  for (size_t i = 0; i < declarations.size(); ++i) byName.emplace(declarations[i].Name, i);
  constexpr int longestChain = 32;
  for (const Declaration& d : declarations) {
    const std::string where = "property " + QuotedInput(d.Name);
    std::string value = d.Value, origin = d.Name;
    bool resolved = true;
    for (int step = 0; Lower(value).compare(0, 4, "var(") == 0 && value.back() == ')'; ++step) {
      if (step >= longestChain) return Fail(error, where + ": var() references that loop");
      const std::string inside = value.substr(4, value.size() - 5);
      const size_t comma = inside.find(',');
      const std::string target = Trimmed(inside.substr(0, comma));
      const auto it = byName.find(target);
      if (it != byName.end()) {
        value = declarations[it->second].Value;
        origin = target;
      } else if (comma != std::string::npos) {
        value = Trimmed(inside.substr(comma + 1));
      } else {
        resolved = false;
        break;
      }
    }
    CssColor color;
    std::string why;
    if (resolved && ParseCssColor(value, &color, &why)) {
      record->Entries.push_back({value, d.Name, where, origin});
    } else if (resolved && LooksLikeColor(value)) {
      return Fail(error, where + ": " + QuotedInput(value) + ": " + why);
    } else {
      ++record->Skipped;
    }
  }
  return true;
}

}  // namespace

TokenFileFormat TokenFileFormatOf(const std::string& path, const std::string& text) {
  if (EndsWith(path, ".json") || EndsWith(path, ".tokens")) return TokenFileFormat::Json;
  if (EndsWith(path, ".css")) return TokenFileFormat::Css;
  const std::string start = Trimmed(text.substr(0, 64));
  return !start.empty() && start[0] == '{' ? TokenFileFormat::Json : TokenFileFormat::List;
}

bool ReadTokenText(const std::string& text, TokenFileFormat format, TokenFileRecord* record,
                   std::string* error) {
  *record = {};
  switch (format) {
    case TokenFileFormat::Json:
      return ReadJson(text, record, error);
    case TokenFileFormat::Css:
      return ReadCss(text, record, error);
    case TokenFileFormat::List:
      break;
  }
  return ReadList(text, record, error);
}
