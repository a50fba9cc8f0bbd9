// The properties pane on screen: every item kind shown and edited through the grid and the item
// dialogs, the value dialogs opened on records, the default pane and its guard.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <map>

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/radiobut.h>
#include <wx/propgrid/manager.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/settings.h>
#include <wx/uiaction.h>

#include "halvex/halvex.h"
#include "peer/core/zypeertarget.h"
#include "platform/msgsink.h"
#include "platform/oledate.h"
#include "platform/sync.h"
#include "platform/testing/wxtest.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uihelpers/gdirecords.h"

namespace {

// Answers the next modal dialog: once it runs, act on it, then press the button.
void AnswerNextModal(std::function<void(wxDialog&)> act, int button) {
  // Both values live on the heap because the lambda runs from the event loop after this function
  // has returned. The lambda holds a copy of the pointer to itself so that it can queue itself
  // again.
  auto tries = std::make_shared<int>(0);
  auto answer = std::make_shared<std::function<void()>>();
  *answer = [=] {
    // The last modal dialog in the list of top-level windows wins, so other open frames or
    // modeless dialogs are passed over.
    wxDialog* dlg = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) dlg = d;
    if (!dlg) {
      // The dialog may not have entered its modal loop yet, so the look is queued again for a
      // later turn of the loop. After the 500th look without a dialog it gives up and presses
      // nothing.
      if (++*tries < 500) wxTheApp->CallAfter(*answer);
      return;
    }
    if (act) act(*dlg);
    // The click is a made-up event sent straight to the dialog's handler, so no real mouse or
    // focus is needed. The button's id decides how the dialog ends, for example wxID_OK against
    // wxID_CANCEL.
    wxCommandEvent ev(wxEVT_BUTTON, button);
    ev.SetEventObject(dlg->FindWindow(button));
    dlg->GetEventHandler()->ProcessEvent(ev);
    *answer = nullptr;  // breaks the self-reference
  };
  // This only queues the answer. The caller must open the dialog afterwards, since it is the
  // dialog's own event loop that runs the queued call.
  wxTheApp->CallAfter(*answer);
}

// Gives the control with the id as the wanted type, or null when the dialog has no such window or
// it is of another type. The callers use the result without a check, so the type must match the
// control exactly.
template <class T>
T* Ctrl(wxDialog& d, int id) {
  return dynamic_cast<T*>(d.FindWindow(id));
}

// A named sink standing in for the runtime's: targets registered per code.
struct FakeSink {
  // Keyed by code, with repeats allowed, so several targets can listen to the same code.
  std::multimap<std::uint32_t, ZypeerTarget*> regs;
  // One entry for each target reached by a post, with the post's wParam. A post to a code nobody
  // registered leaves this empty, which is what the attach test relies on.
  std::vector<std::pair<ZypeerTarget*, std::uint64_t>> posts;
  // The registering, cancelling and posting calls capture this object, so it must outlive the
  // model that is given them. In the fixture it is a member, and TearDown destroys the pane before
  // the fixture goes.
  zprops::SinkOps Ops() {
    zprops::SinkOps o;
    o.create = [](const wchar_t*) { return 11u; };
    o.close = [](std::uint32_t) { return 1; };
    o.reg = [this](std::uint32_t, ZypeerTarget* t, std::uint32_t c) {
      regs.emplace(c, t);
      return 1;
    };
    o.cancel = [this](std::uint32_t, ZypeerTarget*, std::uint32_t c) {
      // Code 0 removes the registrations of all codes, any other code only its own, and the target
      // passed in is not looked at. Taking the iterator erase returns keeps the walk valid while
      // entries go.
      for (auto it = regs.begin(); it != regs.end();) it = (c == 0 || it->first == c) ? regs.erase(it) : std::next(it);
      return 1;
    };
    o.post = [this](std::uint32_t, std::uint32_t c, ZypeerTarget*, const QevmsgField&, std::uint64_t w, std::int64_t) {
      // The receivers come from the registrations, not from the target argument: with two targets
      // registered under the code, one post adds two entries.
      auto r = regs.equal_range(c);
      for (auto it = r.first; it != r.second; ++it) posts.emplace_back(it->second, w);
      return 1;
    };
    return o;
  }
};

GUID G(std::uint32_t n) {
  GUID g;
  g.Data1 = n;
  return g;
}
// Wraps a wide string as a value of the type kWText2, the type the URL test expects to find again
// after an edit.
QevmsgData Text(const wchar_t* t) { return QevmsgData(t, hvx::kWText2); }
// Stores the record's raw bytes, so the value's size is sizeof of the type passed. That size tells
// the records apart, for instance the 16-byte pen from the 28-byte one, so the argument must have
// the exact record type.
template <class T>
QevmsgData Rec(const T& r) {
  return QevmsgData::Bytes(&r, sizeof r);
}
// Reads a node's bytes back as a record. The copy is bounded by the shorter of the two sizes, so a
// value shorter than the record leaves the remaining fields zero instead of reading past its end.
template <class T>
T RecOf(const QevmsgField& f) {
  T r{};
  std::memcpy(&r, f.c_data().data(), std::min<std::size_t>(sizeof r, f.c_data().c_size()));
  return r;
}

