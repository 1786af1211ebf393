/*
 * Tests the buffered text file class against files written byte for byte into a scratch folder. It
 * covers how ReadString splits lines in text and binary mode, conversion through the ANSI code
 * page on read and write, LF to CR LF expansion, appending, exact positions when reads and writes
 * mix, and open failures. ReadLines is the shared helper: it writes the bytes, reopens them and
 * collects every line until ReadString reports the end.
 */
#include "classlib/CStdioFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"

namespace {

class CStdioFileTest : public ::testing::Test {
protected:
    // Writes the bytes to lines.txt, opens it for reading with any extra mode flags, and collects
    // lines until ReadString returns false; the 10000-line cap stops a ReadString that never
    // reports the end from looping forever.
    std::vector<std::wstring> ReadLines(const std::string& bytes, UINT extraFlags = 0)
    {
        m_folder.Write(L"lines.txt", bytes);
        CStdioFile file;
        EXPECT_TRUE(file.Open(m_folder.File(L"lines.txt").c_str(), CFile::modeRead | extraFlags));
        std::vector<std::wstring> lines;
        // Starts non-empty so the check after the loop proves that the final, failing ReadString
        // clears the line.
        CString line(L"not cleared");
        while (file.ReadString(line)) {
            lines.push_back(line.GetString());
            if (lines.size() > 10000)
                break;
        }
        EXPECT_TRUE(line.IsEmpty()) << "the end leaves the line empty";
        return lines;
    }

