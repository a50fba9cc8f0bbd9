// Every command's wx id under the one rule (platform/wxids.h).
#include <map>
#include <string>

#include <wx/defs.h>

#include "app/shell/commandregistry.h"
#include "app/shell/commands.h"
#include "app/shell/tests/fixture.h"
#include "app/charts/tabcommands.h"
#include "platform/text.h"
#include "platform/wxids.h"

namespace {

// Each command of the registry (the frame's and tabs' rows, the chart panes', the explorers') has
// a wx id wx takes for a window or a menu item, outside wx's own ids unless it is one of the
// commands wx has an id for, read back as the same command and as no other.
TEST(CommandWxIds, EveryCommandHasAWxIdOfItsOwnReadBackAsItself) {
  std::map<int, UINT> owner;
  int checked = 0;
  auto check = [&](UINT id, const std::wstring& caption) {
    const std::string what = std::to_string(id) + " " + plat::to_utf8(caption);
    const int wx = CommandWxId(id);
    EXPECT_TRUE(wx > 0 && wx < 0x7FFF) << what << ": " << wx;
    bool own = false;
    for (const wxids::OwnWxId& o : wxids::kOwnWxIds) own = own || o.command == id;
    if (!own) {
      EXPECT_FALSE(wx >= wxID_LOWEST && wx <= wxID_HIGHEST) << what << ": one of wx's own ids, " << wx;
    }
    EXPECT_EQ(id, CommandFromWxId(wx)) << what;
    const auto [at, fresh] = owner.emplace(wx, id);
    EXPECT_TRUE(fresh || at->second == id) << what << " and " << at->second << " share " << wx;
    ++checked;
  };
  for (const std::vector<cmdreg::Row>* rows : {&cmdreg::Rows(), &cmdreg::PaneRows(), &cmdreg::ExplorerRows()})
    for (const cmdreg::Row& r : *rows)
      for (UINT id = r.id; id <= r.last; ++id) check(id, r.caption);
  for (UINT i = 0; i < 9; ++i) check(shellcmd::ID_FILE_MRU_FIRST + i, L"recent file");
  EXPECT_GT(checked, 1000);

  // the commands wx has ids for take them (its standard keys reach them); the rest go below 0x7FFF
  const struct {
    UINT command;
    int wx;
  } cases[] = {
      {shellcmd::ID_FILE_NEW, wxID_NEW},   {shellcmd::ID_FILE_SAVE, wxID_SAVE},   {shellcmd::ID_EDIT_COPY, wxID_COPY},
      {57635, wxID_CUT},                   {57637, wxID_PASTE},                   {shellcmd::ID_APP_EXIT_CMD, wxID_EXIT},
      {shellcmd::ID_FILE_MRU_FIRST, wxID_FILE1}, {shellcmd::ID_FILE_MRU_FIRST + 8, wxID_FILE9},
      {32953, 16569},  // Add Chart's RSI
      {charts::stackcmd::kRefresh, 40423 - 16384},
      {149, 149},  // below 0x7FFF: itself
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.wx, CommandWxId(c.command)) << c.command;
    EXPECT_EQ(c.command, CommandFromWxId(c.wx)) << c.command;
  }
  // a command posted under its own number is still itself
  EXPECT_EQ(33360u, CommandFromWxId(33360));
}

}  // namespace
