#pragma once
// The machine's facts from WMI ("ROOT\CIMV2"): one connection per object, made on the calling
// thread, and queries that read one property of the first result object.
#include <windows.h>
#include <wbemidl.h>
#include "classlib/CString.h"

class CWmiQuery {
public:
    CWmiQuery();
    ~CWmiQuery();
    CWmiQuery(const CWmiQuery&) = delete;
    CWmiQuery& operator=(const CWmiQuery&) = delete;

    HRESULT Connect();
    void Disconnect();
    BOOL IsConnected() const { return m_pServices != nullptr; }

    // The property of the first object of "SELECT * FROM " + className; output is left as it
    // was when nothing could be read.
    BOOL QueryProperty(LPCWSTR className, LPCWSTR property, CString& output);
    // The Windows edition with its service pack, a blank and the bitness ("64位" / "32位").
    void GetOsCaption(CString& output);
    // One text of the machine-kind table.
    void GetMachineKind(CString& output);

private:
    void ReleaseInterfaces();

    IEnumWbemClassObject* m_pEnumerator = nullptr;
    IWbemClassObject* m_pObject = nullptr;
    IWbemServices* m_pServices = nullptr;
    IWbemLocator* m_pLocator = nullptr;
    bool m_bComInitialized = false;
};

// A WMI value as text: integers "%d", strings, booleans "是"/"否", integer arrays as "%02d"
// per element (at most 520), string arrays as their first element; anything else leaves
// output as it was.
void VariantToText(const VARIANT& value, CString& output);
