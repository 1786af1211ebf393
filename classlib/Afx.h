#pragma once
// Everything of our class library in one include, as afx.h / afxwin.h give it in MFC.
#include <windows.h>

#include "classlib/CString.h"
#include "classlib/CArray.h"
#include "classlib/CStringArray.h"
#include "classlib/CList.h"
#include "classlib/CMap.h"
#include "classlib/CFile.h"
#include "classlib/CStdioFile.h"
#include "classlib/CFileFind.h"
#include "classlib/CEvent.h"