// Gives each test a shown frame holding one pane, a recorder in place of the runtime's sinks, and
// a message queue that plays the owner window. Tests bind the pane to the owner's handle and then
// look at what arrives.
struct PaneFixture : ::testing::Test {
  wxFrame* frame = nullptr;
  CZypropertiesWnd* pane = nullptr;
  FakeSink sink;
  plat::MessageSink owner;

  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "Properties", wxPoint(0, 0), wxSize(560, 980));
    pane = new CZypropertiesWnd(L"");
    ASSERT_TRUE(pane->Create(frame));
    // Replaced before any test binds a target, so that registrations and posts go to the recorder.
    pane->Model().SetSinkOps(sink.Ops());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(pane, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    frame->Layout();
    PumpOnce();
  }
  void TearDown() override {
    // Destroy only marks the frame for deletion, and the event loop does the deleting. Pumping
    // until no top-level window is left keeps this pane from reaching into the next test.
    frame->Destroy();
    PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
  }
  // Empties the owner's queue and returns what was in it. Each call therefore sees only the
  // messages since the one before, and the counts in the tests depend on that.
  std::vector<MSG> Messages() {
    std::vector<MSG> out;
    MSG m;
    while (owner.Get(m)) out.push_back(m);
    return out;
  }
  // Presses the button of a button item and answers its dialog.
  void EditThroughButton(wxPGProperty* p, std::function<void(wxDialog&)> act, int button) {
    wxPropertyGrid* grid = pane->GetGridCtrl();
    // The grid makes an item's editor controls when the item is selected, so the button does not
    // exist before this step.
    grid->SelectProperty(p, true);
    PumpOnce();
    wxWindow* btn = grid->GetEditorControlSecondary();
    // A failure here leaves only this helper, not the calling test, which goes on to its own
    // checks.
    ASSERT_NE(btn, nullptr);
    // Must be queued before the click: the click's handler opens the dialog and does not return
    // until it is closed, so nothing after it could answer.
    AnswerNextModal(std::move(act), button);
    wxCommandEvent click(wxEVT_BUTTON, btn->GetId());
    click.SetEventObject(btn);
    btn->GetEventHandler()->ProcessEvent(click);
    PumpOnce();
  }
};

// The colour item offers "Other..." (the full colour dialog) and "Default" beside its colour list;
// "Default" writes the button-face colour into the owner's node and tells the owner.
TEST_F(PaneFixture, ColourItemDefaultButtonTakesTheButtonFaceColour) {
  QevmsgField tree(L"Chart");
  // PushBack returns a handle to the node in the tree, not a copy of its value. That is why the
  // test can read the edited colour through the same variable later.
  QevmsgField nColor = tree.r_Desc().PushBack(L"Colour", QevmsgData(std::uint32_t(0x3060C0)));
  pane->CreatePropList(G(2), owner.handle(), 0x80A5);
  // A null parent puts the item at the top level of the grid.
  auto* item = pane->AddItem_COLOR(nullptr, nColor, L"Colour", L"Line colour");
  ASSERT_NE(dynamic_cast<CMFCPropertyGridColorProperty*>(item), nullptr);
  wxPropertyGrid* grid = pane->GetGridCtrl();
  grid->SelectProperty(item, true);
  PumpOnce();
  auto* buttons = dynamic_cast<wxPGMultiButton*>(grid->GetEditorControlSecondary());
  ASSERT_NE(buttons, nullptr) << "no buttons beside the colour list";
  ASSERT_EQ(buttons->GetCount(), 2u);
  EXPECT_EQ(buttons->GetButton(0)->GetLabel(), "Other...");
  EXPECT_EQ(buttons->GetButton(1)->GetLabel(), "Default");
  Messages();  // only what the click brings counts

  const std::uint32_t face = ZypColourFromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  // If the theme's button face equalled the starting colour, the button would change nothing and
  // the checks below would prove nothing.
  ASSERT_NE(face, 0x3060C0u) << "the test needs a button face unlike the starting colour";
  wxCommandEvent click(wxEVT_BUTTON, buttons->GetButtonId(1));
  click.SetEventObject(buttons->GetButton(1));
  buttons->GetButton(1)->GetEventHandler()->ProcessEvent(click);
  PumpOnce();
  EXPECT_EQ(nColor.c_uint(), face);
  // The node and the grid item hold the colour separately, so both are checked.
  EXPECT_EQ(ZypColourFromWx(static_cast<wxColourProperty*>(item)->GetVal().m_colour), face);
  EXPECT_FALSE(Messages().empty()) << "the owner was not told of the change";
}

