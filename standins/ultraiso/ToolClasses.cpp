/*
 * Registers superclasses of the system combo box, button and static classes under the program's
 * own class names. Each keeps its base procedure in a global and forwards to it; only the button
 * changes behaviour. MessageFont gives a shared font for the controls' texts.
 */
#include "standins/ultraiso/ToolClasses.h"

const wchar_t kComboBoxClass[] = L"TComboBox";
const wchar_t kButtonClass[] = L"TButton";
const wchar_t kStaticTextClass[] = L"TStaticText";

namespace {
WNDPROC g_comboBoxProc = nullptr;
WNDPROC g_buttonProc = nullptr;
WNDPROC g_staticProc = nullptr;

// Only forwards: the superclass exists so the window carries the new class name.
LRESULT CALLBACK ComboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::CallWindowProcW(g_comboBoxProc, window, message, wParam, lParam);
}

LRESULT CALLBACK StaticTextProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::CallWindowProcW(g_staticProc, window, message, wParam, lParam);
}

LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == BM_CLICK) {
        if (::IsWindowEnabled(window)) {
            const int id = ::GetDlgCtrlID(window);
            ::SendMessageW(::GetParent(window), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(window));
        }
        return 0;
    }
    return ::CallWindowProcW(g_buttonProc, window, message, wParam, lParam);
}

bool RegisterSuperclass(HINSTANCE instance, const wchar_t* base, const wchar_t* name, WNDPROC proc, WNDPROC& baseProc)
{
    WNDCLASSEXW info = {};
    info.cbSize = sizeof(info);
    // A null instance reads the system class; the copy keeps its styles and extra bytes but takes
    // the new procedure, instance and name, with CS_GLOBALCLASS cleared so the class stays local
    // to this module.
    if (!::GetClassInfoExW(nullptr, base, &info))
        return false;
    baseProc = info.lpfnWndProc;
    info.lpfnWndProc = proc;
    info.hInstance = instance;
    info.lpszClassName = name;
    info.style &= ~CS_GLOBALCLASS;
    return ::RegisterClassExW(&info) != 0;
}
}  // namespace

bool RegisterToolClasses(HINSTANCE instance)
{
    // Stops at the first class that fails, so a false may leave earlier classes registered.
    return RegisterSuperclass(instance, L"COMBOBOX", kComboBoxClass, ComboBoxProc, g_comboBoxProc) &&
           RegisterSuperclass(instance, L"BUTTON", kButtonClass, ButtonProc, g_buttonProc) &&
           RegisterSuperclass(instance, L"STATIC", kStaticTextClass, StaticTextProc, g_staticProc);
}

HFONT MessageFont()
{
    // Created on the first call and kept for the whole run, never deleted; the stock GUI font is
    // used when the metrics cannot be read.
    static HFONT font = nullptr;
    if (!font) {
        NONCLIENTMETRICSW metrics = {};
        metrics.cbSize = sizeof(metrics);
        font = ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)
                   ? ::CreateFontIndirectW(&metrics.lfMessageFont)
                   : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    }
    return font;
}
