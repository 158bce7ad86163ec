// Keeps the test support library non-empty.
namespace test_support {
int Anchor() { return 0; }
}  // namespace test_support
