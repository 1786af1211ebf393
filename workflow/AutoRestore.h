#pragma once
// The unattended restore dialog of the "restore" command line: a small window with an
// animation and one status line while its worker checks the machine, finds a verified PE
// environment, copies the image off a USB disk, asks once (answering itself after 10 seconds),
// adds the boot entry and writes the task file. It ends with OK, and the program restarts
// Windows, only when all of that was done.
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
    BOOL CopyImageFile(const CString& source, const CString& target);
    static DWORD CALLBACK CopyProgressRoutine(LARGE_INTEGER totalSize, LARGE_INTEGER transferred,
                                              LARGE_INTEGER streamSize, LARGE_INTEGER streamTransferred,
                                              DWORD streamNumber, DWORD reason, HANDLE source, HANDLE target,
                                              LPVOID data);

    HANDLE m_hRestoreThread = nullptr;
    CString m_strCopyName;
    CGIFControl m_gifLoading;
    CColorText_Static m_txtStatus;

private:
    LRESULT OnTaskEnd(WPARAM wParam);
    // Worker-side helpers: each reaches the dialog's own thread through its window.
    void SetStatus(const CString& text);
    void SetAnimation(bool playing);
    // The refusal box (closing itself after 5 seconds), then the end without a restart.
    void Refuse(LPCWSTR message, LPCWSTR logReason);
    bool FinishRestore(const CString& imageValue, const CString& indexText);

};
