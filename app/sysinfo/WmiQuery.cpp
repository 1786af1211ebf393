/*
 * Opens one WMI connection to ROOT\CIMV2 when the object is built and keeps the locator and
 * services for the object's life. Each query runs WQL, reads one property of the first result
 * object and turns it into text through VariantToText. Queries do nothing unless Connect left
 * m_pServices set, which is all IsConnected checks. The enumerator and object members live only
 * within one QueryProperty call. Disconnect releases every interface before it balances this
 * object's own CoInitializeEx.
 */
#include "app/sysinfo/WmiQuery.h"
#include "app/VarnixApp.h"
#include "app/sysinfo/MachineKind.h"

namespace {
template <typename Interface>
void ReleaseAndClear(Interface*& pointer)
{
    // Each call releases at most once, because the pointer is nulled afterwards and a second call
    // on the same member then does nothing.
    if (pointer)
        pointer->Release();
    pointer = nullptr;
}

const LONG kMostArrayElements = 520;
}  // namespace

CWmiQuery::CWmiQuery()
{
    // The HRESULT is dropped here. A failed connection shows only as IsConnected() being false and
    // every QueryProperty returning FALSE.
    Connect();
}

CWmiQuery::~CWmiQuery()
{
    Disconnect();
    // Disconnect has already released and nulled all four interfaces, so this call finds only null
    // pointers.
    ReleaseInterfaces();
}

HRESULT CWmiQuery::Connect()
{
    HRESULT result = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // RPC_E_CHANGED_MODE means the thread already runs COM in another apartment model. The
    // connection goes on in that model, but m_bComInitialized stays false so Disconnect does not
    // uninitialize for a call that did not count. S_FALSE counts as success and is balanced.
    if (FAILED(result) && result != RPC_E_CHANGED_MODE)
        return result;
    m_bComInitialized = SUCCEEDED(result);
    // Process-wide: a second call in the same process fails harmlessly.
    ::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                           EOAC_NONE, nullptr);
    result = ::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(&m_pLocator));
    if (FAILED(result))
        return result;
    BSTR space = ::SysAllocString(L"ROOT\\CIMV2");
    result = m_pLocator->ConnectServer(space, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &m_pServices);
    ::SysFreeString(space);
    // Forced to null because IsConnected and QueryProperty rely on this pointer alone. The locator
    // stays until Disconnect.
    if (FAILED(result)) {
        m_pServices = nullptr;
        return result;
    }
    // This result becomes Connect's result, but m_pServices is kept even when setting the blanket
    // fails.
    return ::CoSetProxyBlanket(m_pServices, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                               RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
}

void CWmiQuery::Disconnect()
{
    // Every interface goes before CoUninitialize, while COM is still initialized on this thread.
    ReleaseAndClear(m_pServices);
    ReleaseAndClear(m_pLocator);
    ReleaseAndClear(m_pEnumerator);
    ReleaseAndClear(m_pObject);
    if (m_bComInitialized)
        ::CoUninitialize();
    m_bComInitialized = false;
}

void CWmiQuery::ReleaseInterfaces()
{
    ReleaseAndClear(m_pEnumerator);
    ReleaseAndClear(m_pObject);
    ReleaseAndClear(m_pServices);
    ReleaseAndClear(m_pLocator);
}

BOOL CWmiQuery::QueryProperty(LPCWSTR className, LPCWSTR property, CString& output)
{
    CString query = L"SELECT * FROM ";
    if (className)
        query += className;
    // With no services nothing runs and output stays untouched.
    if (!m_pServices)
        return FALSE;
    BOOL read = FALSE;
    BSTR language = ::SysAllocString(L"WQL");
    BSTR text = ::SysAllocString(query);
    // Any WHERE clause arrives inside className, e.g. "SELECT * FROM Win32_OperatingSystem WHERE
    // (Caption IS NOT NULL)". The enumerator is forward-only and returns at once, so Next below
    // blocks until the first object arrives.
    HRESULT result = m_pServices->ExecQuery(language, text, WBEM_FLAG_RETURN_IMMEDIATELY | WBEM_FLAG_FORWARD_ONLY,
                                            nullptr, &m_pEnumerator);
    ::SysFreeString(language);
    ::SysFreeString(text);
    if (SUCCEEDED(result) && m_pEnumerator) {
        ULONG returned = 0;
        result = m_pEnumerator->Next(WBEM_INFINITE, 1, &m_pObject, &returned);
        // Only the first object is read. A Get that fails leaves read FALSE and output as it was.
        if (SUCCEEDED(result) && returned == 1 && m_pObject) {
            VARIANT value;
            ::VariantInit(&value);
            if (SUCCEEDED(m_pObject->Get(property, 0, &value, nullptr, nullptr))) {
                VariantToText(value, output);
                read = TRUE;
            }
            ::VariantClear(&value);
        }
    }
    // Both are released on every path, so the next call starts with null members.
    ReleaseAndClear(m_pEnumerator);
    ReleaseAndClear(m_pObject);
    return read;
}

