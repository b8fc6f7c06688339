#include "transform/custom_transform.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The file through a buffer of its own: a name line may be hundreds of megabytes long,
// and byte-wise stdio calls would make the start take seconds to skip it.
struct LineReader {
  std::FILE* File = nullptr;
  unsigned char Buffer[65536];
  size_t Size = 0;
  size_t Next = 0;

  int Get() {
    if (Next == Size) {
      Size = std::fread(Buffer, 1, sizeof Buffer, File);
      Next = 0;
      if (Size == 0) return EOF;
    }
    return Buffer[Next++];
  }
  void Unget() { --Next; }
};

// Reads one line; a line ends at LF, CR (with a following LF, as text mode would give on
// Windows), NUL or the end of the file. Keeps at most `keep` characters of it and skips
// the rest, so memory stays bounded whatever the file holds; `cut` tells whether any were
// skipped. Returns false when the file ended before any character, the line ending
// included.
bool ReadLine(LineReader& reader, std::string& line, size_t keep, bool& cut) {
  line.clear();
  cut = false;
  for (bool any = false;; any = true) {
    const int c = reader.Get();
    if (c == EOF) return any;
    if (c == '\n' || c == '\0') return true;
    if (c == '\r') {
      const int next = reader.Get();
      if (next != '\n' && next != EOF) reader.Unget();
      return true;
    }
    if (line.size() < keep) {
      line.push_back(static_cast<char>(c));
    } else {
      cut = true;
    }
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The longest prefix of piece that is a decimal number (optional sign, digits with an
// optional point, optional exponent), converted to float; trailing characters are
// ignored. False when there is no such prefix or it does not fit in a float.
bool ParseNumber(const std::string& piece, float& value) {
  size_t i = 0;
  const size_t n = piece.size();
  if (i < n && (piece[i] == '+' || piece[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && IsDigit(piece[i])) ++i, ++digits;
  if (i < n && piece[i] == '.') {
    ++i;
    while (i < n && IsDigit(piece[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (piece[i] == 'e' || piece[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (piece[j] == '+' || piece[j] == '-')) ++j;
    if (j < n && IsDigit(piece[j])) {
      while (j < n && IsDigit(piece[j])) ++j;
      i = j;
    }
  }
  const std::string number = piece.substr(0, i);
  value = std::strtof(number.c_str(), nullptr);
  // An overflow would put infinities, and through the severity rule NaNs, on the lens.
  return std::isfinite(value);
}

// Exactly four numbers separated by runs of blanks and tabs.
bool ParseRow(const std::string& line, float (&row)[4]) {
  int count = 0;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    if (count == 4) return false;
    if (!ParseNumber(line.substr(i, end - i), row[count])) return false;
    ++count;
    i = end;
  }
  return count == 4;
}

}  // namespace

void ReadCustomTransformFile(const std::string& path, CustomTransformList& list) {
  // Binary mode with our own CR LF handling reads the same on every platform.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return;
  // Default-initialised: the buffer needs no zeroing before fread fills it.
  std::unique_ptr<LineReader> reader(new LineReader);
  reader->File = file;
  // Editors that save "UTF-8" put a byte-order mark first; it is no part of the first name.
  reader->Size = std::fread(reader->Buffer, 1, sizeof reader->Buffer, file);
  static const unsigned char Bom[] = {0xEF, 0xBB, 0xBF};
  if (reader->Size >= sizeof Bom && std::memcmp(reader->Buffer, Bom, sizeof Bom) == 0) {
    reader->Next = sizeof Bom;
  }
  std::string nameLine;
  std::string rows[3];
  bool cut = false;
  while (list.size() < MaxCustomTransforms &&
         ReadLine(*reader, nameLine, MaxCustomNameLength + 1, cut)) {
    bool complete = true;
    for (std::string& row : rows) {
      ReadLine(*reader, row, MaxCustomRowLength, cut);
      // Four numbers never need this much; a longer line is no row.
      if (cut) complete = false;
    }
    CustomTransform entry;
    entry.Adjustable = !nameLine.empty() && nameLine[0] == '$';
    entry.Name = entry.Adjustable ? nameLine.substr(1) : nameLine;
    if (entry.Name.size() > MaxCustomNameLength) entry.Name.resize(MaxCustomNameLength);
    for (int r = 0; r < 3 && complete; ++r) complete = ParseRow(rows[r], entry.Coefficients[r]);
    if (!complete) break;
    list.push_back(entry);
  }
  std::fclose(file);
}

CustomTransformList LoadCustomTransforms(const std::string& directory) {
  std::string path = directory;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path.push_back('/');
  path += CustomTransformFileName;
  CustomTransformList list;
  ReadCustomTransformFile(path, list);
  return list;
}
