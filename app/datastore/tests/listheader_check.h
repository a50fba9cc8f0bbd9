// Checks the owner-drawn header of a list tab: a serif face in which every caption fits the
// column width of its table with room on both sides, at the largest size up to 17 pixels that
// allows it.
#pragma once
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dcclient.h>

#include "app/datastore/listheader.h"
#include "platform/text.h"

inline void ExpectCaptionsFit(CListHeader& header, const std::vector<ListHeaderColumn>& cols) {
  ASSERT_EQ(header.GetItemCount(), static_cast<int>(cols.size()));
  for (int i = 0; i < header.GetItemCount(); ++i)
    EXPECT_EQ(header.GetItemFormat(i) & HDF_OWNERDRAW, HDF_OWNERDRAW) << i;
  wxClientDC dc(&header);
  auto over = [&](const wxFont& f) {
    dc.SetFont(f);
    int most = -1000;  // the largest overflow of a caption past its room
    for (const auto& c : cols) most = std::max(most, dc.GetTextExtent(wxString(c.caption)).x + 2 * kListHeaderPad - c.width);
    return most;
  };
  const wxFont font = header.GetFont();
  EXPECT_NE(plat::ifind(font.GetFaceName().ToStdWstring(), L"serif"), std::wstring_view::npos) << font.GetFaceName();
  EXPECT_LE(over(font), 0) << "a caption is cut";
  int px = 17;
  while (px > 8 && over(wxFont(wxFontInfo(wxSize(0, px)).FaceName(font.GetFaceName()))) > 0) --px;
  dc.SetFont(wxFont(wxFontInfo(wxSize(0, px)).FaceName(font.GetFaceName())));
  const wxSize expected = dc.GetTextExtent("Trade Value % of Total Month");
  dc.SetFont(font);
  EXPECT_EQ(dc.GetTextExtent("Trade Value % of Total Month"), expected) << "not the largest size that fits (" << px << " px)";
}
