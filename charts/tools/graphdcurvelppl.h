// The log-periodic power-law fits: a speculative bubble that ends at a critical time after the
// data, and an anti-bubble that began at a critical time before it. Per period unit a solver fits
//   ln p(t) = A + B d^z + C d^z cos(w ln d) + D d^z sin(w ln d),  d = tc - t (bubble), t - tc (anti)
// to the logarithms of the bound series' values: for every candidate (tc, z, w) the coefficients
// A to D are the linear least-squares solution for that candidate, and the candidates are
// searched within the ranges the page states (tc from the day after the last point to the end of
// the extension, 0.1 <= z <= 0.9, 5 <= w <= 15) by a coarse grid and then Nelder-Mead.
// Threads: user-interface thread only.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "charts/tools/graphdcurve.h"

namespace lppl {
// How the model's columns and sums are worked out: in vector lanes with our own exp, log, sin and
// cos where the processor has AVX2 and FMA (the same results on every such processor), else, and
// on request, by the C library one point at a time.
enum class Maths { Best, Scalar };
// True when Maths::Best runs in vector lanes on this processor.
bool WideMaths();
// The columns of a candidate at n dates: x1 = d^z, x2 = d^z cos(w ln d), x3 = d^z sin(w ln d)
// with d = sign * (tc - date); false when some d is not above 0.
bool Columns(const double* dates, std::size_t n, double tc, double sign, double z, double w, double* x1, double* x2,
             double* x3, Maths maths = Maths::Best);
// The same in steps that candidates on a grid share: ln d (false when some d is not above 0),
// then e^(z ln d), and cos and sin of w ln d; x1 = the power, x2 and x3 = the power times them.
bool Logs(const double* dates, std::size_t n, double tc, double sign, double* ld, Maths maths = Maths::Best);
void Powers(const double* ld, std::size_t n, double z, double* out, Maths maths = Maths::Best);
void CosSins(const double* ld, std::size_t n, double w, double* c, double* s, Maths maths = Maths::Best);
}  // namespace lppl

class SolveLPPL {
 public:
  static constexpr int kBubble = 16, kAntiBubble = 32;
  static constexpr double kZmin = 0.1, kZmax = 0.9, kWmin = 5.0, kWmax = 15.0;
  static constexpr std::size_t kMinPoints = 6;

  SolveLPPL(int unit, int type);
  virtual ~SolveLPPL() = default;

  // Fits the points to the range (its start, end and end of extension).
  virtual void RecalcDSetPUnits(int unit, double start, double end, double extEnd);
  // 1 - RSS / sum (ln y - mean)^2 over the points; NaN when that sum is 0 or there is no fit.
  virtual double RecalcGoodnessOFit();
  void RecalcDSetPUnitsBubble(int unit);
  void RecalcDSetPUnitsAntiBubble(int unit);

  // The fitted value at a date; the missing value where the model has none (d <= 0, no fit).
  double Calculate(double t) const;
  double CalculateLog(double t) const;
  double CalculateLog(double t, double A, double B, double C, double D, double tc, double z, double w,
                      double phase) const;
  // Sum of squared differences of ln(value) and the model over the points.
  double CalculateRMSerr(double A, double B, double C, double D, double tc, double z, double w, double phase) const;
  std::wstring EncodeParameter(const wchar_t* name) const;

  // The least-squares RSS of a candidate with its own A to D (written to abcd when given);
  // infinite when the candidate has no solution.
  double Profile(double tc, double z, double w, double* abcd = nullptr) const;
  // How many candidates the last fit evaluated.
  int Evaluations() const { return m_evals; }

  int unit;
  std::vector<double> dates, logs;  // the points: date and ln(value), in date order
  int indeterminate = 1;
  int type;
  lppl::Maths maths = lppl::Maths::Best;  // how the search works out its candidates
  double A = 0, B = 0, C = 0, D = 0;
  double phase = 0;
  double z = 0.33, w = 8.36, tc = 0;
  double start = 0, end = 0, extEnd = 0;
  double mean = 0;
  double R = 0;

 private:
  // Searches tc within [tcLo, tcHi] (a single value when equal), z and w within their ranges.
  bool Search(double tcLo, double tcHi);
  // The RSS of the best A to D for the columns in m_cols (written to abcd when given); infinite
  // when they have no solution.
  double FitColumns(double* abcd = nullptr) const;
  mutable int m_evals = 0;
  // Three columns of n: d^z, d^z cos(w ln d), d^z sin(w ln d).
  mutable std::vector<double> m_cols;
};

class GraphDCurveLPPL : public GraphDCurve {
 public:
  GraphDCurveLPPL(const wchar_t* dcurveTag, const wchar_t* tag, int bubbleType);
  ~GraphDCurveLPPL() override;

  int BubbleType() const { return m_bubbleType; }
  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  void PasteGridProps(QevmsgField& tree, int flags) override;
  QevmsgField& r_Props() override { return m_nodeItem; }
  void BuildPage(dcurve::PageSink& sink, void* parent) override;
  void RecalcDSetPUnits(int unit) override;
  double Calculate(int unit, double date) override;
  int IsIndeterminate(int unit) override;
  int ContextPopupIndex() const override;
  int Copy2Clipboard() override { return GraphDCurve::Copy2Clipboard(L"DCurveLPPL", m_nodeItem); }
  using GraphDCurve::Copy2Clipboard;
  // The unit's solver (1..5), or null before its first fit.
  const SolveLPPL* Solver(int unit) const;

 protected:
  const wchar_t* Attribute() const override;
  CosmeticTexts Cosmetics() const override;
  const wchar_t* RefSet() const;

 private:
  int m_bubbleType;
  std::array<std::unique_ptr<SolveLPPL>, 6> m_solvers;
};

class GraphDCurveBubble : public GraphDCurveLPPL {
 public:
  GraphDCurveBubble(const wchar_t* dcurveTag, const wchar_t* tag);
};

class GraphDCurveAntiBubble : public GraphDCurveLPPL {
 public:
  GraphDCurveAntiBubble(const wchar_t* dcurveTag, const wchar_t* tag);
};
