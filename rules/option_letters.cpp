#include "rules/option_letters.h"

#include "transform/transform_settings.h"

OptionLetters ScanOptionLetters(const char* commandLine) {
  OptionLetters letters;
  if (commandLine == nullptr) return letters;
  for (int i = 0; i < 10 && commandLine[i] != '\0'; ++i) {
    if (commandLine[i] == 's') letters.ShowSimulationOption = true;
    if (commandLine[i] == 't') letters.TritanEnabled = true;
  }
  return letters;
}

void ReadOptionLetters(const char* commandLine, TransformSettingsRecord& settings) {
  const OptionLetters letters = ScanOptionLetters(commandLine);
  if (letters.ShowSimulationOption) settings.ShowSimulationOption = true;
  if (letters.TritanEnabled) settings.TritanEnabled = true;
}
