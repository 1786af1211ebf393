/*
 * Builds the pre-write question as a dialog template in memory and runs it modally. ItemsOf picks
 * the children for the layout, BuildTemplate writes them through TemplateWriter, and QuestionProc
 * hooks the two answer buttons, fixes the children's order, sets the icon and only then the title.
 * g_question holds the open dialog from WM_INITDIALOG to WM_DESTROY, so EndQuestion and
 * IsQuestionOpen can work from outside the dialog procedure.
 */
#include "standins/ultraiso/QuestionDialog.h"
#include <vector>

namespace {
// The template's ordinal class values for a button and a static control, each written after a
// 0xFFFF marker.
const WORD kButtonAtom = 0x0080;
const WORD kStaticAtom = 0x0082;
const wchar_t kOriginalProcProperty[] = L"UltraIsoQuestionButtonProc";
const int kIconId = 100;
const int kTextId = 101;
// Set by WM_INITDIALOG and cleared by WM_DESTROY, so it is non-null exactly while a question is
// open.
HWND g_question = nullptr;

struct QuestionItem {
    WORD classAtom;
    DWORD style;
    short x, y, width, height;
    WORD id;
    std::wstring text;
};

class TemplateWriter {
public:
    void Word(WORD value) { m_bytes.push_back(value); }
    void Dword(DWORD value)
    {
        Word(LOWORD(value));
        Word(HIWORD(value));
    }
    void Text(const std::wstring& text)
    {
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        Word(0);
    }
    // Template items must start on a DWORD boundary; with WORD elements an odd count would leave
    // the next item two bytes off, so one padding word is added, which assumes the buffer itself
    // starts DWORD-aligned.
    void AlignDword()
    {
        if (m_bytes.size() % 2)
            Word(0);
    }
    const DLGTEMPLATE* Template() const { return reinterpret_cast<const DLGTEMPLATE*>(m_bytes.data()); }

private:
    std::vector<WORD> m_bytes;   // WORD-aligned by construction; DWORD alignment by AlignDword
};

void BuildTemplate(TemplateWriter& writer, const std::vector<QuestionItem>& items)
{
    // The header follows DLGTEMPLATE order: style, extended style, child count, x, y, then width
    // 232 and height 82 in dialog units; DS_SETFONT makes the 9-point size and font name below
    // part of the header.
    writer.Dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME | DS_CENTER | DS_SETFONT);
    writer.Dword(0);   // extended style
    writer.Word(static_cast<WORD>(items.size()));
    writer.Word(0);
    writer.Word(0);
    writer.Word(232);
    writer.Word(82);
    writer.Word(0);    // no menu
    writer.Word(0);    // the dialog class
    writer.Text(L"");   // titled once ready, so a driver can't find it half-built
    writer.Word(9);
    writer.Text(L"MS Shell Dlg");
    for (const QuestionItem& item : items) {
        writer.AlignDword();
        writer.Dword(item.style | WS_CHILD | WS_VISIBLE);
        writer.Dword(0);
        writer.Word(item.x);
        writer.Word(item.y);
        writer.Word(item.width);
        writer.Word(item.height);
        writer.Word(item.id);
        writer.Word(0xFFFF);
        writer.Word(item.classAtom);
        writer.Text(item.text);
        writer.Word(0);   // no creation data
    }
}

// Items come in the order the header promises (buttons, then icon, then text), which is also their
// creation and tab order; only the usual layout has the icon, so its text starts further right.
std::vector<QuestionItem> ItemsOf(QuestionLayout layout, const std::wstring& stickText)
{
    const std::wstring warning = L"警告：驱动器 " + stickText + L" 上的所有数据都会丢失！\r\n\r\n写入会丢失U盘上所有数据! 是否继续?";
    if (layout == QuestionLayout::kOther) {
        return {
            {kButtonAtom, BS_DEFPUSHBUTTON | WS_TABSTOP, 62, 60, 50, 14, IDYES, L"确定"},
            {kButtonAtom, BS_PUSHBUTTON | WS_TABSTOP, 120, 60, 50, 14, IDNO, L"取消"},
            {kStaticAtom, SS_LEFT, 12, 10, 208, 42, kTextId, warning},
        };
    }
    return {
        {kButtonAtom, BS_DEFPUSHBUTTON | WS_TABSTOP, 62, 60, 50, 14, IDYES, L"是(&Y)"},
        {kButtonAtom, BS_PUSHBUTTON | WS_TABSTOP, 120, 60, 50, 14, IDNO, L"否(&N)"},
        {kStaticAtom, SS_ICON, 12, 12, 21, 20, kIconId, L""},
        {kStaticAtom, SS_LEFT, 44, 10, 176, 42, kTextId, warning},
    };
}

// Like the write window's buttons, the answers take BM_CLICK themselves while the question is hidden.
LRESULT CALLBACK AnswerButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto original = reinterpret_cast<WNDPROC>(reinterpret_cast<LONG_PTR>(::GetPropW(button, kOriginalProcProperty)));
    if (message == BM_CLICK) {
        ::SendMessageW(::GetParent(button), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(button), BN_CLICKED),
                       reinterpret_cast<LPARAM>(button));
        return 0;
    }
    return ::CallWindowProcW(original, button, message, wParam, lParam);
}

// Called in template order: the children are then listed in it, whatever the system's z-order of
// new windows.
void KeepTemplateOrder(HWND child)
{
    ::SetWindowPos(child, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

INT_PTR CALLBACK QuestionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        g_question = dialog;
        for (int id : {IDYES, IDNO}) {
            HWND button = ::GetDlgItem(dialog, id);
            ::SetPropW(button, kOriginalProcProperty, reinterpret_cast<HANDLE>(::GetWindowLongPtrW(button, GWLP_WNDPROC)));
            ::SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AnswerButtonProc));
        }
        // Sending each child to the bottom in this order leaves them stacked in template order;
        // the other layout has no icon, hence the null check.
        for (int id : {IDYES, IDNO, kIconId, kTextId}) {
            if (HWND child = ::GetDlgItem(dialog, id))
                KeepTemplateOrder(child);
        }
        if (HWND icon = ::GetDlgItem(dialog, kIconId))
            ::SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IDI_QUESTION)), 0);
        ::SetWindowTextW(dialog, L"提示");
        return TRUE;
    }
    case WM_COMMAND:
        // IDCANCEL (Escape or the close box) counts as no, so the dialog only ever ends with IDYES
        // or IDNO.
        if (LOWORD(wParam) == IDYES || LOWORD(wParam) == IDNO || LOWORD(wParam) == IDCANCEL) {
            ::EndDialog(dialog, LOWORD(wParam) == IDYES ? IDYES : IDNO);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        for (int id : {IDYES, IDNO})
            ::RemovePropW(::GetDlgItem(dialog, id), kOriginalProcProperty);
        g_question = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}
}  // namespace

bool AskBeforeWrite(HWND owner, QuestionLayout layout, const std::wstring& stickText)
{
    TemplateWriter writer;
    BuildTemplate(writer, ItemsOf(layout, stickText));
    // DialogBoxIndirectParamW gives -1 when the dialog cannot be made, which counts as a no.
    const INT_PTR answer =
        ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), writer.Template(), owner, QuestionProc, 0);
    return answer == IDYES;
}

void EndQuestion()
{
    // Does nothing when no question is open; an ended question makes AskBeforeWrite return false.
    if (g_question)
        ::EndDialog(g_question, IDNO);
}

bool IsQuestionOpen()
{
    return g_question != nullptr;
}
