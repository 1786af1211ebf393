/*
 * ReadMessageBoxJournal cuts the journal into CRLF-ended lines and turns each into a NotedBox.
 * operator== compares all four fields, so a test can compare whole lists of boxes. PrintTo is what
 * GoogleTest uses to print a box in a failure message, with the text converted to UTF-8.
 */
#pragma once
// The message boxes VarnixSim.exe showed, read back from the journal that VARNIX_MESSAGE_BOX_JOURNAL
// names: type, auto-close flag, seconds and text, one box a line.
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>
#include "tests/support/ScratchFolder.h"
#include "tests/support/Utf8Text.h"

struct NotedBox {
    UINT type = 0;
    bool autoClose = false;
    int seconds = 0;
    std::wstring text;
};

inline bool operator==(const NotedBox& a, const NotedBox& b)
{
    return a.type == b.type && a.autoClose == b.autoClose && a.seconds == b.seconds && a.text == b.text;
}

inline void PrintTo(const NotedBox& box, std::ostream* out)
{
    char head[64];
    // The type is printed in hex with at least two digits. For example, type 0x40, auto-close on
    // and 5 seconds prints "0x40, auto-close 1, 5 s: ".
    std::snprintf(head, sizeof(head), "0x%02X, auto-close %d, %d s: ", box.type, box.autoClose ? 1 : 0, box.seconds);
    *out << head << testtext::Utf8(box.text);
}

inline std::vector<NotedBox> ReadMessageBoxJournal(const std::wstring& path)
{
    std::vector<NotedBox> boxes;
    const std::string bytes = scratch::ReadBytes(path);
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find("\r\n", at);
        end = end == std::string::npos ? bytes.size() : end;
        const std::string line = bytes.substr(at, end - at);
        // This skips the CRLF. For a last line without CRLF, end is the size, so at moves past the
        // size and the loop ends.
        at = end + 2;
        // type, auto-close, seconds, text: split by tabs; the text's backslash, CR and LF escaped.
        const size_t first = line.find('\t'), second = line.find('\t', first + 1), third = line.find('\t', second + 1);
        // A line with fewer than three tabs, such as an empty line, is skipped rather than read as
        // a box.
        if (third == std::string::npos)
            continue;
        NotedBox box;
        // The type field is hexadecimal; strtoul with base 16 takes it with or without a 0x
        // prefix.
        box.type = static_cast<UINT>(std::strtoul(line.substr(0, first).c_str(), nullptr, 16));
        box.autoClose = line.substr(first + 1, second - first - 1) == "1";
        box.seconds = std::atoi(line.substr(second + 1, third - second - 1).c_str());
        std::string text;
        for (size_t i = third + 1; i < line.size(); ++i) {
            // A backslash followed by r or n gives CR or LF, and a backslash before any other
            // character gives that character, so two backslashes give one. A backslash at the very
            // end of the line is kept as it is.
            if (line[i] == '\\' && i + 1 < line.size()) {
                ++i;
                text += line[i] == 'r' ? '\r' : line[i] == 'n' ? '\n' : line[i];
            } else {
                text += line[i];
            }
        }
        // The text is decoded from UTF-8 only after unescaping, so the escapes are always handled
        // as single bytes.
        box.text = testtext::FromUtf8(text);
        boxes.push_back(box);
    }
    return boxes;
}
