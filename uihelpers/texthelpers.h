// Stateless text helpers: case-blind search and replace, wildcard match, thousands separators, tab
// expansion, cutting at characters or endings.
#pragma once
#include <string>

using CString = std::wstring;

// The text after the first character of s that is one of chars; s when there is none.
CString CString_Extract(const CString& s, const wchar_t* chars);
// The text before the first character of s that is one of chars; s when there is none or it is first.
CString CString_Truncate(const CString& s, const wchar_t* chars);
// Index of sub in s compared in upper case; -1 when absent.
int CString_FindNocase(const CString& s, const CString& sub);
// Every occurrence of from, found ignoring case, replaced by to; inserted text is not searched again.
CString CString_ReplaceNC(const CString& s, const wchar_t* from, const wchar_t* to);
// Tabs expanded to the next multiple of width, columns counted from the start of the text.
CString CString_ReplaceTabs(const CString& s, unsigned width);
// 1 when s ends with end (exact case).
int CString_RightCompare(const CString& s, const wchar_t* end);
// When s ends with end, replaces that ending by newEnd and returns 1; else 0, s unchanged.
int CString_RightReplace(CString& s, const wchar_t* end, const wchar_t* newEnd);
// "1234567.891" -> "1,234,567.891"
CString CString_FormatwithCommas(const CString& s);
// Whole-text match: "*" any run, "?" one character but ".", "#" a run of digits.
bool CString_Wildcard(const CString& s, const wchar_t* pattern, int nocase);
