/*
 * Decides where a file goes in the UD area from its upper-cased extension, and reads a write's
 * progress from the dots in a row of console cells.
 */
#include "usbmaker/UdFileTarget.h"

UdFileTarget ChooseUdFileTarget(const CString& name, const CString& filePath, const CString& bootDir,
                                const CString& grubDir, const CString& imgsDir)
{
    CString udName = name;
    if (udName.IsEmpty())
        udName = filePath.Mid(filePath.ReverseFind(L'\\') + 1);
    // Upper-casing makes the extension test ignore case, so "menu.lst" is stored as "MENU.LST"
    // under grubDir.
    udName.MakeUpper();
    const int dot = udName.ReverseFind(L'.');
    const CString extension = dot >= 0 ? udName.Mid(dot) : CString();
    UdFileTarget target;
    if (extension == L".ISO")
        target.udPath = bootDir + udName;
    else if (extension == L".IMG")
        target.udPath = imgsDir + udName;
    else if (extension == L".LST")
        target.udPath = grubDir + udName;
    else
        target.loadWhole = true;
    return target;
}

int ConsoleDotsPercent(const wchar_t* cells, int count)
{
    int dots = 0;
    for (int i = 0; i < count && i < 20; ++i) {
        if (cells[i] == L'.')
            ++dots;
    }
    // Each dot counts 5 %, and at most 20 cells are read, so the result stays within 0 to 100: 7
    // dots give 35.
    return dots * 5;
}
