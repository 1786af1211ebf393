#pragma once
// The write window "写入硬盘映像" (class "TfrmUSBWrite"). Its controls in the order
// EnumChildWindows lists them (the enums below): four TComboBox, six TButton, four TStaticText,
// beside plain labels, a message list and a check box. A choice in a list counts once the window
// hears CBN_SELCHANGE for it (by the list's handle); the write uses the counted choices.
#include <windows.h>
#include <memory>
#include <string>
#include <vector>
#include "standins/ultraiso/StickList.h"
#include "standins/ultraiso/StickWriter.h"
#include "standins/ultraiso/UltraIsoSettings.h"

enum WriteComboIndex { kHideCombo = 0, kImageCombo = 1, kMethodCombo = 2, kDiskCombo = 3, kComboCount };
enum WriteButtonIndex {
    kBrowseButton = 0, kQuickBootButton = 1, kStopButton = 2, kWriteButton = 3, kFormatButton = 4, kReturnButton = 5,
    kButtonCount
};
enum WriteTextIndex { kSpeedText = 0, kRemainingText = 1, kElapsedText = 2, kProgressText = 3, kTextCount };

extern const wchar_t kWriteWindowClass[];   // "TfrmUSBWrite"
extern const wchar_t kWriteWindowTitle[];   // "写入硬盘映像"

class WriteWindow {
public:
    WriteWindow(const UltraIsoSettings& settings, const std::wstring& toolName);
    bool Create(HWND owner, int showCommand, std::wstring& error);
    // kToolDone, or kToolFailed once a write failed or stopped short.
    int ExitCode() const { return m_exitCode; }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    HWND AddControl(const wchar_t* className, const std::wstring& text, DWORD style, int x, int y, int width, int height);
    void FillLists();
    void OnCommand(WPARAM wParam, HWND control);
    void OnChoice(int combo);
    void OnWrite();
    void StartWrite();
    void OnTick();
    void ShowProgress(int hundredths);
    void EndWrite(bool written, const std::wstring& event);
    void Note(const std::wstring& text);
    void Event(const std::wstring& what);
    void Close();

    UltraIsoSettings m_settings;
    std::wstring m_toolName;
    HWND m_window = nullptr;
    HWND m_combos[kComboCount] = {};
    HWND m_buttons[kButtonCount] = {};
    HWND m_texts[kTextCount] = {};
    HWND m_messages = nullptr;
    std::vector<ListedStick> m_sticks;
    int m_chosenStick = -1;
    std::unique_ptr<StickWriter> m_writer;
    bool m_writing = false;
    DWORD m_writeStart = 0;
    bool m_closeAfterQuestion = false;
    int m_exitCode = 0;
};
