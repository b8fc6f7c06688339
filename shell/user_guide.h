#pragma once

#include <string>

// The user guide shipped beside the program, by file name (the build puts one beside the
// built program too).
constexpr const char* UserGuideFileName = "UserGuide.html";

// What the User Guide command opens: the guide beside the program when that file exists,
// else empty.
std::string UserGuideTarget();

// What the message box says when the guide cannot be opened: where it should be.
std::string UserGuideMissingText();

// Opens UserGuideTarget() with the shell's handler; where there is no guide, or nothing
// opens it, a message box (owned by the lens) says where it should be.
void OpenUserGuide();
