// GraphLabel: the base of the legend labels a chart pane shows for its series and markups. It
// holds the owner, the label font and context brush common to every label of a chart stack, the
// background saved under the focus label, the order among the pane's labels, the advisor-lock
// mark, the common "Labels" group and copy and paste of a label's settings. SafeLegendCLabel is
// the holder with which a chart control keeps its focus label.
//
// Threads: user-interface thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "charts/model/graphformitems.h"
#include "charts/model/graphobject.h"
#include "halvex/holders.h"
#include "uihelpers/gdihelpers.h"

class GraphDSeries;
class wxMenu;
class wxWindow;

// One entry of a label's context menu: caption and command (null and 0 for a separator), and how
// its mark shows (0 none, 1 check, 2 radio; neighbouring radio entries form one group).
struct LabelMenuItem {
  const wchar_t* text;
  UINT command;
  int mark;
};

class GraphLabel : public GraphPaneLabel {
 public:
  GraphLabel(GraphDSeries* series, const wchar_t* tag, const RECT* rect);
  GraphLabel(GraphObject* markup, const wchar_t* tag, const RECT* rect);
  ~GraphLabel() override;

  // --- GraphObject ---
  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  void PasteGridProps(QevmsgField& field, int flag) override;
  // How many values of a copied tree this label's paste would apply; -1 when the label does not
  // tell (its paste command then follows the copied kind and tag alone).
  virtual int CountPastable(const QevmsgField& tree);
  int UpdateGridProps(const QevmsgField& item, DWORD code) override;
  int RecalcLayout(DWORD mask, int flag) override { return GraphObject::RecalcLayout(mask, flag); }
  void DoDraw(CDC* dc, plat::Graphics& gr) override;

  // --- GraphPaneLabel ---
  int GetOrder() const override { return m_nOrder; }
  GraphObject* GetOwnerDSeries() const override;
  GraphObject* GetOwnerMarkup() const override { return m_pOwnerMarkup; }
  void DropOwner(GraphObject* owner) override;

  // --- label operations ---
  virtual void ResetGridProps(GraphObject* root, QevmsgField& field);
  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent);
  virtual void ClearState() {}
  virtual void DoLabelProperties(ZypeerTarget* target, unsigned code, int force);
  virtual void AllocLegendContext(CDC* dc, plat::Graphics* gr);
  virtual int IsOverlay() const;
  virtual int IsMarkup() const { return 0; }
  virtual void OnLabelContextRange(UINT command) { (void)command; }
  // The label's pop-up, made once and kept with the label; null for a label without one.
  virtual wxMenu* DoContextMenu(wxWindow* window, const CPoint& pt);
  virtual void OnObjectCopy();
  virtual int OnUpdateObjectPaste(std::wstring* commandText);
  virtual void OnObjectPaste();

  CMFCPropertyGridProperty* LatchWithZypropsWnd_Common(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent);
  wchar_t MakeEAsummary() const;
  // The least contrast of a label's text against the chart's background.
  static constexpr double kLabelContrast = 4.5;
  static void DoDraw_String(plat::Graphics& gr, std::wstring_view text, CPoint at, const plat::FontHandle& font,
                            plat::ARGB colour);
  // The label line: the title, then the value in its own colour, from the label's left edge; the
  // label's box is fitted to the two.
  void DoDraw_TitleValue(plat::Graphics& gr, const plat::FontHandle& font, const std::wstring& title,
                         plat::ARGB titleColour, const std::wstring& value, plat::ARGB valueColour);
  // The series' tag, with its data set's state and name after it when the series stands alone.
  static std::wstring SeriesTitle(GraphDSeries& series);
  void UndoLegendContext(CDC* dc, int restore);
  void SetSize(const RECT& r) { m_rect = r; }

  // --- state ---
  GraphDSeries* GetDSeries() const { return m_pOwnerSeries; }
  const std::wstring& GetTag() const { return m_strTag; }
  const std::wstring& GetLabelType() const { return GetObjectType(); }
  LOGFONTcrx GetLabelFont() const { return m_fontLabel.Get(); }
  LOGBRUSHcrx GetContextBrush() const { return m_brushContext.Get(); }
  // The label font at the canvas's resolution (the canvas's own font when it has no record).
  plat::FontHandle LabelFont(CDC* dc) const;
  int GetFocus() const { return m_bFocus; }
  int SetFocus(int on) { return m_bFocus = on; }
  bool HasBackground() const { return m_pBackground && !m_pBackground->IsEmpty(); }
  const GUID& GetGuid() const { return m_guid; }

 protected:
  // Copies the values of `from` that the label's own node also holds (same names, level by
  // level); answers how many matched.
  int PasteOwnNodes(const QevmsgField& from, bool dryRun = false);
  QevmsgField m_nodeLabel;
  Zypc_vBlob<LOGFONTcrx> m_fontLabel;
  Zypc_vBlob<LOGBRUSHcrx> m_brushContext;
  std::wstring m_strTag;
  GUID m_guid{};
  std::int32_t m_nOrder = 0;
  GraphObject* m_pOwnerMarkup = nullptr;
  GraphDSeries* m_pOwnerSeries = nullptr;
  std::wstring m_strDisplay;
  std::unique_ptr<CBitmapExt> m_pBackground;
  // Builds the pop-up from its entries on first use (wx ids are the commands less 16384).
  wxMenu* LoadMenu(std::span<const LabelMenuItem> items);
};

// The focus label of a chart control, the label waiting to take the focus, and the stored item
// that names the focus label so the chart finds it again after a rebuild.
class SafeLegendCLabel {
 public:
  SafeLegendCLabel() = default;
  SafeLegendCLabel(const SafeLegendCLabel&) = delete;
  SafeLegendCLabel& operator=(const SafeLegendCLabel&) = delete;
  ~SafeLegendCLabel();
  SafeLegendCLabel& operator=(GraphLabel* label);
  void Commit(CDC* dc, plat::Graphics* gr, int restore);
  void AllocContext(CDC* dc, plat::Graphics* gr);
  bool IsPending() const { return m_pPending != nullptr; }
  bool IsEmpty() const { return m_pFocus == nullptr; }
  bool NeedsContext() const { return !m_pFocus || !m_pFocus->HasBackground(); }
  void Release();
  GraphLabel* GetFocus() const { return m_pFocus; }
  GraphLabel* GetPending() const { return m_pPending; }
  QevmsgField& r_Item() { return m_item; }

 private:
  void WriteTag();
  GraphLabel* m_pFocus = nullptr;
  GraphLabel* m_pPending = nullptr;
  QevmsgField m_item;
};
