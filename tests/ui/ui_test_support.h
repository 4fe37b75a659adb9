// What the window tests share: the application object (offscreen), per-user
// folders in a temporary folder, and the program state put back afterwards.
#pragma once

#include "runtime/files.h"

#include "documents/defaults_file.h"
#include "settings/child_windows.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kav::testing {

// The application object that the test program's main made.
inline QApplication& App()
{
    return *static_cast<QApplication*>(QCoreApplication::instance());
}

// XDG config, state and runtime folders in a fresh temporary folder.
class TemporaryUserFolders {
public:
    TemporaryUserFolders()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kav-ui-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            root = pattern;
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        setenv("KAV_DATA_DIR", (std::filesystem::path(KAV_SOURCE_DIR) / "data").c_str(), 1);
    }
    ~TemporaryUserFolders()
    {
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_STATE_HOME");
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("KAV_DATA_DIR");
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path root;
};

// Puts the program-wide state the windows change back to its start.
inline void ResetProgramState()
{
    Preferences = FactoryPreferences();
    DefaultPreferences = FactoryPreferences();
    ActiveChildWindow = nullptr;
    ChildWindows.fill(nullptr);
    CalculatingMark = false;
    DocumentSaved = true;
    MacroRunning = false;
    ApplicationTitle = "KAV";
    SuppressCopyWarning = false;
    DistributableMode = false;
    FolderList = {"", "", ""};
    SetDocumentFolder("");
}

} // namespace kav::testing