TEST_F(PaneFixture, ShowsEveryItemKindAndEditsValuesThroughTheGrid) {
  QevmsgField tree(L"Chart");
  LOGPENcrx pencrx{};
  // Each record gets values that can be told apart in its fields, and opacities within the range
  // the dialogs accept, so opening a dialog does not change them by clamping.
  pencrx.lp.lopnStyle = 1;
  pencrx.lp.lopnWidth.x = 2;
  pencrx.lp.lopnColor = 0x0000C0;
  pencrx.opacity = 200;
  LOGPEN pen{};
  pen.lopnStyle = 2;
  pen.lopnWidth.x = 1;
  pen.lopnColor = 0xFFFFFFFF;  // all bits: drawn black
  LOGBRUSHcrx brush{};
  brush.lb.lbStyle = 2;
  brush.lb.lbColor = 0x00A000;
  brush.lb.lbHatch = 4;
  brush.opacity = 128;
  brush.enabled = 1;
  LOGFONTcrx font = zprops::DefaultGuiFontcrx();
  font.textColor = 0x800000;
  LOGFONTW lf = zprops::DefaultGuiFont();

  // The nodes belong to the owner's tree, and the items added below edit them in place. Each
  // handle stays usable for reading the result of an edit.
  QevmsgField nPlain = tree.r_Desc().PushBack(L"Periods", QevmsgData(std::int32_t(14)));
  QevmsgField nSpin = tree.r_Desc().PushBack(L"Smoothing", QevmsgData(std::int32_t(3)));
  QevmsgField nColor = tree.r_Desc().PushBack(L"Colour", QevmsgData(std::uint32_t(0x3060C0)));
  QevmsgField nFont = tree.r_Desc().PushBack(L"Font", Rec(lf));
  QevmsgField nFontcrx = tree.r_Desc().PushBack(L"LabelFont", Rec(font));
  QevmsgField nPen = tree.r_Desc().PushBack(L"Grid", Rec(pen));
  QevmsgField nPencrx = tree.r_Desc().PushBack(L"Line", Rec(pencrx));
  QevmsgField nBrush = tree.r_Desc().PushBack(L"Fill", Rec(brush));
  QevmsgField nCsv = tree.r_Desc().PushBack(L"Levels", Text(L"23.6,38.2,61.8"));
  QevmsgField nUrl = tree.r_Desc().PushBack(L"Wiki", Text(L"https://example.org/ma"));
  QevmsgField nEnum = tree.r_Desc().PushBack(L"Method", QevmsgData(std::uint32_t(2)));
  QevmsgField nBnum = tree.r_Desc().PushBack(L"Align", QevmsgData(std::uint32_t(0x41)));
  QevmsgField nDate = tree.r_Desc().PushBack(L"Start", QevmsgData::Date(plat::OleDateTime(2024, 3, 7)));

  pane->CreatePropList(G(1), owner.handle(), 0x80A5);
  auto* head = pane->AddGroup_HEADING(nullptr, L"Moving average", L"Settings of the indicator");
  pane->AddGroup(head, L"2.1", L"Version", L"Read-only row");
  auto* plain = pane->AddItem(head, nPlain, L"Periods", L"Bars averaged");
  pane->AddItem_SPIN(head, nSpin, 1, 10, L"Smoothing", L"Spin from 1 to 10");
  pane->AddItem_COLOR(head, nColor, L"Colour", L"Line colour");
  pane->AddItem_FONT(head, nFont, L"Font", L"Platform font");
  pane->AddItem_FONTcrx(head, nFontcrx, L"Label font", L"Stored font with colour");
  pane->AddItem_PEN(head, nPen, L"Grid pen", L"Plain pen");
  pane->AddItem_PENcrx(head, nPencrx, L"Line pen", L"Pen with opacity");
  auto* brushItem = pane->AddItem_BRUSHcrx(head, nBrush, L"Fill", L"Brush with opacity");
  pane->AddItem_CSV(head, nCsv, L"Levels", L"Comma-separated");
  pane->AddItem_URL(head, nUrl, L"Wiki", L"Reference page");
  auto* en = dynamic_cast<CMFCPropertyGridEnumProperty*>(pane->AddItem_ENUM(head, nEnum, L"Method", L"Averaging"));
  ASSERT_NE(en, nullptr);
  en->AddOptionEnum(L"Simple", 1);
  en->AddOptionEnum(L"Exponential", 2);
  en->AddOptionEnum(L"Weighted", 3);
  // The options have to be in place first, because the value is looked up among them. Here 2
  // belongs to "Exponential", so it comes back; a value without an option would give 0.
  EXPECT_EQ(en->SetBMask(nEnum.c_uint()), 2u);
  auto* bn = dynamic_cast<CMFCPropertyGridBnumProperty*>(pane->AddItem_BNUM(head, nBnum, L"Align", L"Vertical place"));
  ASSERT_NE(bn, nullptr);
  bn->AddOptionBMask(L"Top", 128);
  bn->AddOptionBMask(L"Middle", 32);
  bn->AddOptionBMask(L"Bottom", 64);
  // The node holds 0x41, which is 64 + 1. The 64 belongs to "Bottom" and is returned, while bit 1
  // belongs to no option and is kept aside for writing back.
  EXPECT_EQ(bn->SetBMask(nBnum.c_uint()), 64u);
  pane->AddItem_OleDateTime(head, nDate, L"Start", L"First bar");
  pane->SetComboTag(L"MA(14)");
  pane->GetGridCtrl()->ExpandAll();
  pane->GetGridCtrl()->Refresh();
  PumpOnce();

  wxPropertyGrid* grid = pane->GetGridCtrl();
  EXPECT_EQ(grid->GetPropertyValueAsString(bn), "Bottom");
  EXPECT_EQ(grid->GetPropertyValueAsString(en), "Exponential");
  // The text joins the style and the opacity: style 2 reads as "Hatched" and opacity 128 as
  // "(128u)".
  EXPECT_EQ(grid->GetPropertyValueAsString(brushItem), "Hatched(128u)");
  EXPECT_EQ(pane->GetComboBox()->GetStringSelection(), "MA(14)");

  // A look at the pane for people: the whole test display, taken while the pane is shown.
  if (const char* shot = std::getenv("VANTELO_PROPS_SHOT")) {
    // The picture is taken of the screen, so the frame has to be really visible first. This branch
    // runs only when the environment variable is set.
    PumpUntil([&] { return frame->IsShownOnScreen(); });
    // Clicked like a user would, so the description area shows the item's text.
    const wxRect r = grid->GetPropertyRect(brushItem, brushItem);
    wxUIActionSimulator sim;
    sim.MouseMove(grid->ClientToScreen(wxPoint(r.x + 40, r.y + r.height / 2)));
    sim.MouseClick();
    // The simulated click arrives through the event loop, so the selection is waited for, with a
    // limit, rather than read at once.
    PumpUntil([&] { return grid->GetSelection() == brushItem; }, 3000);
    PumpOnce();
    const std::string cmd = std::string("import -window root '") + shot + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }

  // A plain value: the owner's node holds it when the message comes.
  grid->ChangePropertyValue(plain, 21L);
  PumpOnce();
  EXPECT_EQ(nPlain.c_int(), 21);
  auto msgs = Messages();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].message, 0x80A5u);
  // The message carries the position of the edited node, by which the owner can tell which of its
  // values changed.
  EXPECT_EQ(static_cast<std::uint64_t>(msgs[0].wParam), nPlain.GetZypos());

  // The bit-mask item keeps the bits none of its options owns.
  grid->ChangePropertyValue(bn, 0L);  // "Top"
  PumpOnce();
  // "Top" gives 128, and the kept bit 1 is added: 128 + 1 is 0x81. The old 64 of "Bottom" is gone
  // because an option owns it.
  EXPECT_EQ(nBnum.c_uint(), 0x81u);
  // The grid takes the index of the choice, not its value: index 2 is the third option,
  // "Weighted", whose value is 3.
  grid->ChangePropertyValue(en, 2L);  // "Weighted"
  PumpOnce();
  EXPECT_EQ(nEnum.c_uint(), 3u);
  // One message for each of the two edits above, since the queue was last emptied after the plain
  // value.
  EXPECT_EQ(Messages().size(), 2u);

  // The brush through its dialog.
  EditThroughButton(brushItem, [](wxDialog& d) { Ctrl<wxSpinCtrl>(d, IDC_OPACITY_SPIN)->SetValue(99); }, wxID_OK);
  EXPECT_EQ(RecOf<LOGBRUSHcrx>(nBrush).opacity, 99u);
  // Only the opacity was touched in the dialog, so the hatch code must come through the round trip
  // unchanged.
  EXPECT_EQ(RecOf<LOGBRUSHcrx>(nBrush).lb.lbHatch, 4u);
  msgs = Messages();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(static_cast<std::uint64_t>(msgs[0].wParam), nBrush.GetZypos());
  EXPECT_EQ(grid->GetPropertyValueAsString(brushItem), "Hatched(99u)");
  // Cancel changes nothing and tells nobody.
  EditThroughButton(brushItem, [](wxDialog& d) { Ctrl<wxSpinCtrl>(d, IDC_OPACITY_SPIN)->SetValue(50); }, wxID_CANCEL);
  EXPECT_EQ(RecOf<LOGBRUSHcrx>(nBrush).opacity, 99u);
  EXPECT_TRUE(Messages().empty());
  // Back to the value it was shown with: not a change.
  EditThroughButton(brushItem, [](wxDialog& d) { Ctrl<wxSpinCtrl>(d, IDC_OPACITY_SPIN)->SetValue(128); }, wxID_OK);
  // The comparison is with the 128 the item was created with, not with the 99 written last. No
  // message is sent, although the item's text follows the dialog.
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(grid->GetPropertyValueAsString(brushItem), "Hatched(128u)");
}

