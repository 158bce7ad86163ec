// The test programs' main: a program that skipped a case and failed none
// ends with the status CTest counts as skipped (kSkipped, the
// SKIP_RETURN_CODE of each test). CTest's SKIP_REGULAR_EXPRESSION would see
// gtest's "[  SKIPPED ]" too, but it wins over a failure of the same program.
#include <gtest/gtest.h>

namespace {
constexpr int kSkipped = 77;
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (RUN_ALL_TESTS() != 0) return 1;
  return testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? kSkipped : 0;
}
