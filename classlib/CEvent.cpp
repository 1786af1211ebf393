/*
 * Creates the event in the constructor, with initiallyOwn as its starting state, and closes it in
 * the destructor; Lock waits on it and counts an abandoned wait as success.
 */
#include "classlib/CEvent.h"

CEvent::CEvent(BOOL initiallyOwn, BOOL manualReset, LPCWSTR name, LPSECURITY_ATTRIBUTES security)
    : m_hObject(CreateEventW(security, manualReset, initiallyOwn, name))
{
}

CEvent::~CEvent()
{
    if (m_hObject)
        CloseHandle(m_hObject);
}

BOOL CEvent::Lock(DWORD timeout)
{
    if (!m_hObject)
        return FALSE;
    DWORD result = WaitForSingleObject(m_hObject, timeout);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}
