/*
 * Carries a script between its file and the editor's text, and notes the open tab for a restart.
 * Load gives raw bytes, and Decode turns them into text and reports which encoding it found. The
 * caller keeps that encoding and passes it to SaveEncoding, which may ask the user, and then hands
 * the result to Save. The functions share no state, and failures to load or save are raised as
 * events.
 */
#include "app/scripting/advisordoc.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "halvex/event.h"
#include "platform/text.h"
#include "uicontrols/files/filehelpers.h"

namespace fs = std::filesystem;

namespace advdoc {

// All trailing stars go before one is added, so repeated calls do not pile them up: "a**" gives
// "a*" when modified and "a" when not.
std::wstring Title(const std::wstring& name, bool modified) {
  std::wstring t = name;
  while (!t.empty() && t.back() == L'*') t.pop_back();
  if (modified) t += L'*';
  return t;
}

std::string Load(const std::wstring& path) {
  std::unique_ptr<char[]> data(CFile_Load2Memory(path.c_str(), kMaxScriptBytes));
  if (!data) Zypevent::ThrowZypevent();
  std::error_code ec;
  // If the size cannot be read, the length falls back to strlen, which stops at the first zero
  // byte.
  const std::uintmax_t size = fs::file_size(fs::path(plat::to_utf8(path)), ec);
  // the loader ends the bytes with zeros; the size tells where (a script may hold a zero byte)
  const std::size_t n = ec ? std::strlen(data.get()) : static_cast<std::size_t>(std::min<std::uintmax_t>(size, kMaxScriptBytes));
  return std::string(data.get(), n);
}

namespace {

// Checks the whole string, sequence by sequence; an empty string counts as valid.
bool ValidUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int more = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      more = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The sequence's last byte must lie inside the string: a three-byte lead at index 0 of a
    // two-byte string gives 0 + 2 >= 2 and is refused.
    if (i + static_cast<std::size_t>(more) >= s.size()) return false;
    for (int k = 1; k <= more; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((d & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      cp = (cp << 6) | (d & 0x3F);
    }
    // overlong forms, surrogates and values past the last code point
    static const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    // `least` is indexed by the number of following bytes; C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    if (cp < least[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(more) + 1;
  }
  return true;
}

// Windows-1252's 0x80-0x9F; the other bytes are their Latin-1 code points.
constexpr wchar_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only builds the event; the caller has to call Throw on it.
Zypevent* SaveError(const wchar_t* text, const std::wstring& path) {
  return Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"CWSAdvisorDoc::DoSave")
      ->Message(text, path.c_str())
      ->SetFParam(L"lpszFilename", QevmsgData(path));
}

}  // namespace

// Plain ASCII is valid UTF-8 and is reported as such. A lone E9 is not, so the whole text is then
// read as Windows-1252, one character for each byte, which cannot fail.
std::wstring Decode(const std::string& bytes, Encoding* read) {
  const bool utf8 = ValidUtf8(bytes);
  if (read) *read = utf8 ? Encoding::Utf8 : Encoding::Windows1252;
  if (utf8) return plat::from_utf8(bytes);
  std::wstring out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    out += (c >= 0x80 && c < 0xA0) ? kCp1252High[c - 0x80] : static_cast<wchar_t>(c);
  }
  return out;
}

std::optional<std::string> Encode(const std::wstring& text, Encoding as) {
  if (as == Encoding::Utf8) return plat::to_utf8(text);
  std::string out;
  out.reserve(text.size());
  for (const wchar_t c : text) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out += static_cast<char>(c);
      continue;
    }
    // The index gives the byte back: 0x20AC at index 0 becomes 0x80. Entries such as 0x0081 stand
    // for themselves, so those bytes survive a round trip too.
    const wchar_t* high = std::find(std::begin(kCp1252High), std::end(kCp1252High), c);
    if (high == std::end(kCp1252High)) return std::nullopt;
    out += static_cast<char>(0x80 + (high - std::begin(kCp1252High)));
  }
  return out;
}

