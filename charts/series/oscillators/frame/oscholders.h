// OscHolders: the typed holders of a list of row params and styles, bound to the items of one
// node. The label keeps the row's params and styles in one; the series keeps its series-level
// items (OscRow::seriesParams, seriesStyles) in another.
#pragma once
#include <cstdint>
#include <vector>

#include "charts/series/oscillators/frame/oscrow.h"

class OscHolders {
 public:
  OscHolders() = default;
  OscHolders(const std::vector<OscParam>* params, const std::vector<OscStyle>* styles);

  // Renames older keys, declares every item below `node` (a stored value wins over the default)
  // and binds the holders; a stored period the kernel cannot take is brought into range.
  void Declare(QevmsgField& node);
  // After a paste: periods the kernel cannot take brought into range again.
  void FixLoaded();

  int ParamCount() const { return static_cast<int>(m_params.size()); }
  int StyleCount() const { return static_cast<int>(m_styles.size()); }
  double Param(int i) const;
  void SetParam(int i, double v);  // as given (kept within the holder's type)
  QevmsgField& ParamItem(int i);
  // Copies an edited value into a param (unless the item is the holder's own), clamped to its
  // edit range; the value now held.
  double EditParam(int i, const QevmsgField& item);

  LOGPEN Pen(int i) const;  // pens of either kind; a colour or brush as a width-1 solid pen
  LOGPENcrx PenCrx(int i) const;
  COLORREF Colour(int i, COLORREF fallback = 0) const;
  LOGBRUSHcrx Brush(int i) const;
  std::wstring Text(int i) const;   // a kText style ("" for another kind)
  LOGFONTcrx Font(int i) const;     // a kFont style (a zeroed record for another kind)
  QevmsgField& StyleItem(int i);
  void EditStyle(int i, const QevmsgField& item);

  // An edit's value clamped to the param's edit range; a load or paste brought to what the
  // kernel can take (nearest value of the edit range, kernelMin without one).
  static double ClampEdit(const OscParam& p, double v);
  static double FixLoaded(const OscParam& p, double v);

 private:
  struct ParamSlot {
    Zypint32 i;
    Zypuint32 u;
    Zypdouble d;
    ZYPDWORD dw;
    ZYPBOOL b;
  };
  struct StyleSlot {
    Zypc_vBlob<LOGPEN> pen;
    Zypc_vBlob<LOGPENcrx> penCrx;
    ZYPDWORD colour;
    Zypc_vBlob<LOGBRUSHcrx> brush;
    Zypc_str<26> text;
    Zypc_vBlob<LOGFONTcrx> font;
  };
  const std::vector<OscParam>* m_rowParams = nullptr;
  const std::vector<OscStyle>* m_rowStyles = nullptr;
  std::vector<ParamSlot> m_params;
  std::vector<StyleSlot> m_styles;
};
