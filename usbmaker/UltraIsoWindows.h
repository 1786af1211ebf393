#pragma once
// Finding and driving the ISO writer's windows. The writer runs as its own process; its write
// window and its question are found among the top-level windows by class, title and process,
// and their controls by class in the order EnumChildWindows reports them. The state is
// program-wide: one making thread writes at a time.
#include <windows.h>
#include "classlib/CArray.h"
#include "classlib/CString.h"
#include "usbmaker/UltraIsoDiskEntry.h"

struct UltraIsoWindowSearch {
    DWORD processId = 0;
    CString wantedClass;
    CString wantedTitle;
    HWND writeWindow = nullptr;
    HWND questionWindow = nullptr;
    CArray<HWND, HWND&> comboBoxes;
    CArray<HWND, HWND&> buttons;
    CArray<HWND, HWND&> staticTexts;
    CArray<HWND, HWND&> promptChildren;
};
extern UltraIsoWindowSearch g_ultraIsoSearch;

enum UltraIsoSearchTarget { kUltraIsoWriteWindow = 0, kUltraIsoQuestionWindow = 1 };

// Top-level windows: hides the writer's main window, stores the wanted one as the target's.
BOOL CALLBACK FindUltraIsoWindowProc(HWND window, LPARAM target);
// Children of the write window: combo boxes, buttons and static texts by class.
BOOL CALLBACK FindUltraIsoControlsProc(HWND window, LPARAM);
// Children of the question window: every one.
BOOL CALLBACK FindPromptButtonsProc(HWND window, LPARAM);
void ClearUltraIsoWindowLists();

// What driving the write needs of its caller.
class UltraIsoHost {
public:
    virtual ~UltraIsoHost() = default;
    virtual void SetUpperStatus(const CString& text) = 0;
    virtual void Pause(DWORD milliseconds) = 0;
    virtual bool IsDebugMode() const = 0;
    // The user closed the program: nothing more is pressed, and a write under way is no longer
    // followed but left to the writer.
    virtual bool IsStopping() const { return false; }
};

struct UltraIsoTiming {
    DWORD searchMs = 500;      // between two searches for a window
    int searchTries = 5;
    DWORD confirmMs = 2000;    // after the question is answered
    DWORD progressMs = 1000;   // between two readings of the percentage
};

// Starts the writer on the image, chooses the stick by its letter ("E:"), the options, writes
// and follows the percentage to "100.00%". Nothing is written unless the chosen entry names the
// stick's letter and size. TRUE once written; the writer's window is sent WM_CLOSE either way
// (but for a write left to it when the host stops) and the process is left to end by itself.
BOOL WriteIsoWithUltraIso(UltraIsoHost& host, const CString& ultraIsoPath, const CString& isoPath,
                          const UltraIsoTarget& stick, const UltraIsoTiming& timing = UltraIsoTiming());
