#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "dialogs/import/linereader.h"

namespace {

struct Line {
  std::wstring text;
  LineFault fault;
  bool operator==(const Line& o) const { return text == o.text && fault == o.fault; }
};

std::vector<Line> ReadAll(ImportLineReader& r) {
  std::vector<Line> out;
  std::wstring line;
  LineFault fault;
  while (r.Next(line, fault)) out.push_back({line, fault});
  return out;
}

std::vector<Line> ReadBytes(const std::string& bytes) {
  ImportLineReader r;
  r.OpenBytes(bytes);
  return ReadAll(r);
}

std::vector<std::wstring> Texts(const std::vector<Line>& lines) {
  std::vector<std::wstring> out;
  for (const Line& l : lines) out.push_back(l.text);
  return out;
}

class TempFile {
 public:
  explicit TempFile(const std::string& bytes) {
    m_path = (std::filesystem::temp_directory_path() / ("linereader_" + std::to_string(::getpid()) + "_" +
                                                        std::to_string(s_next++) + ".txt"))
                 .string();
    std::FILE* f = std::fopen(m_path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  ~TempFile() { std::remove(m_path.c_str()); }
  const std::string& path() const { return m_path; }

 private:
  static inline int s_next = 0;
  std::string m_path;
};

std::string Utf16(const std::u16string& s, bool be) {
  std::string out;
  for (char16_t c : s) {
    char lo = char(c & 0xFF), hi = char(c >> 8);
    out += be ? hi : lo;
    out += be ? lo : hi;
  }
  return out;
}

}  // namespace

TEST(ImportLineReader, EndingsAndEncodings) {
  using V = std::vector<std::wstring>;
  EXPECT_EQ(Texts(ReadBytes("a\nb\r\nc\rd")), (V{L"a", L"b", L"c", L"d"}));
  EXPECT_EQ(Texts(ReadBytes("a\n\n\r\n\rb\n")), (V{L"a", L"", L"", L"", L"b"}));
  EXPECT_EQ(Texts(ReadBytes("")), V{});
  EXPECT_EQ(Texts(ReadBytes("\n")), V{L""});
  // Windows-1252: 0xE9 is é, 0x80 the euro sign.
  EXPECT_EQ(Texts(ReadBytes("caf\xE9 \x80\n")), V{L"caf\u00E9 \u20AC"});
  EXPECT_EQ(Texts(ReadBytes("\xEF\xBB\xBF" "caf\xC3\xA9\r\nx")), (V{L"caf\u00E9", L"x"}));
  EXPECT_EQ(Texts(ReadBytes("\xFF\xFE" + Utf16(u"caf\u00E9\r\nx\u20AC", false))), (V{L"caf\u00E9", L"x\u20AC"}));
  EXPECT_EQ(Texts(ReadBytes("\xFE\xFF" + Utf16(u"caf\u00E9\nx", true))), (V{L"caf\u00E9", L"x"}));
  // A stray mark at the start of the first line, after the file's own.
  EXPECT_EQ(Texts(ReadBytes("\xEF\xBB\xBF\xEF\xBB\xBF" "a\n\xEF\xBB\xBF" "b")), (V{L"a", L"\uFEFFb"}));
  // Each line whole, whatever the length of the one before it, text or Windows-1252 bytes.
  EXPECT_EQ(Texts(ReadBytes("abcdefgh\nabc\n\ncaf\xE9 \x80 long line\nx\xE9\nplain\nz")),
            (V{L"abcdefgh", L"abc", L"", L"caf\u00E9 \u20AC long line", L"x\u00E9", L"plain", L"z"}));
  // A CR or a NUL well into a long line, past the first sixteen bytes.
  const std::string late("0123456789abcdefghij\rklmnopqrstuvwxyz0123456789\n"
                         "0123456789abcdefghij\0zyxwvutsrqponmlkjihgfedcba\n", 96);
  EXPECT_EQ(ReadBytes(late), (std::vector<Line>{{L"0123456789abcdefghij", LineFault::None},
                                                {L"klmnopqrstuvwxyz0123456789", LineFault::None},
                                                {L"0123456789abcdefghij\u2400zyxwvutsrqponmlkjihgfedcba", LineFault::HasNul}}));
  ImportLineReader r;
  r.OpenBytes("\xFF\xFE" + Utf16(u"a", false));
  ReadAll(r);
  EXPECT_EQ(r.Encoding(), LineEncoding::Utf16LE);
}

TEST(ImportLineReader, LongLinesNulsAndChunkEdges) {
  std::string big(100 * 1024, 'x');
  auto lines = ReadBytes("h\n" + big + "\r\nt");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].text.size(), big.size());
  EXPECT_EQ(lines[2].text, L"t");

