// Under a display: a harmonic tool's real pop-up (menu 4071's first popup) with its kind radio
// and unit check states, the chosen kind carried out, and a copy through the real clipboard
// pasted onto a pattern of the same kind.
#include <dlfcn.h>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "charts/controls/tests/ctrl_fixture.h"
#include "charts/controls/tests/price_pane.h"
#include "charts/model/graphcontainers.h"
#include "charts/model/graphstatics.h"
#include "charts/tools/graphhtools.h"
#include "platform/testing/wxtest.h"
#include "uicontrols/props/zypropertieswnd.h"

TEST_F(PaneTest, HarmonicPopupStatesAndClipboard) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Chart", wxPoint(0, 0), wxSize(800, 420));
  auto* panel = new wxPanel(frame);
  auto pane = std::make_unique<PricePane>(800, 400, 300, 100);
  pane->ctrl.SetScanning(0);  // a windowed pane
  tab.RegisterTarget(&pane->ctrl, 2);
  ASSERT_EQ(1, pane->ctrl.Create(L"Test", L"Price", 0, RECT{0, 0, 800, 400}, panel, 11, nullptr));
  frame->Show();
  PumpOnce();
  pane->ctrl.r_GridPropsGlobal().Seat(pane->chart.DeclareItem(L"Globals"));  // the reference addresses' home
  GraphForm* form = pane->form;
  auto* htools = new GraphFormHTools(L"HTools");
  htools->CreateGridProps(&pane->ctrl, pane->chart);
  form->AttachHTools(htools, L"Period", L"Price");
  htools->Release();
  ASSERT_TRUE(pane->ctrl.PaintInto(800, 400));
  GraphAxis* period = form->SelectAxis(L"Period");
  GraphAxis* price = form->SelectAxis(L"Price");
  const auto& bars = pane->series->GetGraphDSet();
  auto place = [&](const wchar_t* tag, int kind) {
    auto* t = new GraphHToolBullish(L"HTools", tag, static_cast<HToolItem_e>(kind));
    t->SetMapAxisX(L"Period");
    t->SetMapAxisY(L"Price");
    t->SetDSeries(L"OHLCv");
    t->Attach2Form(form);
    htools->AttachItem(t);
    t->Release();
    _Bullxabcd* p = t->r_Points();
    const int at[5] = {210, 220, 230, 240, 250};
    const double v[5] = {30, 50, 40, 45, 35};
    double* d[5][2] = {{&p->Xdate, &p->Xprice}, {&p->Adate, &p->Aprice}, {&p->Bdate, &p->Bprice},
                       {&p->Cdate, &p->Cprice}, {&p->Ddate, &p->Dprice}};
    for (int i = 0; i < 5; ++i) *d[i][0] = bars[at[i]]->date, *d[i][1] = v[i];
    t->RecalcLayout(0, 0);
    return t;
  };
  GraphHToolBullish* bat = place(L"Bullxabcd[0000]", 3);
  GraphHToolBullish* other = place(L"Bullxabcd[0001]", 3);
  pane->ctrl.Invalidate();
  ASSERT_TRUE(pane->ctrl.PaintInto(800, 400));
  const _Bullxabcd p = bat->Points();
  const int half = static_cast<int>((pane->series->BarSize() + pane->series->BarGap() + 1) / 2);
  const CPoint onA(period->World2devX(p.Adate, 0) + half, price->World2devY(p.Aprice, 0));
  // What a right click at A finds.
  pane->ctrl.htoolContext = form->SelectHTools(0, onA, 2);
  ASSERT_EQ(bat, pane->ctrl.htoolContext);

  using Popdown = void (*)(void*);
  auto popdown = reinterpret_cast<Popdown>(dlsym(RTLD_DEFAULT, "gtk_menu_popdown"));
  ASSERT_NE(nullptr, popdown);
  wxTimer timer;
  bool seen = false, shown = false;
  SetChartPopupHook([&](wxMenu& menu) {
    seen = true;
    auto item = [&](UINT id) { return menu.FindItem(CommandWxId(id)); };
    ASSERT_NE(nullptr, item(33640));
    EXPECT_TRUE(item(33640)->IsChecked());  // Bat
    EXPECT_FALSE(item(33638)->IsChecked());
    EXPECT_TRUE(item(33634)->IsChecked());   // Daily: the tool's own unit, checked and disabled
    EXPECT_FALSE(item(33634)->IsEnabled());
    EXPECT_FALSE(item(33633)->IsChecked());  // Weekly
    EXPECT_TRUE(item(33633)->IsEnabled());
    timer.Bind(wxEVT_TIMER, [&menu, &shown, popdown](wxTimerEvent&) {
      shown = true;
      wxCommandEvent choose(wxEVT_MENU, CommandWxId(33641));  // Crab
      choose.SetEventObject(&menu);
      menu.ProcessEvent(choose);
      popdown(menu.m_menu);
    });
    timer.StartOnce(200);
  });
  const ChartMenu* own = bat->ContextPopup();
  ASSERT_NE(nullptr, own);
  // The popups are tables shared by every tool; showing one does not change it.
  EXPECT_EQ(1, pane->ctrl.TrackChartPopup(*const_cast<ChartMenu*>(own), onA));
  SetChartPopupHook({});
  EXPECT_TRUE(seen);
  EXPECT_TRUE(shown);
  EXPECT_EQ(4, bat->GetDrawStyle());

  // Copy through the real clipboard: a "GraphHTools" record valued with the pattern's name.
  bat->StartKind(3);
  bat->RecalcLayout(0, 0);
  LOGPEN green = bat->PenXABCD();
  green.lopnColor = RGB(0, 160, 0);
  QevmsgField pen(L"PenXABCD", QevmsgData(&green, sizeof green, hvx::kRecord));
  EXPECT_EQ(1, bat->UpdateGridProps(pen, 0));
  bat->OnObjectCopy();
  EXPECT_EQ(L"GraphHTools", GraphObject::LastCopiedKind());
  EXPECT_EQ(L"Bat", GraphObject::LastCopiedType());
  EXPECT_EQ(1, other->OnUpdateObjectPaste(nullptr));
  other->OnObjectPaste();
  EXPECT_EQ(RGB(0, 160, 0), other->PenXABCD().lopnColor);

  // The page in a real properties pane: the kind's caption, its links, the shared cosmetics.
  auto* props = new CZypropertiesWnd(L"HTool page");
  ASSERT_TRUE(props->Create(frame, wxID_ANY, wxPoint(500, 0), wxSize(300, 400)));
  EXPECT_EQ(nullptr, bat->LatchWithZypropsWnd(props, nullptr));
  EXPECT_EQ("Bullish Bat Harmonic Drawing Tool", props->GetComboBox()->GetValue());
  for (const char* label : {"External Harmonic web references", "Wiki Button URL", "Youtube1 Button URL", "Calculations",
                            "Cosmetics", "Harmonics Pen", "Crosslinks Pen", "Edit Pen", "Harmonics Fill Brush",
                            "Harmonics Font", "Cross links Font"})
    EXPECT_NE(nullptr, props->GetGridCtrl()->GetPropertyByLabel(label)) << label;

  pane->ctrl.htoolContext = nullptr;
  tab.RemoveTarget(&pane->ctrl);
  pane.reset();
  frame->Destroy();
  PumpOnce();
  zcharts::Statics().lastCopiedKind.clear();
  zcharts::Statics().lastCopiedType.clear();
}
