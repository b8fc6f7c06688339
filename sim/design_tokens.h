#pragma once

// The files `check --from` reads: plain lists (one colour a line, a name after it), design
// tokens in the W3C Design Tokens Community Group format (JSON), and CSS custom properties.
// Real token files hold more than colours: what is not a colour is counted and skipped.

#include <cstddef>
#include <string>
#include <vector>

enum class TokenFileFormat { List, Json, Css };

// By the file's extension (.json, .tokens: JSON; .css: CSS), else JSON when the text opens
// with '{', else a list.
TokenFileFormat TokenFileFormatOf(const std::string& path, const std::string& text);

struct TokenEntry {
  std::string Text;   // a list line: the colour and its name; otherwise the colour alone
  std::string Name;   // the token's path or the property's name (empty for list lines)
  std::string Where;  // for messages: "line 3", "token 'brand.red'"
  // The token or property whose value this is, after aliases (its own name when it is no
  // alias): entries of one origin are the same colour by design.
  std::string Origin;
};

struct TokenFileRecord {
  std::vector<TokenEntry> Entries;  // in the file's order
  size_t Skipped = 0;               // tokens or properties that are not colours
};

// Reads text in the format given. False, with one line in *error naming the first thing it
// cannot accept (a colour token whose value is not a colour, an alias to nothing, bad JSON).
bool ReadTokenText(const std::string& text, TokenFileFormat format, TokenFileRecord* record,
                   std::string* error);
