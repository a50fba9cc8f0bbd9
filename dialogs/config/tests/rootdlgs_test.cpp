// The explorer roots' configuration dialogs over fake controls.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "dialogs/config/rootdlgs.h"
#include "dialogs/frame/fakecontrols.h"

namespace {

// One row per dialog class. make returns the base type, so a single loop can drive all four, whose
// box ids and captions differ.
struct Kind {
  const char* what;
  std::function<std::unique_ptr<ExplorerRootConfigureDlg>(const QevmsgField&)> make;
  int nameBox, descBox;
  const wchar_t* caption;
};

const Kind kKinds[] = {
    {"store", [](const QevmsgField& c) { return std::make_unique<QVStoreConfigureDlg>(c); }, 2045, 2046,
     L"Datastore Explorer Configuration Dialog"},
    {"folio", [](const QevmsgField& c) { return std::make_unique<QVFolioConfigureDlg>(c); }, 2131, 2132,
     L"Portfolio Explorer Configuration Dialog"},
    {"model", [](const QevmsgField& c) { return std::make_unique<QVModelConfigureDlg>(c); }, 2133, 2134,
     L"Modelstore Explorer Configuration Dialog"},
    {"advisors", [](const QevmsgField& c) { return std::make_unique<REDezavazConfigureDlg>(c); }, 2135, 2136,
     L"Python Advisors Explorer Configuration Dialog"},
};

TEST(RootConfigure, OpensOnTheDescriptionAndWritesOnlyItAtOK) {
  for (const Kind& k : kKinds) {
    // The pass without confirm stops after the opening checks and destroys the dialog, which
    // stands for Cancel.
    for (bool confirm : {false, true}) {
      QevmsgField root(L"Shares");
      QevmsgField config(root.r_Attr().DeclareItem(L"Config"));
      // A leftover setting that opening the dialog must remove, even if OK never follows.
      config.r_Attr().DeclareItem(L"Monitor4Update", QevmsgData(std::int32_t{1}));
      auto dlg = k.make(config);
      FakeControls fc(&dlg->Def());
      ScriptedAsker asker;
      dlg->Attach(fc, asker);
      dlg->m_name = L"Shares";
      dlg->OnInitDialog();
      EXPECT_EQ(fc.texts[k.nameBox], L"Shares") << k.what;
      EXPECT_EQ(fc.texts[k.descBox], L"<Description>") << k.what;
      EXPECT_EQ(fc.title, std::wstring(k.caption) + L" - Shares") << k.what;
      EXPECT_FALSE(config.r_Attr().Exists(L"Monitor4Update")) << k.what;
      // declared at once: it stays after Cancel
      EXPECT_STREQ(config.r_Attr().SelectItem(L"Description").c_wstr(), L"<Description>") << k.what;
      // The placeholder must be declared as text of this type, not merely read back as the right
      // string.
      EXPECT_EQ(config.r_Attr().SelectItem(L"Description").c_type(), hvx::kWText2);
      if (!confirm) continue;
      fc.Type(k.nameBox, L"Renamed");
      fc.Type(k.descBox, L"Big caps");
      EXPECT_TRUE(dlg->OnOK()) << k.what;
      EXPECT_STREQ(config.r_Attr().SelectItem(L"Description").c_wstr(), L"Big caps") << k.what;
      EXPECT_STREQ(root.c_name(), L"Shares") << "the name is never written";
      // Just "Description" is left: the leftover attribute is gone, and OK added neither an
      // attribute for the typed name nor a child node.
      EXPECT_EQ(config.r_Attr().GetCount(), 1u) << k.what;
      EXPECT_EQ(config.r_Desc().GetCount(), 0u) << k.what;
    }
  }
}

// The "Config" node stands alone here, with no root above it and no m_name set, and the dialog
// still opens.
TEST(RootConfigure, AStoredDescriptionWins) {
  QevmsgField config(L"Config");
  config.r_Attr().DeclareItem(L"Description", QevmsgData(L"Mine"));
  QVModelConfigureDlg dlg(config);
  FakeControls fc(&dlg.Def());
  ScriptedAsker asker;
  dlg.Attach(fc, asker);
  dlg.OnInitDialog();
  EXPECT_EQ(fc.texts[2134], L"Mine");
  // The map has an entry only for controls whose state was set, so a count of 0 means the dialog
  // neither enabled nor disabled the name box.
  EXPECT_EQ(fc.enabled.count(2133), 0u);
}

}  // namespace