TEST_F(PaneFixture, ConfirmingAButtonDialogNotifiesOnlyWhenTheValueDiffersFromTheInitial) {
  // Width 2 and opacity 100 lie within the dialog's limits, and the flag already has its OK value.
  // An untouched OK therefore gives back exactly the same bytes, which the first check below
  // needs.
  LOGPENcrx pen{};
  pen.lp.lopnWidth.x = 2;
  pen.opacity = 100;
  pen.flag = 1;  // what the dialog writes on OK
  QevmsgField tree(L"T");
  QevmsgField n = tree.r_Desc().PushBack(L"Pen", Rec(pen));
  QevmsgField url = tree.r_Desc().PushBack(L"Url", Text(L"https://a.example"));
  pane->CreatePropList(G(1), owner.handle(), 0x80A5);
  auto* item = pane->AddItem_PENcrx(nullptr, n, L"Pen", L"");
  auto* urlItem = pane->AddItem_URL(nullptr, url, L"Url", L"");
  PumpOnce();

  EditThroughButton(item, nullptr, wxID_OK);  // unchanged
  EXPECT_TRUE(Messages().empty());
  EditThroughButton(item, [](wxDialog& d) { Ctrl<wxRadioButton>(d, IDC_PEN_DASH)->SetValue(true); }, wxID_OK);
  // Choosing the dash button changes the style from 0 to 1, so the record now differs from the one
  // the item started with.
  EXPECT_EQ(Messages().size(), 1u);
  EXPECT_EQ(RecOf<LOGPENcrx>(n).lp.lopnStyle, 1u);
  EXPECT_EQ(RecOf<LOGPENcrx>(n).flag, 1u);
  EditThroughButton(item, nullptr, wxID_OK);  // still differs from the initial pen
  // Nothing was changed in this round, yet a message comes, because the dashed pen is still
  // compared with the solid one from the start.
  EXPECT_EQ(Messages().size(), 1u);

  EditThroughButton(urlItem, [](wxDialog& d) { Ctrl<wxTextCtrl>(d, IDC_TEXT_EDIT)->SetValue("https://b.example"); },
                    wxID_OK);
  EXPECT_STREQ(url.c_wstr(), L"https://b.example");
  // The edit must replace the text without changing the value's type.
  EXPECT_EQ(url.c_type(), hvx::kWText2);
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(PaneFixture, AttachedTreeEditsReachOnlyTheAttachingWindow) {
  ZypeerTarget former;
  // Binds the pane to a target first, so that the attach below has a binding to end. Without it
  // the empty list of posts would prove nothing.
  pane->CreatePropList(&former, G(1), 3057);
  QevmsgField tree(L"Explorer");
  QevmsgField v = tree.r_Desc().PushBack(L"Depth", QevmsgData(std::int32_t(3)));
  pane->AttachPropList(&tree, owner.handle(), 0x80A7);
  PumpOnce();
  // Attaching builds the rows itself and hands back no item, so the row is found by the node
  // position it stands for.
  wxPGProperty* row = nullptr;
  for (wxPropertyGridIterator it = pane->GetGridCtrl()->GetIterator(); !it.AtEnd(); ++it)
    if (ZypItemPos(*it) == v.GetZypos()) row = *it;
  ASSERT_NE(row, nullptr);
  pane->GetGridCtrl()->ChangePropertyValue(row, 8L);
  PumpOnce();
  EXPECT_EQ(v.c_int(), 8);
  // The former target is told nothing: its binding ended when the tree was attached, and only the
  // window gets the message.
  EXPECT_TRUE(sink.posts.empty());
  auto msgs = Messages();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].message, 0x80A7u);
}

