// The linear, exponential and polynomial fits of the curve-fit base: per period unit, a least-
// squares fit of the bound series' values between the curve's two dates.
//
// Dates enter the fits relative to the range, never as raw day numbers: the exponential one
// against the days since the range's start (so steep growth does not overflow), the polynomial
// one in t = (date - middle of the range) / half its span (so high degrees stay well
// conditioned); both results are still shown with the meaning of their pages.
// Threads: user-interface thread only.
#pragma once
#include <span>
#include <string>
#include <vector>

#include "charts/tools/graphdcurve.h"

class GraphDCurveLinear : public GraphDCurve {
 public:
  GraphDCurveLinear(const wchar_t* dcurveTag, const wchar_t* tag);

  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  void PasteGridProps(QevmsgField& tree, int flags) override;
  QevmsgField& r_Props() override { return m_nodeItem; }
  void BuildPage(dcurve::PageSink& sink, void* parent) override;
  void RecalcDSetPUnits(int unit) override;
  double Calculate(int unit, double x) override;
  int IsIndeterminate(int unit) override;
  int ContextPopupIndex() const override { return 1; }
  int Copy2Clipboard() override { return GraphDCurve::Copy2Clipboard(L"DCurveLinear", m_nodeItem); }
  using GraphDCurve::Copy2Clipboard;
  std::wstring EncodeParameter(const wchar_t* key);

  double A(int u) const { return m_a[u]; }
  double B(int u) const { return m_b[u]; }
  double R(int u) const { return m_r[u]; }

 protected:
  const wchar_t* Attribute() const override { return L"$DCurveLinear"; }
  CosmeticTexts Cosmetics() const override;

 private:
  double m_a[6] = {}, m_b[6] = {}, m_r[6] = {};
};

class GraphDCurveExponential : public GraphDCurve {
 public:
  GraphDCurveExponential(const wchar_t* dcurveTag, const wchar_t* tag);

  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  void PasteGridProps(QevmsgField& tree, int flags) override;
  QevmsgField& r_Props() override { return m_nodeItem; }
  void BuildPage(dcurve::PageSink& sink, void* parent) override;
  void RecalcDSetPUnits(int unit) override;
  double Calculate(int unit, double x) override;
  int IsIndeterminate(int unit) override;
  int ContextPopupIndex() const override { return 4; }
  int Copy2Clipboard() override { return GraphDCurve::Copy2Clipboard(L"DCurveExponential", m_nodeItem); }
  using GraphDCurve::Copy2Clipboard;
  std::wstring EncodeParameter(const wchar_t* key);

  // A: growth per day; B: ln of the value at date 0; C = e^B; R: 1 - RSS / TSS.
  double A(int u) const { return m_a[u]; }
  double B(int u) const { return m_b[u]; }
  double C(int u) const { return m_c[u]; }
  double R(int u) const { return m_r[u]; }

 protected:
  const wchar_t* Attribute() const override { return L"$DCurveExponential"; }
  CosmeticTexts Cosmetics() const override;

 private:
  double m_a[6] = {}, m_b[6] = {}, m_c[6] = {}, m_r[6] = {};
  // ln of the fitted value at the reference date (the range's start), by unit.
  double m_ref[6] = {}, m_lnRef[6] = {};
};

class GraphDCurvePolyn : public GraphDCurve {
 public:
  static constexpr std::uint32_t kMinDegree = 2, kMaxDegree = 9;

  GraphDCurvePolyn(const wchar_t* dcurveTag, const wchar_t* tag);

  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  void PasteGridProps(QevmsgField& tree, int flags) override;
  // The base's table and the degree (held within kMinDegree..kMaxDegree); an edit of the degree fits again.
  dtool::Props Properties() override;
  int UpdateGridProps(const QevmsgField& field, DWORD flags) override;
  QevmsgField& r_Props() override { return m_nodeItem; }
  void BuildPage(dcurve::PageSink& sink, void* parent) override;
  void RecalcDSetPUnits(int unit) override;
  double Calculate(int unit, double x) override;
  int IsIndeterminate(int unit) override;
  int ContextPopupIndex() const override { return 2; }
  int Copy2Clipboard() override { return GraphDCurve::Copy2Clipboard(L"DCurvePolyn", m_nodeItem); }
  using GraphDCurve::Copy2Clipboard;
  std::wstring EncodeParameter(int unit, const wchar_t* key);

  std::uint32_t Degree() const;
  // Coefficient k of the unit's polynomial in t; the centre and half span of t in days.
  double Coef(int u, int k) const { return m_coef[u][k]; }
  double Centre(int u) const { return m_mid[u]; }
  double HalfSpan(int u) const { return m_half[u]; }
  double R(int u) const { return m_r[u]; }

 protected:
  const wchar_t* Attribute() const override { return L"$DCurvePolyn"; }
  CosmeticTexts Cosmetics() const override;

 private:
  Zypuint32 m_degree{2};
  double m_coef[6][10] = {};
  double m_r[6] = {};
  double m_mid[6] = {}, m_half[6] = {};
  int m_fitDegree[6] = {};
};
