#include "sim/vision_labels.h"

#include <cstdio>

namespace {

struct MethodText {
  const char* Option;
  const char* Label;
};

// ASCII only: the labels are drawn with the built-in ASCII font.
const MethodText Methods[] = {
    {"judd", "Judd 1948"},         {"yang", "Yang 2008"},         {"machado", "Machado 2009"},
    {"vienot1997", "Vienot 1997"}, {"vienot1999", "Vienot 1999"},
};

constexpr int32_t MethodCount = sizeof Methods / sizeof Methods[0];

const char* const KindNames[VisionKindCount] = {"normal", "protan", "deutan", "tritan",
                                                "achromatopsia"};
const char* const KindLabels[VisionKindCount] = {"Normal", "Protan", "Deutan", "Tritan",
                                                 "Achromatopsia"};

}  // namespace

const char* VisionKindName(int kind) {
  return kind >= 0 && kind < VisionKindCount ? KindNames[kind] : "?";
}

const char* VisionKindLabel(int kind) {
  return kind >= 0 && kind < VisionKindCount ? KindLabels[kind] : "?";
}

bool VisionKindsFromList(const std::string& list, unsigned* kinds, std::string* bad) {
  *kinds = 0;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    const std::string name = list.substr(start, comma == std::string::npos ? comma : comma - start);
    int found = -1;
    for (int kind = 0; kind < VisionKindCount; ++kind) {
      if (name == KindNames[kind]) found = kind;
    }
    if (name == "all") {
      *kinds |= AllVisionKinds;
    } else if (found >= 0) {
      *kinds |= 1u << found;
    } else {
      *bad = name;
      return false;
    }
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

std::string VisionKindList(unsigned kinds) {
  std::string list;
  for (int kind = 0; kind < VisionKindCount; ++kind) {
    if (kinds & (1u << kind)) list += (list.empty() ? "" : ", ") + std::string(KindNames[kind]);
  }
  return list.empty() ? "none" : list;
}

bool MethodFromName(const std::string& name, int32_t* simulationOption) {
  for (int32_t i = 0; i < MethodCount; ++i) {
    if (name == Methods[i].Option) {
      *simulationOption = i;
      return true;
    }
  }
  return false;
}

std::string MethodNameList() {
  std::string names;
  for (const MethodText& m : Methods) names += (names.empty() ? "" : "|") + std::string(m.Option);
  return names;
}

const char* MethodOptionName(int32_t simulationOption) {
  return simulationOption >= 0 && simulationOption < MethodCount ? Methods[simulationOption].Option
                                                                 : "?";
}

const char* MethodLabel(int32_t simulationOption) {
  return simulationOption >= 0 && simulationOption < MethodCount ? Methods[simulationOption].Label
                                                                 : "?";
}

const char* DeficiencyLabel(int32_t type) {
  return type == 1 ? "Protan" : type == 2 ? "Deutan" : type == 3 ? "Tritan" : "Normal";
}

std::string PercentText(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", fraction * 100.0);
  return text;
}

std::string SimulationLabel(int32_t type, double severity, int32_t simulationOption, bool linear,
                            bool daltonize, bool inverse) {
  std::string label = std::string(DeficiencyLabel(type)) + " " + PercentText(severity) + " %, " +
                      MethodLabel(simulationOption);
  if (daltonize) label += ", Daltonize";
  if (inverse) label += ", inverse";
  return label + (linear ? ", linear light" : ", screen values");
}
