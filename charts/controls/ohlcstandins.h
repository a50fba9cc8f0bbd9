// Stand-ins for the price overlays, the volume overlay and the moving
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
// The harmonic-pattern, candlestick-reversal and DeMark detectors.
#include "charts/series/patterns/graphdseriesharmonics.h"
#include "charts/series/patterns/graphdseriesreversals.h"
#include "charts/series/patterns/graphdseriestdemark.h"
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

#undef OHLC_STANDIN_DRAW
#undef OHLC_STANDIN_CALCDRAW

