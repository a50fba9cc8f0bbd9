// The one line reader of the import dialogs: whole lines of any length ending in CR, LF or CRLF;
// bytes read as Windows-1252 unless the file opens with a byte-order mark for UTF-8, UTF-16LE or
// UTF-16BE. A line longer than kMaxLineChars, or holding a NUL, is handed out with a fault so the
// caller can show it as a failed row and read on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

enum class LineEncoding { Windows1252, Utf8, Utf16LE, Utf16BE };
enum class LineFault { None, TooLong, HasNul };

class ImportLineReader {
 public:
  static constexpr std::size_t kMaxLineChars = std::size_t(1) << 20;  // 1 MiB of characters
  static constexpr std::size_t kShownChars = 1024;  // kept of a line that is too long

  ImportLineReader() = default;
  ~ImportLineReader();
  ImportLineReader(const ImportLineReader&) = delete;
  ImportLineReader& operator=(const ImportLineReader&) = delete;

  // False (errno set) when the file cannot be opened.
  bool Open(const std::string& path);
  // Reads from memory instead of a file (the bytes are copied).
  void OpenBytes(std::string_view bytes);

  // The next line without its ending; false at the end. A too long line gives its first
  // kShownChars characters; a line holding a NUL gives its text with each NUL as U+2400.
  bool Next(std::wstring& line, LineFault& fault);

  LineEncoding Encoding() const { return m_encoding; }
  // The lines still to come, estimated from the bytes the given count of lines took; lets a
  // caller size its row list once.
  std::size_t EstimateRemainingLines(std::size_t linesSoFar) const;
  // The estimate with room for lines somewhat shorter than the first ones: a list sized short of
  // the file grows by doubling, into twice the fresh pages and a copy of every row.
  std::size_t RoomForRemainingLines(std::size_t linesSoFar) const {
    const std::size_t e = EstimateRemainingLines(linesSoFar);
    return e + e / 16 + 16;
  }
  bool ReadFailed() const { return m_readError; }

 private:
  bool Fill();  // more bytes into the buffer; false at the end of the input
  void DetectEncoding();
  void Decode(const char* b, std::size_t n, std::wstring& out) const;
  std::size_t UnitSize() const {
    return m_encoding == LineEncoding::Utf16LE || m_encoding == LineEncoding::Utf16BE ? 2 : 1;
  }

  std::FILE* m_file = nullptr;
  std::uint64_t m_size = 0;      // of the input
  std::uint64_t m_filled = 0;    // bytes read into the buffer so far
  std::vector<char> m_buf;
  std::size_t m_begin = 0, m_end = 0;
  bool m_eof = false;
  bool m_readError = false;
  bool m_started = false;
  bool m_first = true;
  LineEncoding m_encoding = LineEncoding::Windows1252;
};

// Opens the file for an import, or raises an error event of `module` naming the file with the
// system's reason.
void ImportLineReader_Open(ImportLineReader& reader, const std::wstring& path, const std::wstring& module);

// The Windows-1252 character of a byte.
wchar_t Windows1252ToWide(unsigned char b);