TEST_F(PaneFixture, DefaultPaneGuardAndEmptying) {
  ASSERT_EQ(CZypropertiesWnd::GetDefaultWnd(), pane);
  ZypeerTarget t1, t2;
  QevmsgField tree(L"T");
  QevmsgField v = tree.r_Desc().PushBack(L"V", QevmsgData(std::int32_t(1)));
  {
    SafeZypropsConfig first;
    ASSERT_EQ(first.CreatePropList(&t1, G(1), 3057), pane);
    // A guard counts as loaded only when both the target and the GUID match what the pane shows
    // now, so another target with the same GUID is refused.
    EXPECT_TRUE(first.IsLoaded(&t1, G(1)));
    EXPECT_FALSE(first.IsLoaded(&t2, G(1)));
    SafeZypropsConfig second;
    // Taking over the same pane replaces the first guard's target and GUID. From here on the first
    // guard no longer speaks for the pane's content.
    second.CreatePropList(&t2, G(2), 3057);
    pane->AddItem(nullptr, v, L"V", L"");
    pane->SetComboTag(L"Second");
    first.Release();  // the pane no longer shows the first owner: its content stays
    EXPECT_EQ(pane->GetGridCtrl()->GetRoot()->GetChildCount(), 1u);
    EXPECT_TRUE(second.IsLoaded(&t2, G(2)));
    CZypropertiesWnd::EmptyDefaultWnd();
    // Emptying gives the pane a new GUID, so the guard that filled it stops matching even though
    // it was never released.
    EXPECT_FALSE(second.IsLoaded(&t2, G(2)));
    EXPECT_EQ(pane->GetGridCtrl()->GetRoot()->GetChildCount(), 0u);
    EXPECT_EQ(pane->GetComboBox()->GetCount(), 0u);
  }
  // A second default pane takes over; destroying it leaves none.
  auto* other = new CZypropertiesWnd(nullptr);
  ASSERT_TRUE(other->Create(frame));
  other->Model().SetSinkOps(sink.Ops());
  EXPECT_EQ(CZypropertiesWnd::GetDefaultWnd(), other);
  SafeZypropsConfig guard;
  EXPECT_EQ(guard.CreatePropList(&t1, G(3), 3057), other);
  delete other;
  // The fixture's pane still exists, but the default does not fall back to it: after the newest
  // pane is deleted there is none.
  EXPECT_EQ(CZypropertiesWnd::GetDefaultWnd(), nullptr);
  SafeZypropsConfig late;
  // With no default pane the guard returns null, and the calls on it below must still work.
  EXPECT_EQ(late.CreatePropList(&t1, G(4), 3057), nullptr);
  EXPECT_FALSE(late.IsLoaded(&t1, G(3)));
  guard.Release();  // its pane is gone: nothing to do
}

TEST_F(PaneFixture, LayoutPlacesComboAboveGrid) {
  frame->SetClientSize(400, 600);
  frame->Layout();
  PumpOnce();
  // Called directly so that the positions are up to date before they are measured.
  pane->AdjustLayout();
  const wxRect combo = pane->GetComboBox()->GetRect();
  // The grid sits inside its manager, so the manager's rectangle is the one to measure against the
  // pane.
  const wxRect grid = pane->GetGridCtrl()->GetParent()->GetRect();
  EXPECT_EQ(combo.x, 0);
  EXPECT_EQ(combo.y, 0);
  EXPECT_EQ(combo.width, pane->GetClientSize().x);
  // A gap of 12 pixels separates the combo box from the grid.
  EXPECT_EQ(grid.y, combo.height + 12);
  // GetBottom names the last row of pixels inside the rectangle, hence the client height minus
  // one.
  EXPECT_EQ(grid.GetBottom(), pane->GetClientSize().y - 1);
}

