/*
 * Checks CFile and CFileException against real files in a scratch folder. Open reports failure by
 * returning FALSE and filling an optional exception object. The constructor, Read, Write, Rename
 * and Remove instead throw heap-allocated CFileException pointers, which the catcher must free
 * with Delete. Other tests cover how the mode flags control creation, truncation, sharing and
 * handle inheritance, and how positions, lengths and names behave. The last test drives the
 * TRY/CATCH macros with CountingException, to check that a caught exception is freed exactly once,
 * after the last handler that sees it.
 */
#include "classlib/CFile.h"

#include <gtest/gtest.h>

#include "tests/support/ScratchFolder.h"

namespace {

class CFileTest : public ::testing::Test {
protected:
    scratch::Folder m_folder{L"classlib-test"};
};

TEST_F(CFileTest, OpenFailureAnswersFalseAndFillsTheException)
{
    CFile file;
    CFileException error;
    CString missing = m_folder.File(L"missing.bin").c_str();
    EXPECT_FALSE(file.Open(missing, CFile::modeRead | CFile::typeBinary, &error));
    // The raw OS error is kept in m_lOsError and is also mapped to a cause code.
    EXPECT_EQ(CFileException::fileNotFound, error.m_cause);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, error.m_lOsError);
    EXPECT_STREQ(missing, error.m_strFileName);
    // A failed Open leaves no handle behind.
    EXPECT_EQ(CFile::hFileNull, file.m_hFile);
    EXPECT_FALSE(file.Open(m_folder.File(L"no\\such\\folder.bin").c_str(), CFile::modeRead, &error));
    // A missing folder maps to badPath rather than fileNotFound.
    EXPECT_EQ(CFileException::badPath, error.m_cause);
    EXPECT_FALSE(file.Open(missing, CFile::modeRead));   // no exception object wanted

    wchar_t message[256];
    // error still holds the second failure, because the third Open had no exception object to
    // fill, so the message names folder.bin.
    EXPECT_TRUE(error.GetErrorMessage(message, 256));
    EXPECT_NE(nullptr, wcsstr(message, L"folder.bin"));
}

TEST_F(CFileTest, ConstructorThrowsWhenItCannotOpen)
{
    try {
        CFile file(m_folder.File(L"missing.bin").c_str(), CFile::modeRead);
        FAIL() << "no exception";
    } catch (CFileException* e) {
        EXPECT_EQ(CFileException::fileNotFound, e->m_cause);
        // The constructor's throw allocated the exception, and Delete frees it.
        e->Delete();
    }
}

TEST_F(CFileTest, WriteSeekReadAndLength)
{
    CFile file;
    ASSERT_TRUE(file.Open(m_folder.File(L"data.bin").c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary));
    file.Write("0123456789", 10);
    EXPECT_EQ(10u, file.GetPosition());
    EXPECT_EQ(10u, file.GetLength());
    // Seek returns the new position, counted from the start of the file.
    EXPECT_EQ(4u, file.Seek(4, CFile::begin));
    char buffer[16] = {};
    EXPECT_EQ(3u, file.Read(buffer, 3));
    EXPECT_STREQ("456", buffer);
    // Reading 3 bytes from 4 left the position at 7, so moving 2 forward lands on 9.
    EXPECT_EQ(9u, file.Seek(2, CFile::current));
    EXPECT_EQ(8u, file.Seek(-2, CFile::end));
    // From position 8 only bytes 8 and 9 remain, so a 16-byte request gets 2.
    EXPECT_EQ(2u, file.Read(buffer, 16));   // short read at the end
    EXPECT_EQ(0u, file.Read(buffer, 16));
    EXPECT_EQ(10u, file.SeekToEnd());
    file.SeekToBegin();
    EXPECT_EQ(0u, file.GetPosition());

    file.SetLength(4);
    EXPECT_EQ(4u, file.GetLength());
    EXPECT_EQ(4u, file.GetPosition());   // MFC leaves the position at the new end
    file.SetLength(6);   // growing pads with zeros
    file.Flush();
    file.Close();
    EXPECT_EQ(CFile::hFileNull, file.m_hFile);
    // The truncation kept 0123 and the growth added two zero bytes, six bytes in all.
    EXPECT_EQ(std::string("0123\0\0", 6), m_folder.Read(L"data.bin"));
}

