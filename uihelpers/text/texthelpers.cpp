/*
 * Searches, cuts, rewrites and matches wide strings without keeping any state between calls.
 * Functions that return text build a new string or copy the input; one edits its argument in
 * place. Raw pattern and ending pointers go through a shared conversion that turns null into an
 * empty view, so null behaves like empty text. Case-blind work is left to the platform layer.
 */
#include "uihelpers/texthelpers.h"

#include <string_view>

#include "platform/text.h"

namespace {

std::wstring_view view(const wchar_t* p) { return p ? std::wstring_view(p) : std::wstring_view(); }

// ASCII digits only, so digits of other scripts neither get separators nor match "#".
bool is_digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

}  // namespace

CString CString_Extract(const CString& s, const wchar_t* chars) {
  std::size_t i = s.find_first_of(view(chars));
  if (i == CString::npos) return s;
  // A hit on the last character gives i + 1 == size, which substr accepts and answers with an
  // empty string.
  return s.substr(i + 1);
}

CString CString_Truncate(const CString& s, const wchar_t* chars) {
  std::size_t i = s.find_first_of(view(chars));
  if (i == CString::npos || i == 0) return s;
  return s.substr(0, i);
}

int CString_FindNocase(const CString& s, const CString& sub) {
  std::size_t i = plat::ifind(s, sub);
  return i == CString::npos ? -1 : int(i);
}

CString CString_ReplaceNC(const CString& s, const wchar_t* from, const wchar_t* to) {
  std::wstring_view f = view(from), t = view(to);
  // An empty pattern would match everywhere forever.
  if (f.empty() || plat::iequals(f, t)) return s;
  CString out;
  std::size_t at = 0;
  for (;;) {
    std::size_t hit = plat::ifind(s, f, at);
    if (hit == std::wstring_view::npos) break;
    out.append(s, at, hit - at);
    out.append(t);
    // Resuming past the match in s, not in out, keeps inserted text from being searched and
    // matches from overlapping.
    at = hit + f.size();
  }
  out.append(s, at, CString::npos);
  return out;
}

CString CString_ReplaceTabs(const CString& s, unsigned width) {
  if (width < 1) width = 1;
  CString out;
  out.reserve(s.size());
  for (wchar_t c : s) {
    if (c == L'\t') {
      // With width 4, "ab\t" has 2 columns filled and gets 2 spaces; a tab already on a stop gets
      // a full 4.
      std::size_t spaces = width - out.size() % width;
      out.append(spaces, L' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

int CString_RightCompare(const CString& s, const wchar_t* end) {
  std::wstring_view e = view(end);
  return std::wstring_view(s).ends_with(e) ? 1 : 0;
}

int CString_RightReplace(CString& s, const wchar_t* end, const wchar_t* newEnd) {
  std::wstring_view e = view(end);
  // An empty ending always matches, so newEnd is then simply appended.
  if (!std::wstring_view(s).ends_with(e)) return 0;
  s.resize(s.size() - e.size());
  s.append(view(newEnd));
  return 1;
}

CString CString_FormatwithCommas(const CString& s) {
  std::size_t dot = s.rfind(L'.');
  std::size_t intEnd = dot == CString::npos ? s.size() : dot;
  // From the end of the whole part: skip non-digits, then take the nearest run of digits.
  std::size_t runEnd = intEnd;
  while (runEnd > 0 && !is_digit(s[runEnd - 1])) --runEnd;
  std::size_t runStart = runEnd;
  while (runStart > 0 && is_digit(s[runStart - 1])) --runStart;
  if (runStart == runEnd) return s;
  CString out(s, 0, runStart);
  std::size_t len = runEnd - runStart;
  for (std::size_t i = 0; i < len; ++i) {
    // A comma goes in wherever a multiple of three digits remains: for "1234567" (len 7) that is
    // before i = 1 and i = 4, giving "1,234,567".
    if (i > 0 && (len - i) % 3 == 0) out.push_back(L',');
    out.push_back(s[runStart + i]);
  }
  out.append(s, runEnd, CString::npos);
  return out;
}

bool CString_Wildcard(const CString& s, const wchar_t* pattern, int nocase) {
  std::wstring_view p = view(pattern);
  std::size_t si = 0, pi = 0;
  const std::size_t n = s.size(), m = p.size();
  bool haveStar = false;
  std::size_t starPattern = 0, starText = 0;
  auto same = [nocase](wchar_t a, wchar_t b) {
    if (a == b) return true;
    return nocase && plat::fold_case(a) == plat::fold_case(b);
  };
  while (si < n) {
    bool ok = false;
    if (pi < m) {
      wchar_t pc = p[pi];
      if (pc == L'*') {
        if (pi + 1 == m) return true;  // a trailing "*" takes the rest at once
        haveStar = true;
        starPattern = ++pi;
        starText = si;
        continue;
      }
      if (pc == L'?') {
        ok = s[si] != L'.';
        if (ok) ++si;
      } else if (pc == L'#') {
        ok = is_digit(s[si]);
        while (si < n && is_digit(s[si])) ++si;  // all the digits, none given back
      } else {
        ok = same(s[si], pc);
        if (ok) ++si;
      }
      if (ok) {
        ++pi;
        continue;
      }
    }
    // On a mismatch, or when the pattern runs out early, the latest "*" takes one more character
    // and matching restarts behind it. "*ab" on "aab" fails at the second "a", then succeeds from
    // index 1.
    if (!haveStar) return false;
    pi = starPattern;
    si = ++starText;
  }
  return pi == m || (pi + 1 == m && p[pi] == L'*');
}
