/*
 * Lets a run replace the server list with the ";"-separated addresses in VARNIX_SERVER_ADDRESSES,
 * but only after AllowServerAddressOverride has been called; the new list is marked as already
 * deciphered.
 */
#include "app/config/ServerAddressOverride.h"
#include <atomic>
#include "app/MyLog.h"
#include "app/VarnixApp.h"
#include "app/util/TextUtil.h"

namespace {
std::atomic<bool> g_allowed{false};
}

void AllowServerAddressOverride()
{
    g_allowed = true;
}

void ApplyServerAddressOverride(CVarnixApp& app)
{
    if (!g_allowed)
        return;
    wchar_t addresses[2048] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"VARNIX_SERVER_ADDRESSES", addresses, 2048);
    // An absent value, or one too long for the buffer, leaves the list as it was.
    if (length == 0 || length >= 2048)
        return;
    CStringArray list;
    SplitString(addresses, L";", list);
    app.m_arrServerList.RemoveAll();
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        app.m_arrServerList.Add(list[i]);
    app.m_bServerListDeciphered = TRUE;
    g_MyLog.Log(1, L"server configuration: %d addresses from VARNIX_SERVER_ADDRESSES", static_cast<int>(list.GetSize()));
}
