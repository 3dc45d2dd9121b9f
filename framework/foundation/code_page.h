#pragma once
// Conversion of text between the program's ANSI code page (GBK), UTF-8 and wide text
// (std::wstring in the platform's wide encoding: UTF-32 here). Input ends at its first
// NUL; a null pointer reads as empty. A byte sequence that is not valid in the source,
// or a character the target lacks, is replaced and conversion goes on; a conversion
// that cannot run at all gives "". Any thread; keeps no state.

#include <string>

namespace Talvik {

std::string Utf8ToAnsi(const char* utf8);
std::string AnsiToUtf8(const char* ansi);
std::wstring Utf8ToWide(const char* utf8);
std::wstring AnsiToWide(const char* ansi);
std::string WideToAnsi(const wchar_t* wide);
std::string WideToUtf8(const wchar_t* wide);

}  // namespace Talvik
