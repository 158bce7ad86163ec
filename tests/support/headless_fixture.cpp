/*
 * Reads error codes from the fixture's session: all those reported so far, or only those one
 * routine adds.
 */
#include "tests/support/headless_fixture.h"

std::vector<int> Headless::ErrorCodes() const {
  std::vector<int> codes;
  for (const con::ErrorEvent& e : s.Errors()) codes.push_back(e.code);
  return codes;
}

std::vector<int> Headless::ErrorsOf(const std::function<void()>& routine) {
  // Codes from this index on belong to the routine.
  size_t before = s.Errors().size();
  s.Run(routine);
  std::vector<int> codes;
  for (size_t i = before; i < s.Errors().size(); ++i) codes.push_back(s.Errors()[i].code);
  return codes;
}
