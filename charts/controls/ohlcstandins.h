// Stand-ins for the price overlays, the volume overlay, the pattern detectors and the moving
// averages that the price pane makes, until their own classes exist. Each keeps the class name,
// the tag and the constructor arguments the pane gave, counts its recalculations and declares its
// items under the node it is given; none draws anything of its own. Replace this file and
// ohlcstandins.cpp with the real classes; the pane uses nothing else of them.
// Threads: user-interface thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "charts/series/base/graphdseries.h"
// The overlays that exist: Bollinger, Chandelier, Donchian, Ichimoku, Keltner, KAMA, MAMA, SAR,
// the TD averages and ZigZag.
#include "charts/series/overlays/rows/ovl_rows.h"
// The volume overlay and the price bands.
#include "charts/series/volume/bands/graphdseriespbands.h"
#include "charts/series/volume/bars/graphdseriesvolume.h"

class GraphDSeriesStandin : public GraphDSeries {
 public:
  GraphDSeriesStandin(const wchar_t* className, const wchar_t* tag, std::int32_t calcType, std::int32_t drawStyle);
  // The node "DSeries" + tag below `node`, with the base items and the state word as "EoD".
  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  int RecalcLayout(DWORD mask, int recalcData) override;
  const std::wstring& ClassName() const { return m_className; }
  std::int32_t CtorCalcType() const { return m_ctorCalc; }
  std::int32_t CtorDrawStyle() const { return m_ctorDraw; }
  // Recalculations asked with the data bit (RecalcLayout (2, 1)).
  int dataRecalcs = 0;

 private:
  std::wstring m_className;
  std::int32_t m_ctorCalc, m_ctorDraw;
};

#define OHLC_STANDIN_DRAW(Name)                                                                  \
  class Name : public GraphDSeriesStandin {                                                      \
   public:                                                                                       \
    Name(const wchar_t* tag, std::int32_t drawStyle) : GraphDSeriesStandin(L"" #Name, tag, 0, drawStyle) {} \
  };
#define OHLC_STANDIN_CALCDRAW(Name)                                                              \
  class Name : public GraphDSeriesStandin {                                                      \
   public:                                                                                       \
    Name(const wchar_t* tag, std::int32_t calcType, std::int32_t drawStyle)                      \
        : GraphDSeriesStandin(L"" #Name, tag, calcType, drawStyle) {}                            \
  };

OHLC_STANDIN_DRAW(GraphDSeriesPIVOT)
OHLC_STANDIN_DRAW(GraphDSeriesRainbow)
OHLC_STANDIN_DRAW(GraphDSeriesMMA)
OHLC_STANDIN_DRAW(GraphDSeriesTDemark)
OHLC_STANDIN_DRAW(GraphDSeriesReversals)
OHLC_STANDIN_DRAW(GraphDSeriesHarmonics)

#undef OHLC_STANDIN_DRAW
#undef OHLC_STANDIN_CALCDRAW

// Tags and names of the moving averages.
namespace mannn {
// 'y', 'q', 'm', 'w', 'd' for units 1 to 5, '?' otherwise.
wchar_t UnitLetter(int unit);
// 1 to 5 for the letters (either case), 0 otherwise.
int UnitOfLetter(wchar_t c);
// "SMA020d" / "EMA020d".
std::wstring FormatTag(int kind, int period, int unit);
// "SMA#d" / "EMA#d".
std::wstring FormatWildcard(int kind, int unit);
// "Day", "Week", "Month", "Quarter", "Year"; empty outside 1 to 5.
const wchar_t* UnitNodeName(int unit);
// Reads kind, period and unit of a tag "SMA<digits><letter>"; false when it is not one.
bool ParseTag(const std::wstring& tag, int& kind, int& period, int& unit);
// The periods of a list text: runs of digits between commas and spaces. Entries without digits,
// other characters and periods of 0 are skipped; periods above 999 are skipped too.
std::vector<int> ParseList(const std::wstring& text);
// The pen an average gets when its unit's list has none for it.
LOGPENcrx DefaultPen();
}  // namespace mannn

// A simple (1) or exponential (2) moving average of the closes, per period unit; drawn as the
// base series draws (nothing of its own).
class GraphDSeriesxMAnnn : public GraphDSeries {
 public:
  GraphDSeriesxMAnnn(int kind, int period, int unit);
  // The child named by the tag below `node`: "Period", "PUnits", "CalcType", the pen (the one
  // given, else the stored one) and the base items.
  void CreateGridProps(GraphObject* parent, QevmsgField& node, const LOGPENcrx* pen);
  void CreateGridProps(GraphObject* parent, QevmsgField& node) override { CreateGridProps(parent, node, nullptr); }
  // Rebuilds an average from its stored child; throws an error event when the child is not one.
  static GraphDSeriesxMAnnn* Factory(const QevmsgField& child);
  void RecalcDSetPUnits(int unit) override;
  void RecalcDSet_SMA(int unit);
  void RecalcDSet_EMA(int unit);
  int Period() const { return m_period; }
  int Unit() const { return m_unit; }
  int Kind() const { return m_kind; }
  LOGPENcrx Pen() const { return m_pen; }
  // The averages of one unit, one per bar of that unit (missing before the period is full).
  const std::vector<double>& Values(int unit) const { return m_values[unit >= 0 && unit < 6 ? unit : 0]; }

 private:
  int m_kind, m_period, m_unit;
  LOGPENcrx m_pen;
  std::vector<double> m_values[6];
};