// A short pane (a 1024×700 window) keeps most of its height for the rows; the description's
// height is the user's once they drag the sash above it, through later resizes; a font reads as
// its face and size, short enough for the value column.
TEST_F(PaneFixture, RowsKeepTheRoomAndTheDescriptionKeepsTheDraggedHeight) {
  QevmsgField tree(L"Chart");
  QevmsgField nFont = tree.r_Desc().PushBack(L"LabelFont", Rec(zprops::DefaultGuiFontcrx()));
  std::vector<QevmsgField> nodes;
  for (int i = 0; i < 12; ++i) nodes.push_back(tree.r_Desc().PushBack(plat::wformat(L"Row%i", i).c_str(), QevmsgData(i)));
  pane->CreatePropList(G(1), owner.handle(), 0x80A5);
  auto* head = pane->AddGroup_HEADING(nullptr, L"Legend", L"Header settings");
  auto* font = pane->AddItem_FONTcrx(head, nFont, L"Title Font", L"Font of the code and name");
  for (std::size_t i = 0; i < nodes.size(); ++i) pane->AddItem(head, nodes[i], plat::wformat(L"Row %i", int(i)).c_str(), L"A row");
  pane->GetGridCtrl()->ExpandAll();
  // Small enough that the combo box, the rows and the description compete for the height; with
  // plenty of room the limits below would hold anyway.
  frame->SetClientSize(280, 300);
  frame->Layout();
  PumpOnce();
  pane->AdjustLayout();
  PumpOnce();
  wxPropertyGrid* grid = pane->GetGridCtrl();
  auto* manager = dynamic_cast<wxPropertyGridManager*>(grid->GetParent());
  ASSERT_NE(nullptr, manager);
  // Integer division counts whole rows only, so a row cut off at the bottom does not help to reach
  // six.
  EXPECT_GE(grid->GetClientSize().y / grid->GetRowHeight(), 6) << "rows room: " << grid->GetClientSize().y;
  // The description may take a quarter of the manager's height, with one pixel allowed for
  // rounding.
  EXPECT_LE(manager->GetDescBoxHeight(), manager->GetClientSize().y / 4 + 1);

  // the user drags the sash between the rows and the description up by 30 pixels
  const int desc = manager->GetDescBoxHeight();
  // Two pixels below the last pixel of the grid lies on the sash, where a press starts a drag
  // instead of selecting a row.
  const int sashY = grid->GetRect().GetBottom() + 2;
  // Sends mouse events straight to the manager, so the drag needs no real pointer. The left button
  // is reported as held for every type except the release.
  auto mouse = [&](wxEventType type, int y) {
    wxMouseEvent e(type);
    e.SetPosition(wxPoint(manager->GetClientSize().x / 2, y));
    e.m_leftDown = type != wxEVT_LEFT_UP;
    e.SetEventObject(manager);
    manager->GetEventHandler()->ProcessEvent(e);
  };
  mouse(wxEVT_MOTION, sashY);
  mouse(wxEVT_LEFT_DOWN, sashY);
  mouse(wxEVT_MOTION, sashY - 15);
  mouse(wxEVT_MOTION, sashY - 30);
  mouse(wxEVT_LEFT_UP, sashY - 30);
  PumpOnce();
  const int dragged = manager->GetDescBoxHeight();
  // The drag covers 30 pixels, but more than 20 is enough, which leaves room for rounding and
  // snapping. It also makes sure the height really changed before the resize is tested.
  ASSERT_GT(dragged, desc + 20) << "the sash did not move";
  // A different size forces a new layout, the step that could put the description back to its
  // default height.
  frame->SetClientSize(290, 320);
  frame->Layout();
  PumpOnce();
  pane->AdjustLayout();
  EXPECT_EQ(dragged, manager->GetDescBoxHeight()) << "a resize undid the user's height";

  // A semicolon would mean the full font description is shown instead of the short face and size.
  const wxString shown = font->GetDisplayedString();
  EXPECT_EQ(wxString::npos, shown.find(';')) << shown;
  // the text after the swatch (about 20 pixels) and the margins
  EXPECT_LE(grid->GetTextExtent(shown).x + 32, grid->GetState()->GetColumnWidth(1)) << shown;
}

