// GraphsvrDSeriesob: the root of the pattern objects that scripts query by value and parameter
// name. The base knows no names: every query answers the missing value of its type.
#pragma once
#include <cfloat>
#include <cstdint>
#include <string>

#include "charts/model/graphobject.h"

// The integer missing value.
constexpr std::int32_t GDSERIESOB_MISSING_I = INT32_MIN;

class GraphsvrDSeriesob : public GraphObject {
 public:
  GraphsvrDSeriesob() = default;

  virtual double GetValue_d(const std::wstring& name);
  virtual std::int32_t GetValue_i(const std::wstring& name);
  virtual int GetValue_b(const std::wstring& name);
  virtual std::wstring GetValue_s(const std::wstring& name);
  virtual double GetParam_d(const std::wstring& name);
  virtual std::int32_t GetParam_i(const std::wstring& name);
};
