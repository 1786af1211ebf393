#pragma once
// Runs the ISO writer stand-in as the USB maker starts it (hidden, from its path with the image
// in quotes) and finds its windows and their controls as a driver does: top-level windows by
// process, class and title; controls by class in EnumChildWindows order.
#include <windows.h>
#include <string>
#include <vector>

namespace ultraiso {

struct WriteControls {
    std::vector<HWND> comboBoxes;
    std::vector<HWND> buttons;
    std::vector<HWND> staticTexts;
};

class WriterProcess {
public:
    ~WriterProcess();
    bool Start(const std::wstring& imagePath);
    // The process's top-level window of that class (any, when empty) and title, searched for up
    // to about ten seconds; null when there is none.
    HWND FindWindow(const std::wstring& className, const std::wstring& title) const;
    // True when the process ended within a generous wait; exitCode receives its code.
    bool WaitForEnd(DWORD& exitCode) const;
    DWORD ProcessId() const { return m_process.dwProcessId; }
    const std::wstring& CommandLine() const { return m_commandLine; }

private:
    PROCESS_INFORMATION m_process = {};
    std::wstring m_commandLine;
};

WriteControls ControlsOf(HWND writeWindow);
std::vector<HWND> ChildrenOf(HWND window);
std::wstring ClassOf(HWND window);
std::wstring TextOf(HWND window);
std::vector<std::wstring> ComboItems(HWND combo);
std::wstring ComboSelection(HWND combo);

// The maker's way of choosing: select, then tell the window as the list would (id 0).
bool ChooseIndex(HWND window, HWND combo, int index);
bool ChooseText(HWND window, HWND combo, const std::wstring& prefix);

// Reads the progress text until it reads "100.00%" or the stop button turns disabled (or the
// window goes); every distinct reading in order.
std::vector<std::wstring> FollowProgress(HWND progressText, HWND stopButton);

}  // namespace ultraiso