TEST_F(CFileTest, CreateTruncatesUnlessNoTruncate)
{
    m_folder.Write(L"log.txt", "old\r\n");
    {
        // With modeNoTruncate, modeCreate opens the existing file unchanged, and SeekToEnd makes
        // the write append.
        CFile file(m_folder.File(L"log.txt").c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
        file.SeekToEnd();
        file.Write("new\r\n", 5);
    }   // the destructor closes it
    EXPECT_EQ("old\r\nnew\r\n", m_folder.Read(L"log.txt"));
    {
        // modeCreate alone truncates the existing file to zero bytes, even though nothing is
        // written.
        CFile file(m_folder.File(L"log.txt").c_str(), CFile::modeCreate | CFile::modeWrite);
    }
    EXPECT_EQ("", m_folder.Read(L"log.txt"));
    {
        // modeNoTruncate still creates a file that does not exist, starting empty.
        CFile file(m_folder.File(L"fresh.txt").c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
        EXPECT_EQ(0u, file.GetLength());
    }
}

TEST_F(CFileTest, ShareModes)
{
    CString path = m_folder.File(L"shared.bin").c_str();
    m_folder.Write(L"shared.bin", "x");
    CFileException error;
    {
        CFile reader(path, CFile::modeRead | CFile::shareDenyWrite);
        CFile another;
        // Both openers allow other readers and neither writes, so this second read-only open
        // succeeds.
        EXPECT_TRUE(another.Open(path, CFile::modeRead | CFile::shareDenyWrite));
        another.Close();
        // The first reader denies writing, so a write open fails even though this one denies
        // nothing.
        EXPECT_FALSE(another.Open(path, CFile::modeWrite | CFile::shareDenyNone, &error));
        EXPECT_EQ(CFileException::sharingViolation, error.m_cause);
    }
    {
        CFile exclusive(path, CFile::modeRead);   // shareCompat: nobody else may open it
        CFile another;
        EXPECT_FALSE(another.Open(path, CFile::modeRead | CFile::shareDenyNone, &error));
        EXPECT_EQ(CFileException::sharingViolation, error.m_cause);
    }
    {
        CFile open(path, CFile::modeReadWrite | CFile::shareDenyNone);
        CFile another;
        // Both opens deny nothing, so two read-write handles coexist.
        EXPECT_TRUE(another.Open(path, CFile::modeReadWrite | CFile::shareDenyNone));
    }
}

TEST_F(CFileTest, HandlesAreInheritableUnlessNoInherit)
{
    m_folder.Write(L"h.bin", "x");
    DWORD flags = 0;
    CFile inherited(m_folder.File(L"h.bin").c_str(), CFile::modeRead | CFile::shareDenyNone);
    // The CFile converts to its HANDLE here, which GetHandleInformation inspects.
    ASSERT_TRUE(GetHandleInformation(inherited, &flags));
    // Without modeNoInherit the handle is created inheritable.
    EXPECT_TRUE(flags & HANDLE_FLAG_INHERIT);
    CFile kept(m_folder.File(L"h.bin").c_str(), CFile::modeRead | CFile::shareDenyNone | CFile::modeNoInherit);
    ASSERT_TRUE(GetHandleInformation(kept, &flags));
    EXPECT_FALSE(flags & HANDLE_FLAG_INHERIT);
}

TEST_F(CFileTest, ReadAndWriteFailuresThrow)
{
    m_folder.Write(L"ro.bin", "abc");
    CFile reader(m_folder.File(L"ro.bin").c_str(), CFile::modeRead);
    try {
        // The handle was opened for reading only, so the write fails in the kernel with access
        // denied.
        reader.Write("x", 1);
        FAIL() << "no exception";
    } catch (CException* e) {
        // The handler catches the CException base, so the concrete type is checked with
        // dynamic_cast.
        CFileException* fileError = dynamic_cast<CFileException*>(e);
        ASSERT_NE(nullptr, fileError);
        EXPECT_EQ(ERROR_ACCESS_DENIED, fileError->m_lOsError);
        EXPECT_EQ(CFileException::accessDenied, fileError->m_cause);
        EXPECT_STREQ(m_folder.File(L"ro.bin").c_str(), fileError->m_strFileName);
        e->Delete();
    }
    CFile writer(m_folder.File(L"wo.bin").c_str(), CFile::modeCreate | CFile::modeWrite);
    char buffer[4];
    // Reading through a write-only handle throws as well.
    EXPECT_THROW(writer.Read(buffer, 4), CFileException*);
}

TEST_F(CFileTest, NamesOfTheOpenFile)
{
    CFile file(m_folder.File(L"image.win10.gho").c_str(), CFile::modeCreate | CFile::modeWrite);
    EXPECT_STREQ(m_folder.File(L"image.win10.gho").c_str(), file.GetFilePath());
    EXPECT_STREQ(L"image.win10.gho", file.GetFileName());
    // Only the final .gho is dropped from the title; the inner dot stays.
    EXPECT_STREQ(L"image.win10", file.GetFileTitle());
}

TEST_F(CFileTest, GetStatus)
{
    m_folder.Write(L"five.bin", "12345");
    CFileStatus status;
    ASSERT_TRUE(CFile::GetStatus(m_folder.File(L"five.bin").c_str(), status));
    EXPECT_EQ(5u, status.m_size);
    EXPECT_FALSE(status.m_attribute & CFile::directory);
    EXPECT_STREQ(m_folder.File(L"five.bin").c_str(), status.m_szFullName);
    // A nonzero FILETIME shows the modification time was filled in.
    EXPECT_NE(0u, status.m_mtime.dwLowDateTime | status.m_mtime.dwHighDateTime);

    SetFileAttributesW(m_folder.File(L"five.bin").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(CFile::GetStatus(m_folder.File(L"five.bin").c_str(), status));
    // Masking with system as well checks that only the two bits the test set come back.
    EXPECT_EQ(CFile::readOnly | CFile::hidden, status.m_attribute & (CFile::readOnly | CFile::hidden | CFile::system));
    SetFileAttributesW(m_folder.File(L"five.bin").c_str(), FILE_ATTRIBUTE_NORMAL);

    ASSERT_TRUE(CFile::GetStatus(m_folder.Path().c_str(), status));
    EXPECT_TRUE(status.m_attribute & CFile::directory);
    EXPECT_FALSE(CFile::GetStatus(m_folder.File(L"missing.bin").c_str(), status));
    // An empty path answers FALSE instead of throwing.
    EXPECT_FALSE(CFile::GetStatus(L"", status));
}

TEST_F(CFileTest, RenameAndRemove)
{
    m_folder.Write(L"a.bin", "a");
    // Rename and Remove are static and work on paths, with no open CFile.
    CFile::Rename(m_folder.File(L"a.bin").c_str(), m_folder.File(L"b.bin").c_str());
    EXPECT_EQ("a", m_folder.Read(L"b.bin"));
    CFile::Remove(m_folder.File(L"b.bin").c_str());
    CFileStatus status;
    EXPECT_FALSE(CFile::GetStatus(m_folder.File(L"b.bin").c_str(), status));
    try {
        // The file is already gone, so Remove throws instead of answering FALSE.
        CFile::Remove(m_folder.File(L"b.bin").c_str());
        FAIL() << "no exception";
    } catch (CFileException* e) {
        EXPECT_EQ(CFileException::fileNotFound, e->m_cause);
        e->Delete();
    }
    EXPECT_THROW(CFile::Rename(m_folder.File(L"none").c_str(), m_folder.File(L"other").c_str()), CFileException*);
}

// An exception that counts how often it is freed.
class CountingException : public CException {
public:
    // autoDelete tells Delete whether it may free the object; TRUE suits objects made with new.
    explicit CountingException(BOOL autoDelete = TRUE) : CException(autoDelete) {}
    static int s_freed;
    // Counts every destruction, whether it comes through Delete or from leaving scope.
    ~CountingException() override { ++s_freed; }
};
int CountingException::s_freed = 0;

TEST(CExceptionMacrosTest, CatchFreesTheExceptionAndThrowLastHandsItOn)
{
    CountingException::s_freed = 0;
    bool caught = false;
    TRY {
        throw new CountingException;
    }
    // CountingException is not a CFileException, so this handler is skipped and AND_CATCH takes
    // the exception.
    CATCH(CFileException, e) {
        ADD_FAILURE() << "wrong handler";
    }
    AND_CATCH(CException, e) {
        caught = e != nullptr;
    }
    END_CATCH
    EXPECT_TRUE(caught);
    // END_CATCH freed the handled exception exactly once.
    EXPECT_EQ(1, CountingException::s_freed);

    CountingException::s_freed = 0;
    TRY {
        TRY {
            THROW(new CountingException);
        }
        CATCH_ALL(e) {
            // THROW_LAST hands the same object on without freeing it.
            THROW_LAST();
        }
        END_CATCH_ALL
    }
    CATCH_ALL(e) {
        EXPECT_EQ(0, CountingException::s_freed);   // still alive in the outer handler
    }
    END_CATCH_ALL
    EXPECT_EQ(1, CountingException::s_freed);

    CountingException::s_freed = 0;
    {
        CountingException onStack(FALSE);
        onStack.Delete();   // not made with new: Delete leaves it alone
        EXPECT_EQ(0, CountingException::s_freed);
    }
    // Leaving the scope runs the destructor once, the only release for an object made on the
    // stack.
    EXPECT_EQ(1, CountingException::s_freed);
}

}  // namespace
