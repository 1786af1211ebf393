#pragma once
// The encrypted text form of INI files: RC4 through the CryptoAPI under a password, written as
// upper-case hex. The server configuration, the task file, "softinfo.ini" and the MD5 key file
// share it with the installer inside WinPE and with the server, so the bytes must never change.
#include <windows.h>
#include "classlib/CString.h"

// The hex form of text (ANSI bytes of the thread's code page) under password; empty when any
// step fails. Equal texts give equal hex under one password.
CString EncryptToHex(const CString& text, const CString& password);
// The plain text of a hex form; other characters are skipped, an odd last digit is dropped.
// Empty when any step fails.
CString DecryptFromHex(const CString& hex, const CString& password);

// The input is copied into output and transformed there. outputLength: in, the buffer's size
// in bytes; out, the bytes produced. 1 on success, 0 on failure.
int Rc4EncryptBuffer(BYTE* output, DWORD* outputLength, const BYTE* input, DWORD inputLength,
                     const BYTE* password, DWORD passwordLength);
int Rc4DecryptBuffer(BYTE* output, DWORD* outputLength, const BYTE* input, DWORD inputLength,
                     const BYTE* password, DWORD passwordLength);

// Two hex digits (either case) per byte, high first, anything else skipped, an odd last digit
// dropped; a zero byte follows the bytes. output needs strlen(hex) / 2 + 1 bytes. Returns the
// byte count.
int HexToBytes(const char* hex, BYTE* output);

// One line on the debugger output with the system's text for the error.
void LogCryptError(LPCWSTR functionName, DWORD errorCode);
