// What the tests of the program's script modules share: the modules registered before the
// interpreter's first start (whatever user the tests run as), and a Python prelude that checks a
// table of calls, each row's answer or error text against the one it should give.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "app/scripting/zymodules.h"

namespace zytest {

inline bool Elevated() { return true; }
inline bool NotElevated() { return false; }

// The program's modules, as a process that is not elevated registers them; root may run scripts.
inline void RegisterModules() {
  ::setenv("VANTELO_ALLOW_ROOT_SCRIPTS", "1", 1);
  ASSERT_TRUE(ZyScripting_RegisterModules(&NotElevated));
}

// check([(label, "expression", "repr of its answer, or 'ValueError: text'"), ...]) fails the script
// with every row that differs.
inline const std::string kCheckRows = R"PY(
def call(src):
    try:
        return repr(eval(src))
    except (ValueError, TypeError) as e:
        return type(e).__name__ + ": " + str(e)
def check(rows):
    bad = [(label, got, want) for label, src, want in rows for got in [call(src)] if got != want]
    assert not bad, "\n".join(repr(b) for b in bad)
)PY";

}  // namespace zytest
