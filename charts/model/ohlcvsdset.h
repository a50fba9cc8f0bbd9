// The price data set: the bars of one stock, index or ratio for every period unit in one list in
// the order appended, the splits in a second list, the texts the charts show, and a replay
// position of its own. GraphPFigureDSet is the same build for point-and-figure records.
//
// Threads: user-interface thread only. Shared by reference count (GraphObject).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "charts/model/graphdset.h"
#include "charts/model/graphobject.h"

class GraphOHLCvsCurs;
class GraphPaneSeries;
class ZypmsgMgr;

// One bar of a data set.
class OHLCvsDSet : public GraphDSet {
 public:
  std::uint32_t nPLetter = 0;  // the period letter's code as given
  double shorts = 0.0;
  std::int32_t flag = 0;  // passed through from the stored period
};

// A split, consolidation or demerger. The counts are kept whole (the record lives in memory only).
struct OHLCvsSplit {
  std::int32_t nPUnits = 0;
  double date = 0.0;
  std::uint32_t kind = 0;
  std::uint32_t before = 0;
  std::uint32_t after = 0;
  double factor = 0.0;
};
using PFigureSplit = OHLCvsSplit;

// The split list: appended in order; positions stay valid while it grows.
class OHLCvsSplitList {
 public:
  POSITION GetHeadPosition() const { return m_splits.empty() ? nullptr : GraphDSetList::ToPos(0); }
  const OHLCvsSplit* GetNext(POSITION& pos) const {
    const std::size_t i = GraphDSetList::ToIndex(pos);
    pos = i + 1 < m_splits.size() ? GraphDSetList::ToPos(i + 1) : nullptr;
    return &m_splits[i];
  }
  std::size_t GetCount() const { return m_splits.size(); }
  void AddTail(const OHLCvsSplit& s) { m_splits.push_back(s); }

 private:
  std::vector<OHLCvsSplit> m_splits;
};

// Kinds of price data set.
constexpr int DSET_OHLCV = 1;
constexpr int DSET_RATIO = 2;
constexpr int DSET_INDEX = 3;

class GraphOHLCvsDSet : public GraphObject {
 public:
  // A new data set with one reference, held by the caller; null when no memory can be had.
  static GraphOHLCvsDSet* Factory(const wchar_t* tag);
  explicit GraphOHLCvsDSet(const wchar_t* tag);
  ~GraphOHLCvsDSet() override;

  // 1 when the dates never decrease along the list.
  int IsValid(int flag) const override;

  // Appends one bar as given (nothing sorted or checked). Note the price order: open, high, low,
  // close.
  void AppendOHLCvsDSet(double date, wchar_t letter, double open, double high, double low, double close, double volume,
                        double shorts, int flag);
  void AppendOHLCvsSplits(double date, wchar_t letter, unsigned kind, unsigned before, unsigned after, double factor);

  TGraphDSetList<OHLCvsDSet>* GetOHLCvsDataset() { return &m_records; }
  const TGraphDSetList<OHLCvsDSet>* GetOHLCvsDataset() const { return &m_records; }
  POSITION EnumSplits() const { return m_splits.GetHeadPosition(); }
  const OHLCvsSplit* GetNextSplit(POSITION& pos) const { return m_splits.GetNext(pos); }

  const std::wstring& GetTag() const { return m_strTag; }
  int GetDSetType() const { return m_nType; }
  int SetDSetType(int type) { return m_nType = type; }
  const wchar_t* GetDSetTypestr() const;
  int IsRatio() const { return m_bRatio; }
  std::int32_t GetDSetprecision() const { return m_nPrecision; }
  const std::wstring& GetOHLCvsDSetname() const { return m_strName; }
  const std::wstring& SetOHLCvsDSetname(const wchar_t* text);
  const std::wstring& GetOHLCvsDSetdesc() const { return m_strDesc; }
  const std::wstring& SetOHLCvsDSetdesc(const wchar_t* text);
  const std::wstring& GetState() const { return m_strState; }
  const std::wstring& SetState(const wchar_t* text);
  // The store paths of the price data set and of an index data set applied to the chart.
  const std::wstring& GetDSetPath() const { return m_strDSetPath; }
  void SetDSetPath(const std::wstring& path) { m_strDSetPath = path; }
  const std::wstring& GetIndexDSetPath() const { return m_strIndexPath; }
  void SetIndexDSetPath(const std::wstring& path) { m_strIndexPath = path; }

  // The decimals the closes need (0 to 12).
  int CalcDSetprecision() const;

  // A new replay cursor over this data set (one reference, held by the caller).
  GraphOHLCvsCurs* GraphOHLCvsCursFactory();

  // The data set's own replay position.
  double PYCB_Rewind(int unit);
  double PYCB_FastForward(int unit);
  int PYCB_Step(int unit, int steps);
  POSITION GetReplayPos() const { return m_posReplay; }
  const OHLCvsDSet* GetReplayRecord() const { return m_pReplay; }

  // Deletes the records (the splits stay) and checks that the store holds the path: 0 when it
  // does (the node is not read; loading is the data store's work), else 1 with an error event
  // left pending on the thread. Cursors over the old records must not be used afterwards.
  int AttachOHLCv(ZypmsgMgr* store, const wchar_t* path);

  // Refills the series with every record in list order and marks it for recalculation; the
  // series holds a reference to this data set. Null without a series.
  GraphPaneSeries* LoadOHLCvsDSet_NLR(GraphPaneSeries* series);

 private:
  std::wstring m_strDSetPath;
  std::wstring m_strIndexPath;
  int m_nType = DSET_OHLCV;
  std::wstring m_strTag;
  int m_bRatio = 0;
  TGraphDSetList<OHLCvsDSet> m_records;
  OHLCvsSplitList m_splits;
  std::wstring m_strName;
  std::wstring m_strDesc;
  std::wstring m_strState;
  POSITION m_posReplay = nullptr;
  OHLCvsDSet* m_pReplay = nullptr;
  std::int32_t m_nPrecision = 2;
};

// A point-and-figure record: of the base fields only the period byte is set, to the low byte of
// the period letter's code.
class PFigureDSet : public GraphDSet {
 public:
  double shorts = 0.0;
  std::int32_t flag = 0;
};

class GraphPFigureDSet : public GraphObject {
 public:
  static GraphPFigureDSet* Factory(const wchar_t* tag);
  explicit GraphPFigureDSet(const wchar_t* tag);
  ~GraphPFigureDSet() override;

  void AppendPFigureDSet(double date, wchar_t letter, double open, double high, double low, double close, double volume,
                         double shorts, int flag);
  void AppendPFigureSplits(double date, wchar_t letter, unsigned kind, unsigned before, unsigned after, double factor);
  POSITION EnumSplits() const { return m_splits.GetHeadPosition(); }
  const PFigureSplit* GetNextSplit(POSITION& pos) const { return m_splits.GetNext(pos); }
  const std::wstring& GetTag() const { return m_strTag; }
  TGraphDSetList<PFigureDSet>* GetPFigureDataset() { return &m_records; }
  int IsRatio() const { return m_bRatio; }
  // As GraphOHLCvsDSet::AttachOHLCv.
  int AttachPFigure(ZypmsgMgr* store, const wchar_t* path);
  // Empties the series (the boxes are built from the price bars) and marks it for
  // recalculation. Null without a series.
  GraphPaneSeries* LoadPFigureDSet(GraphPaneSeries* series);

 private:
  std::wstring m_strTag;
  int m_bRatio = 0;
  TGraphDSetList<PFigureDSet> m_records;
  OHLCvsSplitList m_splits;
};