TEST_F(PaneFixture, FillingThreeHundredItems) {
  QevmsgField tree(L"Big");
  std::vector<QevmsgField> nodes;
  for (int i = 0; i < 300; ++i)
    nodes.push_back(tree.r_Desc().PushBack(plat::wformat(L"Item%i", i).c_str(), QevmsgData(std::int32_t(i))));
  LOGPENcrx pen{};
  pen.lp.lopnWidth.x = 1;
  // Every third node gets a pen record, in step with the loop below, where the same indexes become
  // pen items.
  for (int i = 0; i < 300; i += 3) nodes[i].SetData(Rec(pen));
  pane->CreatePropList(G(9), owner.handle(), 0x80A5);
  const auto t0 = std::chrono::steady_clock::now();
  CMFCPropertyGridProperty* head = nullptr;
  for (int i = 0; i < 300; ++i) {
    // Index 0 opens a group too, so the parent is set before the first item. Groups start at 0,
    // 25, 50 and so on, twelve in all.
    if (i % 25 == 0) head = pane->AddGroup_HEADING(nullptr, plat::wformat(L"Group %i", i / 25).c_str(), L"");
    if (i % 3 == 0)
      pane->AddItem_PENcrx(head, nodes[i], L"Pen", L"");
    else if (i % 3 == 1)
      pane->AddItem_SPIN(head, nodes[i], 0, 1000, L"Spin", L"");
    else
      pane->AddItem(head, nodes[i], L"Value", L"");
  }
  pane->GetGridCtrl()->ExpandAll();
  // Forces the pending paint to happen now, so the time includes drawing. The time is printed, not
  // checked, because it depends on the machine.
  pane->GetGridCtrl()->Update();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::printf("filled the pane with 300 items in %.1f ms\n", ms);
  // One entry in the pane's own tree for each item with a value; the twelve headings add none.
  EXPECT_EQ(pane->Model().OwnTree().r_Desc().GetCount(), 300u);
}

// --- dialogs -------------------------------------------------------------------------------------------

struct DialogTest : ::testing::Test {
  void TearDown() override { PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }); }
};

TEST_F(DialogTest, BrushDialogClampsAndWritesBackOnlyOnOK) {
  // Gives the record put in, the buttons and opacity the dialog must open with, and the style it
  // must write back. The opacity is held between 10 and 255.
  struct Row {
    std::uint32_t style, opacity;
    std::uint64_t hatch;
    int styleButton, hatchButton, spin;
    std::uint32_t styleAfterOK;
  } rows[] = {
      {0, 5, 0, 4, 4, 10, 0},      // opacity 5 opens at 10; hatch 0 is "Horizontal"
      {2, 300, 4, 1, 1, 255, 2},   // 300 opens at 255
      {5, 128, 3, 0, 0, 128, 5},   // "DiB Pattern"
      {7, 40, 99, 0, 0, 40, 5},    // unknown style and hatch pick the first buttons
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.style);
    LOGBRUSHcrx b{};
    b.lb.lbStyle = r.style;
    b.lb.lbHatch = r.hatch;
    b.opacity = r.opacity;
    b.enabled = 1;
    const LOGBRUSHcrx before = b;
    {
      // The dialog is given a pointer to the record here, so comparing the bytes afterwards shows
      // that Cancel writes nothing back.
      CBrushDialog dlg(&b, 0, nullptr);
      EXPECT_EQ(dlg.StyleButton(), r.styleButton);
      EXPECT_EQ(dlg.HatchButton(), r.hatchButton);
      EXPECT_EQ(dlg.Opacity(), r.spin);
      AnswerNextModal([](wxDialog& d) { Ctrl<wxCheckBox>(d, IDC_ENABLE_BRUSH)->SetValue(false); }, wxID_CANCEL);
      EXPECT_EQ(dlg.DoModal(), wxID_CANCEL);
      EXPECT_EQ(std::memcmp(&b, &before, sizeof b), 0);
    }
    CBrushDialog dlg(b, nullptr);
    AnswerNextModal(nullptr, wxID_OK);
    ASSERT_EQ(dlg.DoModal(), wxID_OK);
    const LOGBRUSHcrx& out = *dlg.GetCurrentBrush();
    EXPECT_EQ(out.lb.lbStyle, r.styleAfterOK);
    // Hatch codes 0 to 5 come back as they were. The unknown 99 opened on the first button, whose
    // code is 3, and that is what OK writes.
    EXPECT_EQ(out.lb.lbHatch, r.hatch <= 5 ? r.hatch : 3u);
    EXPECT_EQ(out.opacity, static_cast<std::uint32_t>(r.spin));
    EXPECT_EQ(out.enabled, 1u);
  }
}

