#pragma once
// Checks of account names, passwords and player names against the length bounds of the
// Lua settings (bytes, inclusive, read at every call). Each gives 0 valid, 1 too short,
// 2 too long, 3 forbidden characters, tested in this order. Main thread only.

#include <string>

// "def_accountminlength", "def_accountmaxlength"; letters and digits only.
int CheckAccount(const char* text);
// "def_pswminlength", "def_pswmaxlength"; letters and digits only.
int CheckPsw(const char* text);
// "def_nameminlength", "def_namemaxlength"; valid GBK text without '"', which has no
// form in the stored Lua-style text that carries names, and without control bytes.
int CheckName(const char* text);
// The operator's text of a CheckPsw result.
std::string GetPswCheckText(int code);
