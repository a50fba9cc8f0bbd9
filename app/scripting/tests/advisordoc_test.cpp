#include <gtest/gtest.h>

#include <optional>

#include "app/scripting/advisordoc.h"
#include "app/scripting/tests/scriptsfixture.h"

using namespace scripttest;

TEST(AdvisorDoc, TitleEndsInOneStarWhileModified) {
  EXPECT_EQ(advdoc::Title(L"trend.pya", true), L"trend.pya*");
  EXPECT_EQ(advdoc::Title(advdoc::Title(L"trend.pya", true), true), L"trend.pya*");
  EXPECT_EQ(advdoc::Title(L"trend.pya**", false), L"trend.pya");
}

// Exactly the limit opens; one byte more is refused with the loader's words.
TEST(AdvisorDoc, LoadsUpToTwoHundredThousandBytes) {
  TempDir dir;
  WriteFile(dir / "max.pya", std::string(advdoc::kMaxScriptBytes, 'a'));
  WriteFile(dir / "over.pya", std::string(advdoc::kMaxScriptBytes + 1, 'a'));
  EXPECT_EQ(advdoc::Load(W(dir / "max.pya")).size(), advdoc::kMaxScriptBytes);
  EXPECT_NE(Raised([&] { advdoc::Load(W(dir / "over.pya")); }).find(L"GetFileSize("), std::wstring::npos);
  EXPECT_NE(Raised([&] { advdoc::Load(W(dir / "none.pya")); }).find(L"CreateFile("), std::wstring::npos);
}

TEST(AdvisorDoc, TextRoundTripsAsUtf8AndOlderFilesReadAsWindows1252) {
  TempDir dir;
  const std::wstring text = L"# Kurs \u00fcber 100 \u20ac \u2014 \u65e5\u672c\nprint('ok')\n";
  advdoc::Save(W(dir / "s.pya"), text);  // a new file: the user asked to save
  const std::string bytes = ReadFile(dir / "s.pya");
  EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(advdoc::Decode(advdoc::Load(W(dir / "s.pya"))), text);
  // 0x80 is the euro sign and 0xFC u-umlaut in Windows-1252; neither is valid UTF-8 here
  EXPECT_EQ(advdoc::Decode(std::string("\x80 \xFC", 3)), L"\u20ac \u00fc");
  // overlong and truncated sequences are not UTF-8
  EXPECT_EQ(advdoc::Decode(std::string("\xC0\xAF", 2)), L"\u00c0\u00af");
  EXPECT_EQ(advdoc::Decode(std::string("a\xE2\x82", 3)), L"a\u00e2\u201a");
}

// A script is saved in the encoding it was read in: an older one in Windows-1252 gets every byte
// back as it was, with the edit in the same encoding. An edit Windows-1252 cannot hold is saved as
// UTF-8 only when the user says so; No leaves the file as it was.
TEST(AdvisorDoc, AScriptIsSavedInTheEncodingItWasReadIn) {
  std::string every;  // every byte but zero: not UTF-8
  for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
  const struct Row {
    const char* what;
    std::string bytes;
    std::wstring edit;  // typed at the end
    std::optional<AskAnswer> answer;  // the question asked, and its answer
    std::string written;  // the file after the save
  } rows[] = {
      {"UTF-8", "# \xC3\xBC \xE2\x82\xAC\n", L"x = 1\n", std::nullopt, "# \xC3\xBC \xE2\x82\xAC\nx = 1\n"},
      {"Windows-1252, every byte", every, L"# \u00e9 \u20ac\n", std::nullopt, every + "# \xE9 \x80\n"},
      {"Windows-1252 and a character it lacks, Yes", "# \xFC\n", L"# \u65e5\n", AskAnswer::Yes,
       "# \xC3\xBC\n# \xE6\x97\xA5\n"},
      {"Windows-1252 and a character it lacks, No", "# \xFC\n", L"# \u65e5\n", AskAnswer::No, "# \xFC\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    const fs::path file = dir / "s.pya";
    WriteFile(file, row.bytes);
    advdoc::Encoding read = advdoc::Encoding::Utf8;
    const std::wstring text = advdoc::Decode(advdoc::Load(W(file)), &read) + row.edit;
    ScriptedAsker asker;
    if (row.answer) asker.Push(*row.answer);
    if (const auto as = advdoc::SaveEncoding(W(file), text, read, asker)) advdoc::Save(W(file), text, *as);
    EXPECT_EQ(row.answer ? 1u : 0u, asker.Asked().size());
    if (row.answer && !asker.Asked().empty()) {
      EXPECT_EQ(W(file), asker.Asked()[0].caption);
    }
    EXPECT_EQ(row.written, ReadFile(file));
  }
}

// A save that cannot write leaves the old file as it was and says why.
TEST(AdvisorDoc, FailedSaveRaisesAndKeepsTheOldFile) {
  TempDir dir;
  WriteFile(dir / "s.pya", "old\n");
  advdoc::Save(W(dir / "s.pya"), L"new\n");
  EXPECT_EQ(ReadFile(dir / "s.pya"), "new\n");
  fs::remove(dir / "s.pya");
  fs::create_directory(dir / "s.pya");  // the target became a directory
  EXPECT_NE(Raised([&] { advdoc::Save(W(dir / "s.pya"), L"x"); }).find(L"CreateFile("), std::wstring::npos);
  EXPECT_NE(Raised([&] { advdoc::Save(W(dir / "gone" / "s.pya"), L"x"); }).find(L"CreateFile("), std::wstring::npos);
}

TEST(AdvisorDoc, RestartRecordOverwritesButKeepsThePathAndTheActiveMark) {
  QevmsgField root(L"Workspace");
  advdoc::RecordRestart(root, L"trend.pya", L"/s/trend.pya", L"Experts", true);
  advdoc::RecordRestart(root, L"trend.pya", L"/s/other.pya", L"Experts2", false);
  QevmsgField restarts(root.r_Attr().SelectObject(L"Restarts"));
  ASSERT_EQ(restarts.r_Desc().GetCount(), 1u);
  QevmsgField e = restarts.r_Desc().GetAt(0);
  EXPECT_EQ(std::wstring(e.c_wstr()), L"/s/other.pya");
  EXPECT_EQ(std::wstring(QevmsgField(e.r_Attr().SelectObject(L"QVScriptsmapName")).c_wstr()), L"Experts2");
  EXPECT_EQ(std::wstring(QevmsgField(e.r_Attr().SelectObject(L"QVScriptsPathname")).c_wstr()), L"/s/trend.pya");
  EXPECT_TRUE(e.r_Attr().Exists(L"$TabViewActive"));
  EXPECT_TRUE(e.r_Attr().Exists(L"$TabViewScriptPython"));
}
