// Linked into every GUI test program. A failed wx assertion fails the running test at once, with
// the place and the condition: left to wx it opens a modal dialog on the virtual display, and the
// suite sits there until its time limit with nothing said.
#include <gtest/gtest.h>
#include <wx/debug.h>
#include <wx/string.h>

namespace {

void FailTheTest(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
  ADD_FAILURE_AT(file.utf8_str().data(), line)
      << "wx assertion failed in " << func.utf8_str().data() << "(): " << cond.utf8_str().data()
      << (msg.empty() ? "" : " - ") << msg.utf8_str().data();
}

const bool installed = (wxSetAssertHandler(&FailTheTest), true);

}  // namespace
