// Text helpers: encodings, Windows-meaning printf formatting, case-blind compare, token splitting.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// UTF-8 <-> wide. Invalid input is replaced with U+FFFD, never rejected.
std::string to_utf8(std::wstring_view w);
std::wstring from_utf8(std::string_view s);

// UTF-16 <-> wide. Wide text is UTF-32 here; stored and wire forms are UTF-16LE.
std::u16string to_utf16(std::wstring_view w);
std::wstring from_utf16(std::u16string_view s);
// Appends the UTF-16LE bytes of w (no terminator); returns the count of UTF-16 units written.
std::size_t append_utf16le(std::string& out, std::wstring_view w);
// Reads count UTF-16 units of little-endian bytes (2*count bytes must be readable).
std::wstring read_utf16le(const void* bytes, std::size_t count);
// Number of UTF-16 units w needs (surrogate pairs count 2).
std::size_t utf16_length(std::wstring_view w);

// printf with the Windows wide-format meaning: in wformat "%s" is a wide string, "%hs" narrow,
// "%S" narrow, "%ls" wide, "%c" a wide char; "%I64i/%I64d/%I64u/%I64x" and "%lld" are 64-bit;
// "%I32" and "%I" are accepted. Widths, precision, flags and '*' work as in C. As on Windows,
// "%l" integers are 32-bit, "%p" prints 16 upper-case hex digits, '0' pads strings with zeros and
// "%n" writes nothing. A null string prints "(null)"; a precision bounds how far a string is read.
// Numbers always use '.' as the decimal point, whatever the process locale.
std::wstring wformat(const wchar_t* fmt, ...);
std::wstring vwformat(const wchar_t* fmt, va_list ap);
// The narrow counterpart: "%s" narrow, "%ls"/"%S" wide, same 64-bit forms.
std::string format(const char* fmt, ...);
std::string vformat(const char* fmt, va_list ap);

// Case-blind comparison: Unicode's simple case folding per code point, from a table built into the
// program, so the answer is the same under any process locale and whichever locales the machine
// has installed. Every case-blind comparison of the code base folds through fold_case.
wchar_t fold_case(wchar_t c);
int icompare(std::wstring_view a, std::wstring_view b);
bool iequals(std::wstring_view a, std::wstring_view b);
// Case-blind find; npos when absent.
std::size_t ifind(std::wstring_view hay, std::wstring_view needle, std::size_t from = 0);
std::wstring to_lower(std::wstring_view s);
std::wstring to_upper(std::wstring_view s);
std::string to_lower(std::string_view s);

// Splits at any of delims and drops empty tokens, like the class library's tokenizer:
// "|A.*||B.Con#|" with "|" gives {"A.*", "B.Con#"}.
std::vector<std::wstring> tokenize(std::wstring_view text, std::wstring_view delims);

std::wstring trim(std::wstring_view s);

}  // namespace plat
