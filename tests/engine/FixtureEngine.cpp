// Stand-in engines for the binding tests, built three ways:
//   FIXTURE_NO_INIT    lacks XL_Init;
//   FIXTURE_INIT_FAILS XL_Init answers 0;
//   (neither)          XL_Init takes 300 ms and counts its calls; no other entry point but
//                      XL_UnInit, so every other pointer stays null.
#include <windows.h>

namespace {
volatile LONG g_initCalls = 0;
}

extern "C" __declspec(dllexport) LONG __stdcall FixtureInitCalls()
{
    return g_initCalls;
}

#ifndef FIXTURE_NO_INIT
extern "C" __declspec(dllexport) BOOL __stdcall XL_Init()
{
    ::InterlockedIncrement(&g_initCalls);
#ifdef FIXTURE_INIT_FAILS
    return FALSE;
#else
    // Long enough for a second caller to arrive while the first one is still inside.
    ::Sleep(300);
    return TRUE;
#endif
}
#endif

extern "C" __declspec(dllexport) BOOL __stdcall XL_UnInit()
{
    return TRUE;
}