    scratch::Folder m_folder{L"classlib-test"};
};

struct LinesCase {
    std::string bytes;
    std::vector<std::wstring> lines;
};

TEST_F(CStdioFileTest, ReadStringSplitsTextModeLines)
{
    // The LF of that CR LF falls into the next block, and the expected lines show the CR is still
    // dropped across the block boundary.
    const std::string longLine(4095, 'x');   // its CR ends the first 4096-byte block
    const LinesCase cases[] = {
        {"a\r\nb\r\n", {L"a", L"b"}},
        {"a\nb\n", {L"a", L"b"}},
        {"a\r\nb", {L"a", L"b"}},            // last line without a line end
        {"", {}},
        {"\r\n", {L""}},
        {"a\n\nb", {L"a", L"", L"b"}},
        {"a\r\r\n", {L"a\r"}},               // only the CR of a CR LF goes
        {"x\r", {L"x\r"}},
        {"a\rb\n", {L"a\rb"}},
        {longLine + "\r\ny", {std::wstring(4095, L'x'), L"y"}},
    };
    // Each case goes through ReadLines without extra flags; the message shows at most the first 20
    // bytes so the long case stays readable.
    for (const LinesCase& c : cases)
        EXPECT_EQ(c.lines, ReadLines(c.bytes)) << "bytes: " << c.bytes.substr(0, 20);
}

TEST_F(CStdioFileTest, BinaryModeKeepsCarriageReturns)
{
    // With typeBinary the CR of a CR LF stays on the line, unlike the text-mode cases above,
    // because only the LF ends a line.
    EXPECT_EQ((std::vector<std::wstring>{L"a\r", L"b"}), ReadLines("a\r\nb", CFile::typeBinary));
}

TEST_F(CStdioFileTest, TextIsReadAndWrittenInTheAnsiCodePage)
{
    std::string ansi;
    const wchar_t* wide = nullptr;
    // The ANSI bytes for the same text differ per code page, so there are samples for two code
    // pages and the test skips under any other.
    switch (GetACP()) {
    case 1252: ansi = "caf\xE9"; wide = L"café"; break;
    case 936: ansi = "\xD6\xD0\xCE\xC4"; wide = L"中文"; break;
    default: GTEST_SKIP() << "no sample for code page " << GetACP();
    }
    EXPECT_EQ((std::vector<std::wstring>{wide}), ReadLines(ansi + "\r\n"));

    // The constructor form opens the file at once and, as the last test shows, throws a
    // CFileException pointer when opening fails.
    CStdioFile file(m_folder.File(L"out.txt").c_str(), CFile::modeCreate | CFile::modeWrite);
    file.WriteString(wide);
    file.Close();
    EXPECT_EQ(ansi, m_folder.Read(L"out.txt"));
}

TEST_F(CStdioFileTest, WriteStringTurnsLineFeedsIntoCrLfInTextModeOnly)
{
    {
        CStdioFile text(m_folder.File(L"text.txt").c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeText);
        text.WriteString(L"one\ntwo\n");
        text.WriteString(L"three\r\n");   // the C runtime writes CR CR LF for this too
        text.WriteString(L"");
    }
    // In text mode each LF becomes CR LF, so the CR LF passed in comes out as CR CR LF, and the
    // empty string adds nothing.
    EXPECT_EQ("one\r\ntwo\r\nthree\r\r\n", m_folder.Read(L"text.txt"));
    {
        CStdioFile binary(m_folder.File(L"binary.txt").c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        binary.WriteString(L"one\ntwo");
    }
    EXPECT_EQ("one\ntwo", m_folder.Read(L"binary.txt"));
}

TEST_F(CStdioFileTest, AppendsALineToAnExistingFile)
{
    m_folder.Write(L"history.txt", "2026-01-02-3-4\r\n");
    CStdioFile file;
    // modeCreate with modeNoTruncate opens the existing file without emptying it; SeekToEnd then
    // places the write after the existing line.
    ASSERT_TRUE(file.Open(m_folder.File(L"history.txt").c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite));
    file.SeekToEnd();
    CString line;
    line.Format(L"%d-%.2d-%.2d-%d-%d\n", 2026, 3, 7, 9, 5);
    file.WriteString(line);
    file.Close();
    // The LF from Format is written as CR LF, matching the line already in the file.
    EXPECT_EQ("2026-01-02-3-4\r\n2026-03-07-9-5\r\n", m_folder.Read(L"history.txt"));
}

TEST_F(CStdioFileTest, PositionsStayExactAroundTheReadBuffer)
{
    m_folder.Write(L"mixed.txt", "first\r\nsecond\r\nthird\r\n");
    CStdioFile file(m_folder.File(L"mixed.txt").c_str(), CFile::modeReadWrite);
    CString line;
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_STREQ(L"first", line);
    // 7 is the length of first plus its CR LF, so the position reports the logical offset after
    // the line, not how far the read buffer reached.
    EXPECT_EQ(7u, file.GetPosition());
    file.Write("SECOND", 6);   // lands where reading stopped
    // The write replaced second, so reading resumes at the CR LF right after it and yields an
    // empty line.
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_STREQ(L"", line);
    // After seeking back, the sequence re-reads first, takes the six overwritten bytes with Read,
    // then the empty rest of that line, then third, then the end.
    file.SeekToBegin();
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_STREQ(L"first", line);
    char bytes[6] = {};
    EXPECT_EQ(6u, file.Read(bytes, 6));
    EXPECT_EQ("SECOND", std::string(bytes, 6));
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_STREQ(L"", line);
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_STREQ(L"third", line);
    EXPECT_FALSE(file.ReadString(line));
    file.Close();
    // The whole file shows the six bytes replaced second in place without shifting anything after
    // it.
    EXPECT_EQ("first\r\nSECOND\r\nthird\r\n", m_folder.Read(L"mixed.txt"));
}

TEST_F(CStdioFileTest, OpenFailureAndConstructorFailure)
{
    CStdioFile file;
    CFileException error;
    // A failed Open returns false and fills the optional exception with the cause, while the
    // constructor form throws instead.
    EXPECT_FALSE(file.Open(m_folder.File(L"missing.txt").c_str(), CFile::modeRead, &error));
    EXPECT_EQ(CFileException::fileNotFound, error.m_cause);
    EXPECT_THROW(CStdioFile(m_folder.File(L"missing.txt").c_str(), CFile::modeRead), CFileException*);
}

}  // namespace
