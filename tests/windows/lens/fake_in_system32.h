#pragma once

// The fake Magnification.dll of a test, put where the program looks for the real one.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

// Puts the fake (built into fake\ beside the test) where the program looks, System32, for
// the test's run, and puts back what was there: nothing under Wine 8, Wine's own DLL under
// Wine 10, whose loader finds no builtin magnification.dll once its file is gone. A run
// that died with the fake installed left the original beside it, which comes back first.
class FakeInSystem32 : public ::testing::Environment {
 public:
  void SetUp() override {
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string fake = exe;
    fake = fake.substr(0, fake.find_last_of("\\/") + 1) + "fake\\Magnification.dll";
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    Installed = std::string(system) + "\\Magnification.dll";
    Saved = Installed + ".before-lens-test";
    if (Exists(Saved)) PutBack();
    if (Exists(Installed)) {
      ASSERT_TRUE(CopyFileA(Installed.c_str(), Saved.c_str(), FALSE)) << Installed;
    }
    ASSERT_TRUE(CopyFileA(fake.c_str(), Installed.c_str(), FALSE)) << fake << " to " << Installed;
  }
  void TearDown() override { PutBack(); }

 private:
  static bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  void PutBack() {
    if (Exists(Saved)) {
      EXPECT_TRUE(MoveFileExA(Saved.c_str(), Installed.c_str(), MOVEFILE_REPLACE_EXISTING))
          << Saved;
    } else {
      DeleteFileA(Installed.c_str());
    }
  }
  std::string Installed, Saved;
};
