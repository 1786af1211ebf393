// A tiny program for the image check's own test: built once clean and once with each import that
// Windows XP SP3 lacks planted in it, as a dependency could bring one in.
#include <windows.h>
#include <cstdlib>

#if defined(PLANT_GET_TICK_COUNT_64)
// Vista's kernel32 entry point; XP's headers hide it.
extern "C" __declspec(dllimport) ULONGLONG WINAPI GetTickCount64(void);
#elif defined(PLANT_BCRYPT)
// bcrypt.dll came with Vista.
extern "C" __declspec(dllimport) LONG WINAPI BCryptGenRandom(void*, unsigned char*, ULONG, ULONG);
#endif

int main(int argc, char** argv)
{
#if defined(PLANT_GET_TICK_COUNT_64)
    return static_cast<int>(GetTickCount64() & 1);
#elif defined(PLANT_BCRYPT)
    unsigned char byte = 0;
    return static_cast<int>(BCryptGenRandom(nullptr, &byte, 1, 2));
#elif defined(PLANT_SECURE_CRT)
    wchar_t path[MAX_PATH];
    return _wmakepath_s(path, MAX_PATH, nullptr, L"folder", nullptr, nullptr);
#else
    return static_cast<int>(GetTickCount() & 1) + argc - 1 + (argv[0] ? 0 : 1);
#endif
}
