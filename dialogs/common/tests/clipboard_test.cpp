// A dialog's settings block through the real clipboard.
#include <gtest/gtest.h>

#include "dialogs/common/dlgcommon.h"
#include "halvex/halvex.h"
#include "platform/testing/wxtest.h"
#include "uihelpers/zypclipboard.h"

namespace {


// Has an attribute, a number and a text, so a copy that lost either the attributes or the children
// would show. Only the interval varies, to tell two copies apart.
QevmsgField Settings(double interval) {
  QevmsgField s(L"QVStoreOHLCvWebUpdateDlg");
  s.r_Attr().DeclareItem(L"Version", QevmsgData(std::int32_t{3}));
  s.DeclareItem(L"Interval", QevmsgData(interval));
  s.DeclareItem(L"Address", QevmsgData(L"https://example.invalid/<stockcode>"));
  return s;
}

TEST(SettingsBlock, CopiedTwiceTheSecondIsOnTheClipboardAndTheFormatIsRegisteredOnce) {
  // Holds only while no earlier test in the same process has copied a block, as the number is kept
  // once registered.
  EXPECT_EQ(QVDialog_ClipboardFormat(), 0u);
  EXPECT_EQ(QVDialog_Copy2Clipboard(nullptr, L"QVStoreOHLCvWebUpdateDlg", L"WebUpdate", Settings(1.5)), 1);
  const UINT format = QVDialog_ClipboardFormat();
  ASSERT_NE(format, 0u);
  // Clipboard format names ignore case, so registering the lower-case spelling has to give the
  // same number.
  EXPECT_EQ(format, Zypmsg_RegisterClipboardFormat(L"qvdialogwebformat"));
  EXPECT_EQ(QVDialog_Copy2Clipboard(nullptr, L"QVStoreOHLCvWebUpdateDlg", L"WebUpdate", Settings(2.5)), 1);
  EXPECT_EQ(QVDialog_ClipboardFormat(), format);

  // The paste replaces this name with the block's name and gives the node the kind word as its
  // value.
  QevmsgField pasted(L"Slot");
  ASSERT_TRUE(Zypmsg_Clipboard2Paste(nullptr, format, pasted));
  EXPECT_STREQ(pasted.c_name(), L"QVStoreOHLCvWebUpdateDlg");
  EXPECT_STREQ(pasted.c_wstr(), L"WebUpdate");
  EXPECT_EQ(pasted.SelectItem(L"Interval").c_double(), 2.5);
  EXPECT_STREQ(pasted.SelectItem(L"Address").c_wstr(), L"https://example.invalid/<stockcode>");
  EXPECT_EQ(pasted.r_Attr().SelectItem(L"Version").c_int(), 3);
}

}  // namespace
