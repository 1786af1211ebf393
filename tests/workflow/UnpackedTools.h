#pragma once
// The program's tools (the download engine and the boot tool among them) unpacked, as its start-up
// does, into a work folder of the test program's own, which goes with its tools at the end: the
// other main-window tests must not find an engine or a boot tool in theirs.
#include <gtest/gtest.h>
#include <string>
#include "tests/support/ScratchFolder.h"

class UnpackedToolsEnvironment : public ::testing::Environment {
public:
    explicit UnpackedToolsEnvironment(const wchar_t* folderName) { s_folderName = folderName; }
    // Unpacks once per test program and makes the folder the application's work folder.
    static void Provide();
    void TearDown() override;

private:
    static std::wstring s_folderName;
    static scratch::Folder* s_folder;
    static bool s_unpacked;
};
