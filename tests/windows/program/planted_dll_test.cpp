// DLLs of the system's names planted beside the program (a Downloads folder is the usual
// place of a portable tool) are not loaded in place of the system's.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/windows/program/program_process.h"

namespace {

const char* const PlantedNames[] = {"Magnification.dll", "d3dx9_43.dll"};

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(PlantedDllTest, DllsBesideTheProgramAreNotLoaded) {
  DeleteStoredSettings();
  const std::string folder = MakeProgramFolder("planted");
  for (const char* name : PlantedNames) {
    ASSERT_TRUE(
        CopyFileA((TestDirectory() + "planted\\" + name).c_str(), (folder + name).c_str(), FALSE))
        << name;
    // The planted DLL does announce itself when it is loaded.
    HMODULE dll = LoadLibraryA((folder + name).c_str());
    ASSERT_NE(dll, nullptr) << name;
    FreeLibrary(dll);
    const std::string marker = folder + name + ".loaded";
    ASSERT_TRUE(Exists(marker)) << name;
    DeleteFileA(marker.c_str());
  }

  ProgramProcess program;
  // The colour-space window's help text (the first start's view) draws with D3DX.
  ASSERT_TRUE(program.Start(folder));
  EXPECT_TRUE(program.Answers());
  const std::optional<DWORD> exitCode = program.Close(30000);
  ASSERT_TRUE(exitCode.has_value());
  EXPECT_EQ(*exitCode, 0u);
  for (const char* name : PlantedNames) {
    EXPECT_FALSE(Exists(folder + name + ".loaded")) << name << " beside the program was loaded";
  }
  DeleteStoredSettings();
}

}  // namespace
