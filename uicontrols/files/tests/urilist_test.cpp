/*
 * Runs ParseUriList over a table of URI lists and compares the local paths it returns, in order.
 * Entries it can't use are left out without stopping the rest.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "uicontrols/files/dragdrop.h"

namespace {

std::string host_name() {
  // The zeroed array and the shorter size keep the name terminated even if it is cut. The table
  // needs it because a URI naming this host counts as local.
  char name[HOST_NAME_MAX + 1] = {};
  ::gethostname(name, sizeof name - 1);
  return name;
}

struct UriCase {
  const char* what;
  std::string text;
  std::vector<std::wstring> paths;
};

TEST(UriList, ParsesLocalFilePaths) {
  // The list ends at the embedded zero, so "garbage" never shows up. An array lets sizeof count
  // past that zero; minus one drops the literal's own terminator.
  static const char withZero[] = "  file:///t \r\nfile:///z\0garbage";
  // Escapes are decoded once: %2523 becomes %23, not a hash. A broken escape costs only its own
  // line, so /ok survives.
  const std::vector<UriCase> cases = {
      {"plain CRLF list", "file:///home/ann/a.pys\r\nfile:///home/ann/b.txt\r\n",
       {L"/home/ann/a.pys", L"/home/ann/b.txt"}},
      {"bare LF and no final line end", "file:///a\nfile:///b", {L"/a", L"/b"}},
      {"comments and blank lines", "# from the file manager\r\n\r\nfile:///x.pys\r\n  \r\n#file:///y\r\n", {L"/x.pys"}},
      {"percent escapes, spaces and UTF-8", "file:///home/ann/My%20Scripts/%C3%A9t%C3%A9%20%2523.pys\r\n",
       {L"/home/ann/My Scripts/\u00e9t\u00e9 %23.pys"}},
      {"escaped hash and question mark stay in the name", "file:///a%23b%3Fc\r\n", {L"/a#b?c"}},
      {"query and fragment are cut off", "file:///a/b.pys?x=1\r\nfile:///c#frag\r\n", {L"/a/b.pys", L"/c"}},
      {"localhost and this host", "file://localhost/l\r\nFILE://LOCALHOST/u\r\nfile://" + host_name() + "/h\r\n",
       {L"/l", L"/u", L"/h"}},
      {"single-slash form", "file:/single\r\n", {L"/single"}},
      {"other schemes and hosts are skipped", "http://example.com/a.pys\r\nfile://elsewhere.invalid/b\r\nsmb://s/c\r\n", {}},
      {"broken escapes are skipped", "file:///bad%zz\r\nfile:///short%4\r\nfile:///end%\r\nfile:///ok\r\n", {L"/ok"}},
      {"encoded zero is refused", "file:///a%00b\r\n", {}},
      {"relative and empty paths are refused", "file:relative\r\nfile://localhost\r\nfile:\r\n", {}},
      {"surrounding blanks and a closing zero byte", std::string(withZero, sizeof withZero - 1),
       {L"/t", L"/z"}},
      {"empty text", "", {}},
  };
  for (const UriCase& c : cases) EXPECT_EQ(ParseUriList(c.text), c.paths) << c.what;
}

}  // namespace