TEST_F(DialogTest, PenDialogsClampStyleWidthAndOpacity) {
  // The first three rows are pens with opacity, with widths from 1 to 80; the others are plain
  // pens, with widths from 1 to 20. For example, width 90 opens at 80 in the first kind, and 25
  // opens at 20 in the second.
  struct Row {
    bool crx;
    std::uint32_t style;
    std::int32_t width;
    std::uint32_t opacity;
    int styleIndex, thickness, spinOpacity;
  } rows[] = {
      {true, 1, 0, 300, 1, 1, 255},  {true, 7, 90, 5, 0, 80, 10},  {true, 4, 33, 77, 4, 33, 77},
      {false, 7, 0, 0, -1, 1, 0},    {false, 3, 25, 0, 3, 20, 0},   {false, 0, 4, 0, 0, 4, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.crx << " style " << r.style);
    LOGPENcrx p{};
    p.lp.lopnStyle = r.style;
    // The second part of the width is set to 5 so that the check for 0 after OK proves the dialog
    // clears it.
    p.lp.lopnWidth = {r.width, 5};
    p.lp.lopnColor = 0x123456;
    p.opacity = r.opacity;
    const LOGPENcrx before = p;
    if (r.crx) {
      CPencrxDialog dlg(p, nullptr);
      EXPECT_EQ(dlg.StyleIndex(), r.styleIndex);
      EXPECT_EQ(dlg.Thickness(), r.thickness);
      EXPECT_EQ(dlg.Opacity(), r.spinOpacity);
      AnswerNextModal(nullptr, wxID_CANCEL);
      EXPECT_EQ(dlg.DoModal(), wxID_CANCEL);
      EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
      // The same dialog object is opened again after Cancel, so the cancelled round must leave it
      // fit for use.
      AnswerNextModal(nullptr, wxID_OK);
      ASSERT_EQ(dlg.DoModal(), wxID_OK);
      const LOGPENcrx& out = *dlg.GetCurrentPen();
      // Style 7 is unknown and opens on index 0, so OK writes 0; styles up to 4 are kept.
      EXPECT_EQ(out.lp.lopnStyle, r.style <= 4 ? r.style : 0u);
      EXPECT_EQ(out.lp.lopnWidth.x, r.thickness);
      EXPECT_EQ(out.lp.lopnWidth.y, 0);
      EXPECT_EQ(out.lp.lopnColor, 0x123456u);
      EXPECT_EQ(out.opacity, static_cast<std::uint32_t>(r.spinOpacity));
      EXPECT_EQ(out.flag, 1u);
    } else {
      CPenDialog dlg(&p.lp, 0, nullptr, nullptr);
      EXPECT_EQ(dlg.StyleIndex(), r.styleIndex);
      EXPECT_EQ(dlg.Thickness(), r.thickness);
      AnswerNextModal(nullptr, wxID_OK);
      ASSERT_EQ(dlg.DoModal(), wxID_OK);
      // Here the unknown style 7 opens with no choice at all, index -1, and still gives style 0 on
      // OK.
      EXPECT_EQ(dlg.GetCurrentPen()->lopnStyle, r.style >= 1 && r.style <= 4 ? r.style : 0u);
      EXPECT_EQ(dlg.GetCurrentPen()->lopnWidth.x, r.thickness);
      // The caller's record stays as it was even after OK; the result is taken from GetCurrentPen.
      EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
    }
  }
}

TEST_F(DialogTest, TextDialogsKeepTheTextOnCancelAndLimitIt) {
  for (bool csv : {true, false}) {
    // Both dialogs share a base class, so the same steps run on each.
    std::unique_ptr<CZypTextDialog> dlg;
    if (csv)
      dlg = std::make_unique<CSVDialog>(L"1,2,3", nullptr);
    else
      dlg = std::make_unique<CURLDialog>(L"https://a.example", 0, nullptr, nullptr);
    const std::wstring before = dlg->m_text;
    AnswerNextModal([](wxDialog& d) { Ctrl<wxTextCtrl>(d, IDC_TEXT_EDIT)->SetValue("changed"); }, wxID_CANCEL);
    EXPECT_EQ(dlg->DoModal(), wxID_CANCEL);
    EXPECT_EQ(dlg->m_text, before);
    AnswerNextModal(
        [](wxDialog& d) {
          auto* edit = Ctrl<wxTextCtrl>(d, IDC_TEXT_EDIT);
          // Fills the field to exactly 255 characters, so that the text typed after it is the
          // first to go over the limit.
          edit->SetValue(wxString(255, 'x'));
          edit->SetInsertionPointEnd();
          edit->WriteText("yyyy");  // past the limit: refused
        },
        wxID_OK);
    ASSERT_EQ(dlg->DoModal(), wxID_OK);
    EXPECT_EQ(dlg->m_text, std::wstring(255, L'x'));
  }
}

TEST_F(DialogTest, DialogToolBarMakesRoomAboveTheControls) {
  auto* dlg = new wxDialog(nullptr, wxID_ANY, "With bar");
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* button = new wxButton(dlg, wxID_OK, "OK");
  sizer->Add(button, 0, wxALL, 10);
  dlg->SetSizerAndFit(sizer);
  // Measured before the bar exists, so the growth below can only come from the bar.
  const wxSize before = dlg->GetClientSize();
  const int buttonY = button->GetPosition().y;

  auto* bar = new CDlgToolBar(dlg);
  bar->AddTool(wxID_REFRESH, "Refresh", wxArtProvider::GetBitmap(wxART_REDO, wxART_TOOLBAR, wxSize(16, 16)));
  EXPECT_EQ(bar->CDialog_OnInitDialog(dlg), 1);
  const int h = bar->GetSize().y;
  // With a height of 0 the two checks below would pass without any room being made.
  ASSERT_GT(h, 0);
  EXPECT_EQ(dlg->GetClientSize().y, before.y + h);
  EXPECT_EQ(button->GetPosition().y, buttonY + h);
  dlg->Destroy();

  // Without a bar of its own the dialog keeps its size.
  auto* plain = new wxDialog(nullptr, wxID_ANY, "Plain");
  auto* s2 = new wxBoxSizer(wxVERTICAL);
  s2->Add(new wxButton(plain, wxID_OK, "OK"), 0, wxALL, 10);
  plain->SetSizerAndFit(s2);
  const wxSize plainBefore = plain->GetClientSize();
  // A hidden bar must not move anything, though the call still returns 1.
  auto* hidden = new CDlgToolBar(plain);
  hidden->Hide();
  EXPECT_EQ(hidden->CDialog_OnInitDialog(plain), 1);
  EXPECT_EQ(plain->GetClientSize(), plainBefore);
  plain->Destroy();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The result becomes the exit code, so a failed test makes the program end with a nonzero
  // status.
  return RUN_ALL_TESTS();
}