// The text is encoded before the file is touched, so a character that does not fit leaves the file
// as it was.
void Save(const std::wstring& path, const std::wstring& text, Encoding as) {
  const std::optional<std::string> encoded = Encode(text, as);
  if (!encoded)
    SaveError(L"%s cannot be written in Windows-1252, the file's own encoding: it holds characters Windows-1252 lacks",
              path)
        ->Throw();
  const std::string& bytes = *encoded;
  const fs::path target(plat::to_utf8(path));
  std::error_code ec;
  if (fs::is_regular_file(target, ec)) {
    if (CFile_Memory2File(path.c_str(), bytes.data(), static_cast<DWORD>(bytes.size())) != 0) {
      // The helper's own event is preferred, as it can tell the cause; a general one is made only
      // when there is none.
      Zypevent* e = Zypevent::GetZypevent();
      if (!e) e = SaveError(L"WriteFile(%s) failed", path);
      e->Module_(L"CWSAdvisorDoc::DoSave")->Throw();
    }
    return;
  }
  // symlink_status does not follow links, so a dangling link counts as existing and is refused,
  // like a directory, where the rename below could replace the link.
  if (fs::exists(fs::symlink_status(target, ec))) SaveError(L"CreateFile(%s) failed", path)->Throw();
  // the file was removed meanwhile: the user asked to save, so it is written anew, whole
  const fs::path temp = target.parent_path() / (".~" + target.filename().string() + ".tmp");
  {
    // The temporary file lies in the target's folder, which keeps the rename within one directory.
    // The block closes the stream before the rename.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) SaveError(L"CreateFile(%s) failed", path)->Throw();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    // Tested after the flush, because buffered output may fail only then.
    if (!out) {
      out.close();
      fs::remove(temp, ec);
      SaveError(L"WriteFile(%s) failed", path)->Throw();
    }
  }
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    SaveError(L"WriteFile(%s) failed", path)->Throw();
  }
}

// UTF-8 is returned without a question, as Encode gives a result for it every time. The trial
// encoding is thrown away; Save encodes again.
std::optional<Encoding> SaveEncoding(const std::wstring& path, const std::wstring& text, Encoding read, Asker& asker) {
  if (Encode(text, read)) return read;
  const AskAnswer a = asker.Ask(path,
                                L"This script is not UTF-8: it was read as Windows-1252, and it now holds characters "
                                L"Windows-1252 cannot hold.\nSave it as UTF-8?\nNOTES: No leaves the file as it is; "
                                L"the changes stay in the editor.",
                                AskButtons::YesNo, AskIcon::Question);
  // Any answer but Yes means no save, so the caller must check for an empty result before calling
  // Save.
  if (a == AskAnswer::Yes) return Encoding::Utf8;
  return std::nullopt;
}

void RecordRestart(QevmsgField& workspaceRoot, const std::wstring& title, const std::wstring& path,
                   const std::wstring& mapRootName, bool active) {
  QevmsgField restarts(workspaceRoot.r_Attr().DeclareItem(L"Restarts"));
  QevmsgField entry(restarts.r_Desc().DeclareItem(title.c_str(), QevmsgData(path), 1));
  if (entry.IsVoid()) Zypevent::ThrowZypevent();
  entry.r_Attr().DeclareItem(L"$TabViewScriptPython", QevmsgData(std::int32_t{0}), 1);
  entry.r_Attr().DeclareItem(L"QVScriptsmapName", QevmsgData(mapRootName), 1);
  entry.r_Attr().DeclareItem(L"QVScriptsPathname", QevmsgData(path));
  // The key is written for the active tab alone, with the value 0, so its presence is the mark and
  // not its value.
  if (active) entry.r_Attr().DeclareItem(L"$TabViewActive", QevmsgData(std::uint64_t{0}));
}

}  // namespace advdoc
