// ChartxMAnnnMgr: the simple (kind 1) or exponential (kind 2) moving averages of a price pane. It
// keeps a list of periods per period unit and a pen per average, puts the current unit's list into
// the pane's pop-up, adds and removes averages by menu, shows the list page, copies and pastes a
// unit's list, rebuilds the stored averages and shows or hides the current unit's averages.
// The averages live in the pane's form; the manager holds a reference on the form only.
// Threads: user-interface thread only.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "charts/model/chartcommands.h"
#include "charts/model/graphobject.h"

class ChartOHLCCtrl;
class GraphDSeries;
class GraphDSeriesxMAnnn;
class GraphForm;

enum CalcTypeMAnnn_e : std::int32_t { MANNN_SIMPLE = 1, MANNN_EXPONENTIAL = 2 };

// The command ids of one kind's pop-up.
struct MAnnnIds {
  UINT eod, manage, copy, paste, first, last;
};
const MAnnnIds& MAnnnIdsOf(int kind);

class ChartxMAnnnMgr : public GraphObject {
  DECLARE_ZYPEER_MAPS(ChartxMAnnnMgr, GraphObject)
 public:
  ChartxMAnnnMgr(GraphForm* form, CalcTypeMAnnn_e kind);
  ~ChartxMAnnnMgr() override;

  void SetOwner(GraphDSeries* price, ChartOHLCCtrl* chart) {
    priceSeries = price;
    ownerChart = chart;
  }
  int GetPUnits() const;
  int IsSMAnnnMgr() const { return calcType == MANNN_SIMPLE; }
  int IsEMAnnnMgr() const { return calcType == MANNN_EXPONENTIAL; }
  int Kind() const { return calcType; }
  const wchar_t* Prefix() const { return calcType == MANNN_EXPONENTIAL ? L"EMA" : L"SMA"; }

  // --- GraphObject ---
  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  void PasteGridProps(QevmsgField& tree, int flag) override;
  int UpdateGridProps(const QevmsgField& item, DWORD mode) override;
  int ObjectEoD(int on) override;
  QevmsgField& r_Properties() { return mgrProps; }

  // Seats `unitList` on the current unit's list node (left as it was outside 1 to 5).
  void SynchroniseGridProps();
  // The periods of a list text: runs of digits between commas and spaces. Entries without digits,
  // other characters and periods of 0 are skipped; periods above 999 are skipped too.
  static std::vector<int> ParseList(const std::wstring& text);
  // The periods of the current unit's list.
  std::vector<int> CurrentPeriods();
  // The pen of the average `tag` of the current unit, stored with the default pen when missing.
  LOGPENcrx ResolveSMAnnnPen(const std::wstring& tag);

  // Inserts the current list before the kind's "EoD" item; 1.
  int AddMenuItems(ChartMenu& menu);
  const std::vector<std::pair<UINT, UINT>>& MenuTable() const { return menuTable; }
  void OnDSeriesRange(UINT id);
  void OnUpdateDSeriesRange(ChartCmdUI& ui);

  // One average of the current unit, attached to the form; the caller holds the creation reference.
  GraphDSeriesxMAnnn* DSeriesMAnnnFactory(int period);
  // One average for a script, locked for it; an existing average of the tag is returned as it is.
  GraphDSeriesxMAnnn* PYCB_DSeriesMAnnnFactory(int period, int unit);
  void RecreateSMAaverages() { RecreateAverages(); }
  void RecreateEMAaverages() { RecreateAverages(); }
  void RecalcDSetPUnits(int unit);

  // --- the list page ---
  int ManageMAnnnList();
  // The page as data (empty for a unit outside 1 to 5); its combo tag through `comboTag`.
  ChartPage PageMAnnnList(std::wstring* comboTag = nullptr);
  const GUID& PropsGuid() const { return mgrPropsGuid; }
  int On_ZypmsgProperties(QevmsgField* tree, std::uint64_t w, std::int64_t l);

  // --- copy and paste of the current unit's list ---
  // The tree the copy puts on the clipboard: root named "GraphSMAnnnMgr"/"GraphEMAnnnMgr" whose
  // value is the list's name ("SMAnnnDay"), the unit's list node (with its pens) as the child.
  QevmsgField MakeListCopy();
  std::wstring ListName();
  void OnMAPUnitsCopy();
  void OnUpdateMAPUnitsCopy(ChartCmdUI& ui) { ui.Enable(true); }
  void OnMAPUnitsPaste();
  void OnUpdateMAPUnitsPaste(ChartCmdUI& ui);

 private:
  void RecreateAverages();
  // The list node of a unit below the kind's label attribute (void outside 1 to 5).
  QevmsgField UnitNode(int unit);
  ChartPropsPort& Port();

  QevmsgField mgrProps;
  CalcTypeMAnnn_e calcType;
  std::vector<std::pair<UINT, UINT>> menuTable;  // (command id, period)
  QevmsgField unitList;
  GUID mgrPropsGuid;
  GraphDSeries* priceSeries = nullptr;
  ChartOHLCCtrl* ownerChart = nullptr;
  GraphForm* form = nullptr;
};