void CWmiQuery::GetOsCaption(CString& output)
{
    CString caption, servicePack;
    QueryProperty(L"Win32_OperatingSystem WHERE (Caption IS NOT NULL)", L"Caption", caption);
    QueryProperty(L"Win32_OperatingSystem WHERE (Csdversion IS NOT NULL)", L"Csdversion", servicePack);
    // Caption and service pack are joined without a blank, and a failed query adds empty text. The
    // bitness text follows theApp.m_bIsWow64.
    output = caption + servicePack + L" " + (theApp.m_bIsWow64 ? L"64位" : L"32位");
}

void CWmiQuery::GetMachineKind(CString& output)
{
    CString code, model;
    QueryProperty(L"Win32_SystemEnclosure", L"ChassisTypes", code);
    // Model is queried only when ChassisNeedsModel asks for it; otherwise MachineKindOf gets it
    // empty.
    if (ChassisNeedsModel(code))
        QueryProperty(L"Win32_ComputerSystem WHERE (Model IS NOT NULL)", L"Model", model);
    output = MachineKindOf(code, model);
}

void VariantToText(const VARIANT& value, CString& output)
{
    switch (value.vt) {
    case VT_I4:
        output.Format(L"%d", value.lVal);
        return;
    case VT_UI1:
        output.Format(L"%d", static_cast<int>(value.bVal));
        return;
    case VT_UI4:
        output.Format(L"%d", static_cast<int>(value.ulVal));
        return;
    case VT_BSTR:
        output = value.bstrVal ? value.bstrVal : L"";
        return;
    case VT_BOOL:
        // Any nonzero VARIANT_BOOL reads as yes, VARIANT_TRUE being -1.
        output = value.boolVal ? L"是" : L"否";
        return;
    case VT_ARRAY | VT_I4: {
        SAFEARRAY* array = value.parray;
        LONG lower = 0, upper = -1;
        if (!array || FAILED(::SafeArrayGetLBound(array, 1, &lower)) || FAILED(::SafeArrayGetUBound(array, 1, &upper)))
            return;
        // Elements are appended to whatever output already held, at least two digits each: {3}
        // gives "03" and {9, 10} gives "0910". At most kMostArrayElements are read, and a failed
        // element read stops with what was built so far.
        for (LONG i = lower, count = 0; i <= upper && count < kMostArrayElements; ++i, ++count) {
            LONG element = 0;
            if (FAILED(::SafeArrayGetElement(array, &i, &element)))
                break;
            CString digits;
            digits.Format(L"%02d", static_cast<int>(element));
            output += digits;
        }
        return;
    }
    case VT_ARRAY | VT_BSTR: {
        SAFEARRAY* array = value.parray;
        LONG lower = 0, upper = -1;
        if (!array || FAILED(::SafeArrayGetLBound(array, 1, &lower)) || FAILED(::SafeArrayGetUBound(array, 1, &upper)) ||
            upper < lower)
            return;
        BSTR first = nullptr;
        // SafeArrayGetElement hands back a copy of the BSTR, which is freed here. An empty array
        // (upper below lower) has already returned.
        if (SUCCEEDED(::SafeArrayGetElement(array, &lower, &first))) {
            output = first ? first : L"";
            ::SysFreeString(first);
        }
        return;
    }
    }
}
