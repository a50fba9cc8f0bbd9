// GraphLegend: the header strip above the panes of a chart tab (price header: the stock and the
// bar under the inspection cursor) or of the scanner (scan header). A chart object and, once
// created, a wx window; headless it draws into any canvas.
//
// Threads: user-interface thread only; its sink handlers (bar, advisor, properties) first swap
// onto that thread, so painting never reads a half-stored bar.
#pragma once
#include <cstdint>
#include <string>

#include <wx/window.h>

class wxMenu;

#include "charts/model/graphform.h"
#include "charts/model/graphobject.h"
#include "charts/series/price/graphdseriesohlcv.h"

class GraphLegend : public GraphObject, public ChartWnd, public wxWindow {
  DECLARE_ZYPEER_MAPS(GraphLegend, GraphObject)
 public:
  enum LegendMODE : std::int32_t { LEGEND_NONE = 0, LEGEND_OHLCV = 1, LEGEND_OHLCV2 = 2, LEGEND_SCAN = 3 };

  explicit GraphLegend(std::int32_t mode);
  ~GraphLegend() override;

  // The window (parent may be null for a legend that stays headless), the stack-sink
  // registrations for the bar and advisor notices, the first layout. Nonzero when the window
  // was made.
  int Create(long style, const RECT& rect, wxWindow* parent, int id);
  void SetMargins(int left, int top, int right, int bottom);
  void SetSize(const RECT& r) { sizeRect = r; }
  std::int32_t ReferenceHeight() const { return referenceHeight; }
  std::int32_t Mode() const { return mode; }

  std::wstring& Code() { return code; }
  std::wstring& Exchange() { return exchange; }
  std::wstring& Currency() { return currency; }
  std::wstring& Exchangeratio() { return exchange2; }
  std::wstring& StockName() { return stockName; }
  std::wstring& StockNameratio() { return stockName2; }
  std::wstring& ChartDescription() { return description; }
  std::wstring& CopyrightStamp() { return stamp; }
  std::wstring& EAdvisor() { return advisorPath; }
  std::wstring& EScannerScript() { return scanScript; }
  std::wstring& Coderatio() { return code2; }
  std::int32_t& OHLCvsratio() { return ratioMode; }
  LOGFONTcrx& TitleFont() { return titleFont; }
  LOGFONTcrx& DetailsFont() { return detailsFont; }
  const SOHLCvSummary& Bar() const { return bar; }
  // A line shown instead of the bar's values, e.g. why the chart holds no prices. A legend
  // without a bar (no date) shows no values: there is nothing to pretend.
  std::wstring& Notice() { return notice; }

  // --- GraphObject ---
  int RecalcLayout(DWORD mask, int flag) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  void PasteGridProps(QevmsgField& tree, int flag) override;
  // The legend's cosmetics as the tree it puts on the clipboard ("Chart" of kind "Legend").
  QevmsgField CopyTree() const;

  // --- ChartWnd ---
  HWND GetSafeHwnd() const override;
  void Invalidate(BOOL erase = TRUE) override;
  bool HasUpdateRegion() const override { return false; }
  CDC* GetDC() override { return nullptr; }
  void ReleaseDC(CDC*) override {}

  // --- sink handlers ---
  int On_ZypmsgChartNotn(QevmsgField* record, std::uint64_t w, std::int64_t l);
  int On_ZypmsgChartEAdvisor(QevmsgField* tree, std::uint64_t w, std::int64_t l);

  // --- properties, menu, clipboard ---
  // Seats the "Legend" item of the node with the two fonts, and the legend form's cosmetics.
  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  // "Chart Legend": the "Legend" group (two fonts) and the "Chart Stack Cosmetics" group (the
  // form's two brushes and boundary pen). Returns the first group.
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent);
  void OnLegendProperties();
  // 3057: an edit of the legend's own list.
  int On_ZypmsgProperties(QevmsgField* item, std::uint64_t w, std::int64_t l);
  const GUID& PropsGuid() const { return propsGuid; }
  QevmsgField& r_LegendProps() { return legendProps; }
  GraphForm* GetLegendForm() const { return legendForm; }
  void OnObjectCopy();
  void OnObjectPaste();
  // Enabled for a copied legend; text names what the clipboard holds.
  bool OnUpdateObjectPaste(std::wstring* text) const;
  // Menu 4002, popup "Legend(0)", built from its table; the caller owns it.
  static wxMenu* MakeLegendMenu();

  // The font records of a new legend: the title's and the details'.
  static LOGFONTcrx DefaultTitleFont();
  static LOGFONTcrx DefaultDetailsFont();
  // Makes the fonts a legend of those records draws with and draws a line in each, so that the
  // first legend shown finds its faces loaded and its glyphs shaped (preparation while idle). The
  // height such a legend asks for.
  static int LoadDefaultFonts();

  // The date of the bar as the header shows it for a period unit.
  static std::wstring FormatBarDate(double date, std::uint32_t unit);

  // Scan header fields, set by the scanner view.
  double refDate = 0;
  bool refDateValid = true;
  std::uint32_t periodUnit = 0;
  std::int32_t lookBackPeriods = 0;
  std::wstring dataSetFolder;

  // Where each text of the last drawing went (its box) in order, for layout checks.
  struct Piece {
    std::wstring text;
    int left, right;
    int top = 0, bottom = 0;
  };
  const std::vector<Piece>& Pieces() const { return pieces; }

 private:
  struct Fonts;
  void DoDraw_OHLCvs(CDC* dc, plat::Graphics& gr);
  void DoDraw_Scan(CDC* dc, plat::Graphics& gr);
  void RenderLegendSafe();
  int SwapToUi();
  void OnPaintEvent(wxPaintEvent& e);
  void OnSizeEvent(wxSizeEvent& e);
  void OnContextMenuEvent(wxContextMenuEvent& e);
  void OnLeftUpEvent(wxMouseEvent& e);
  // Writes the two font records into their items, so the pane and copies see them.
  void StoreFonts();

  QevmsgField legendProps;
  std::int32_t mode;
  LOGFONTcrx titleFont{};
  LOGFONTcrx detailsFont{};
  int leftMargin = 0, rightMargin = 0, topMargin = 0, bottomMargin = 0;
  CRect sizeRect{0, 0, 0, 0};
  std::int32_t ratioMode = 0;
  std::wstring code, exchange, currency, exchange2, stockName, stockName2, description, stamp, advisorPath,
      scanScript, code2, notice;
  GraphForm* legendForm = nullptr;
  SOHLCvSummary bar{};
  std::int32_t referenceHeight = 40;
  std::vector<Piece> pieces;
  GUID propsGuid{};
};

// Commands of the legend's menu.
constexpr UINT LEGEND_CMD_COPY = 33182;
constexpr UINT LEGEND_CMD_PASTE = 33183;
constexpr UINT LEGEND_CMD_PROPERTIES = 32787;
constexpr UINT LEGEND_MENU = 4002;
