#pragma once
// The unattended restore dialog of the "restore" command line: a small window with an
// animation and one status line while its worker checks the machine, finds a verified PE
// environment, copies the image off a USB disk, asks once (answering itself after 10 seconds),
// adds the boot entry and writes the task file. It ends with OK, and the program restarts
// Windows, only when all of that was done.
#include <atomic>
#include "app/RunExitCode.h"
#include "classlib/CDialogEx.h"
#include "classlib/CString.h"
#include "controls/ColorText_Static.h"
#include "controls/GIFControl.h"

class CAutoRestore : public CDialogEx {
public:
    enum { kStatusId = 10110 };

    CAutoRestore();
    ~CAutoRestore() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    static unsigned __stdcall RestoreThreadProc(void* dialog);
    void DoAutoRestore();
    // TRUE when target holds the source's sourceSize bytes: copied, or already there.
    BOOL CopyImageFile(const CString& source, const CString& target, ULONGLONG sourceSize);
    static DWORD CALLBACK CopyProgressRoutine(LARGE_INTEGER totalSize, LARGE_INTEGER transferred,
                                              LARGE_INTEGER streamSize, LARGE_INTEGER streamTransferred,
                                              DWORD streamNumber, DWORD reason, HANDLE source, HANDLE target,
                                              LPVOID data);

    // What the program's exit code reports once the dialog has ended.
    RunExitCode ExitCode() const { return m_exitCode; }

    HANDLE m_hRestoreThread = nullptr;
    CString m_strCopyName;
    CGIFControl m_gifLoading;
    CColorText_Static m_txtStatus;

private:
    LRESULT OnTaskEnd(WPARAM wParam);
    // Worker-side helpers: each reaches the dialog's own thread through its window. A status
    // also goes to the log.
    void SetStatus(const CString& text);
    void SetAnimation(bool playing);
    // The end: the exit code, then WM_USER+110 (OK only for kExitDone).
    void End(RunExitCode code);
    // The refusal box (closing itself after 5 seconds), then the end without a restart.
    void Refuse(LPCWSTR message, const CString& logReason, RunExitCode code);
    bool FinishRestore(const CString& imageValue, const CString& indexText);

    std::atomic<RunExitCode> m_exitCode{kExitNoWorkerThread};
};