  // Over the limit: a failed line with its start, and reading goes on.
  std::string huge(ImportLineReader::kMaxLineChars + 10, 'y');
  lines = ReadBytes(huge + "\nnext\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].fault, LineFault::TooLong);
  EXPECT_EQ(lines[0].text.size(), ImportLineReader::kShownChars);
  EXPECT_EQ(lines[1], (Line{L"next", LineFault::None}));

  lines = ReadBytes(std::string("a\0b\nc\n", 6));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (Line{L"a\u2400b", LineFault::HasNul}));
  EXPECT_EQ(lines[1], (Line{L"c", LineFault::None}));
  lines = ReadBytes("\xFF\xFE" + Utf16(u"a", false) + std::string("\0\0", 2) + Utf16(u"\nb", false));
  EXPECT_EQ(lines[0].fault, LineFault::HasNul);
  EXPECT_EQ(lines[1].text, L"b");

  // From a file, in chunks: lines across chunk edges, a CR ending one chunk and its LF the next,
  // and a too long line spanning several chunks.
  const std::size_t chunk = std::size_t(1) << 20;
  std::string bytes(chunk - 1, 'a');
  bytes += "\r\nb";
  bytes += std::string(3 * chunk, 'c');
  bytes += "\nd";
  TempFile f(bytes);
  ImportLineReader fr;
  ASSERT_TRUE(fr.Open(f.path()));
  lines = ReadAll(fr);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text.size(), chunk - 1);
  EXPECT_EQ(lines[1].fault, LineFault::TooLong);
  EXPECT_EQ(lines[1].text.substr(0, 3), L"bcc");
  EXPECT_EQ(lines[2], (Line{L"d", LineFault::None}));
  EXPECT_FALSE(fr.ReadFailed());

  // The estimate of the lines to come, from the bytes the first ones took.
  ImportLineReader est;
  est.OpenBytes("aaaa\nbbbb\ncccc\ndddd\n");
  std::wstring l;
  LineFault lf;
  est.Next(l, lf);
  est.Next(l, lf);
  EXPECT_EQ(est.EstimateRemainingLines(2), 3u);  // two left, rounded up

  ImportLineReader missing;
  EXPECT_FALSE(missing.Open("/nonexistent/dir/file.csv"));
}

// Only a regular file is imported: a FIFO would block the open for ever, /dev/zero never end, a
// folder read nothing; each is refused at once with the reason. A file still growing is read as
// far as it reached when opened.
TEST(ImportLineReader, OnlyRegularFilesAreReadAndOnlyAsFarAsTheyReachedAtOpen) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("linereader_special_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string fifo = (dir / "fifo.csv").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  struct Row {
    std::string path;
    int err;
  } rows[] = {{fifo, EINVAL}, {"/dev/zero", EINVAL}, {dir.string(), EISDIR}, {(dir / "none").string(), ENOENT}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    ImportLineReader reader;
    errno = 0;
    EXPECT_FALSE(reader.Open(r.path));
    EXPECT_EQ(errno, r.err);
    std::wstring line;
    LineFault fault;
    EXPECT_FALSE(reader.Next(line, fault));
  }

  TempFile grows("a\nb\n");
  ImportLineReader reader;
  ASSERT_TRUE(reader.Open(grows.path()));
  std::FILE* f = std::fopen(grows.path().c_str(), "ab");
  std::fputs("c\nd\n", f);
  std::fclose(f);
  EXPECT_EQ(Texts(ReadAll(reader)), (std::vector<std::wstring>{L"a", L"b"}));
  std::filesystem::remove_all(dir);
}
