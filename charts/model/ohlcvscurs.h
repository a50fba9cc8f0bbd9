// GraphOHLCvsCurs: the replay and script cursor over the records of a price data set or the item
// list of a series. Every walk is made for one requested period unit: records of other units are
// passed over, and the unit searches find the record of that unit that belongs to a position.
//
// Threads: user-interface thread only. Script callbacks never throw on their own.
#pragma once
#include <string>

#include "charts/model/graphdset.h"
#include "charts/model/graphobject.h"

class GraphOHLCvsDSet;

class GraphOHLCvsCurs : public GraphObject {
 public:
  // Over a data set: the cursor is its child and holds a reference on it. Null when no memory.
  static GraphOHLCvsCurs* Factory(GraphOHLCvsDSet* dset);
  // Over a series' items: the cursor is the series' child; the series keeps the list alive and
  // drops the cursor when it rebuilds its items.
  static GraphOHLCvsCurs* Factory(GraphObject* series, const GraphDSetList& items);
  explicit GraphOHLCvsCurs(GraphOHLCvsDSet* dset);
  GraphOHLCvsCurs(GraphObject* series, const GraphDSetList& items);
  ~GraphOHLCvsCurs() override;

  // --- walking ---
  std::size_t GetDSetCount() const { return m_pList ? m_pList->GetCount() : 0; }
  POSITION GetFirstPosDSet() const { return m_pList ? m_pList->GetHeadPosition() : nullptr; }
  POSITION GetLastPosDSet() const { return m_pList ? m_pList->GetTailPosition() : nullptr; }
  // Null without a source; an empty list raises std::invalid_argument.
  GraphDSet* GetFirstDSet() const { return m_pList ? m_pList->GetHead() : nullptr; }
  GraphDSet* GetLastDSet() const { return m_pList ? m_pList->GetTail() : nullptr; }
  GraphDSet* GetNextDSet(POSITION& pos) const { return m_pList->GetNext(pos); }
  GraphDSet* GetPrevDSet(POSITION& pos) const { return m_pList->GetPrev(pos); }
  GraphDSet* GetAtPosDSet(POSITION pos) const { return m_pList->GetAt(pos); }
  GraphDSet* GetAtPosPUnits(POSITION& pos, int unit) const;
  GraphDSet* GetStepPosDSet(POSITION& pos, int unit, int steps) const;
  // The record `offset` records of the unit away from the cursor; the cursor does not move.
  GraphDSet* GetPosDSetPUnits(int unit, int offset) const;
  POSITION GetCursorPos() const { return m_pos; }
  GraphDSet* GetCursorDSet() const { return m_pRecord; }
  void SetCursorPos(GraphDSet* record, POSITION pos, int unit);

  // --- script callbacks ---
  double PYCB_Rewind(int unit);
  double PYCB_FastForward(int unit);
  int PYCB_Step(int unit, int steps);
  double PYCB_SetCursorPos(double date, int unit);
  double PYCB_GetCursorPos() const { return m_pRecord ? m_pRecord->date : 0.0; }
  // Verbs "DATEmax", "DATEmin", "DATEcurs" in any letter case; -1.0 when empty or unknown.
  double PYCB_GetDSetDATE(const wchar_t* caller, const wchar_t* verb, int unit);
  int PYCB_GetPUnits() const { return m_nPUnits; }

  // --- texts ---
  const std::wstring& GetTag() const { return m_strTag; }
  const std::wstring& GetOHLCvsDSetname() const { return m_strName; }
  const std::wstring& SetOHLCvsDSetname(const wchar_t* text) { return m_strName = text ? text : L""; }
  const std::wstring& GetOHLCvsDSetdesc() const { return m_strDesc; }
  const std::wstring& SetOHLCvsDSetdesc(const wchar_t* text) { return m_strDesc = text ? text : L""; }
  const std::wstring& GetState() const { return m_strState; }
  const std::wstring& SetState(const wchar_t* text) { return m_strState = text ? text : L""; }
  int IsRatio() const { return m_bRatio; }
  GraphOHLCvsDSet* GetDSet() const { return m_pDSet; }
  GraphObject* GetSeries() const { return m_pSeries; }

 private:
  void StandOn(POSITION pos, GraphDSet* rec) {
    m_pos = pos;
    m_pRecord = rec;
    m_nPUnits = rec ? rec->nPUnits : 0;
  }

  std::wstring m_strTag = L"lpszTagDataset";
  GraphOHLCvsDSet* m_pDSet = nullptr;
  GraphObject* m_pSeries = nullptr;
  const GraphDSetList* m_pList = nullptr;
  int m_bRatio = 0;
  std::wstring m_strName;
  std::wstring m_strDesc;
  std::wstring m_strState;
  POSITION m_pos = nullptr;
  GraphDSet* m_pRecord = nullptr;
  int m_nPUnits = 0;
};
