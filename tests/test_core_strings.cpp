// Strings, number texts, data items, integer stores and bounds-checked arrays.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/arrays.h"
#include "tests/support/headless_fixture.h"

namespace {

// Each text is parsed to a long double and compared exactly. Reading stops at the first character
// that cannot extend the number: "12.5.3" gives 12.5, "3e" gives 3, and "- 5" gives 0 because a
// space after the sign ends it. D works as an exponent letter like E, so "1d2" is 100.
TEST(Strings, ParseNumberReadsTheLeadingNumber) {
  struct Case {
    Str text;
    long double value;
  };
  // 9007199254740993 is 2^53 + 1, which a double would round to 2^53 but a 64-bit mantissa holds.
  // 18446744073709551617 is 2^64 + 1, which even 64 bits round to 2^64. Values too small to hold
  // come back as 0.
  const Case cases[] = {
      {"", 0},
      {"      ", 0},
      {Str(6, '\0'), 0},
      {"000150", 150},
      {"004250", 4250},
      {" 123abc", 123},
      {"  -1.5e2", -150},
      {"+7", 7},
      {".5", 0.5},
      {"-.25x", -0.25},
      {"12.5.3", 12.5},
      {"3e", 3},          // an exponent without digits is not part of it
      {"2E+3", 2000},
      {"1d2", 100},
      {"- 5", 0},
      {"abc", 0},
      {"1e-5000", 0},     // too small to hold: 0
      {"1E-99999999999", 0},
      {"0E+99999999999", 0},
      {"1234567", 1234567},
      // Extended precision: 64 bits of mantissa, exponents to 4932.
      {"9007199254740993", 9007199254740993.0L},
      {"18446744073709551617", 18446744073709551616.0L},
      {"1E+400", 1e400L},
      {"-1D4000", -1e4000L},
      // Exponent digits are never wrapped round: this one is far below 1.
      {"1" + Str(2000000, '0') + "E-99999999", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
}

// Too large for extended precision, however long its exponent: error 6,
// and the largest value of its sign.
TEST_F(Headless, ParseNumberOverflowIsError6) {
  // 2^64 - 1 as an exponent would wrap round to -1 in 64 bits.
  const Str texts[] = {"1e5000", "2E4932", "9E9999", "1E+99999999999", "-1E+99999999999",
                       "1E+18446744073709551615", "0." + Str(1000000, '0') + "1E+99999999"};
  // Each text must raise exactly one error 6. The trace is cut to 20 characters because the last
  // text is a million digits long. That text weighs its leading fraction zeros against its
  // exponent: 1E-1000001 times 1E+99999999 is still about 1E+98999998, far past the largest value.
  for (const Str& text : texts) {
    SCOPED_TRACE(text.substr(0, 20));
    long double value = 0;
    EXPECT_EQ(ErrorsOf([&] { value = ParseNumber(text); }), std::vector<int>{6});
    EXPECT_EQ(value, text[0] == '-' ? -LDBL_MAX : LDBL_MAX);
  }
}

// FormatSingle gets the value narrowed to float and, in these cases, rounds to seven significant
// digits, so 12345678 becomes 1.234568E+07 where FormatExtended prints it whole. A zero before the
// point is dropped (" .5"). Single turns to E notation at 1E-10, where extended still writes out
// the digits.
TEST(Strings, NumberTextsHaveALeadingSpaceUnlessNegative) {
  struct Case {
    double value;
    Str single, extended;
  };
  const Case cases[] = {
      {0, " 0", " 0"},
      {1500, " 1500", " 1500"},
      {-2.5, "-2.5", "-2.5"},
      {0.5, " .5", " .5"},
      {-0.125, "-.125", "-.125"},
      {150, " 150", " 150"},
      {1000000, " 1000000", " 1000000"},
      {1234567, " 1234567", " 1234567"},
      {12345678, " 1.234568E+07", " 12345678"},
      {0.1, " .1", " .1"},
      {1.0 / 3, " .3333333", " .333333333333333"},
      {0.0001, " .0001", " .0001"},
      {1e-10, " 1E-10", " .0000000001"},
      {1e-20, " 1E-20", " 1E-20"},
      {65536.0546875, " 65536.05", " 65536.0546875"},
      {1e20, " 1E+20", " 1E+20"},
  };
  for (const Case& c : cases) {
    // 65536.0546875 is 2^16 + 7/128, which is exact in a float's 24 bits, so " 65536.05" comes
    // from the seven-digit rounding alone and not from the narrowing.
    EXPECT_EQ(FormatSingle(float(c.value)), c.single) << c.value;
    EXPECT_EQ(FormatExtended(c.value), c.extended) << c.value;
  }
  EXPECT_EQ(FormatInteger(42), " 42");
  EXPECT_EQ(FormatInteger(-42), "-42");
  EXPECT_EQ(FormatInteger(0), " 0");
}

TEST(Strings, ScoreRuleRoundTrip) {
  // The game adds points by parsing, adding, formatting and trimming.
  Str sum = TrimLeft(FormatExtended(ParseNumber("000000") + 150));
  // Worked through: "000000" + 150 formats as " 150" and trims to "150". Then 6 - 3 = 3 zeros pad
  // it back to "000150".
  EXPECT_EQ(RepeatChar(6 - int64_t(sum.size()), '0') + sum, "000150");
  Str big = TrimLeft(FormatExtended(ParseNumber("999900") + 350));
  // 1000250 has seven digits, so the pad count is -1 and RepeatChar adds nothing. The score comes
  // out one character wider than its field.
  EXPECT_EQ(big, "1000250");
  // A six-character score field beyond double precision's range.
  EXPECT_EQ(FormatExtended(ParseNumber("1E+400") + 150), " 1E+400");
}

// Positions are 1-based. The part functions clip a count longer than the text, and a start past
// the end gives an empty result. Negative counts to MakeSpaces and RepeatChar also give an empty
// result, and the empty ErrorCodes check below shows that none of these raises an error.
TEST_F(Headless, PartsAndSearches) {
  EXPECT_EQ(LeftPart("10-31-2026", 6), "10-31-");
  EXPECT_EQ(LeftPart("ab", 5), "ab");
  EXPECT_EQ(RightPart("abcdef", 2), "ef");
  EXPECT_EQ(RightPart("ab", 9), "ab");
  EXPECT_EQ(MiddlePart("EOF2", 1, 3), "EOF");
  EXPECT_EQ(MiddlePart("", 1, 3), "");  // an empty item
  EXPECT_EQ(MiddlePart("ab", 1, 3), "ab");
  EXPECT_EQ(MiddlePart("abcdef", 3), "cdef");
  EXPECT_EQ(MiddlePart("abc", 4, 1), "");
  EXPECT_EQ(MakeSpaces(3), "   ");
  EXPECT_EQ(MakeSpaces(0), "");
  EXPECT_EQ(MakeSpaces(-4), "");
  EXPECT_EQ(RepeatChar(3, 196), Str(3, char(196)));
  EXPECT_EQ(RepeatChar(-1, 196), "");
  EXPECT_EQ(CharFromCode(255), Str(1, char(255)));
  EXPECT_EQ(CodeOf(Str(1, char(200))), 200);
  EXPECT_EQ(TrimLeft("  a b  "), "a b  ");
  EXPECT_EQ(TrimRight("  a b  "), "  a b");
  EXPECT_EQ(TrimLeft("   "), "");

  const Str row = "--O--  ^^O^^";
  // FindSubstring gives the 1-based position of the first match at or after the start, or 0 when
  // there is none. A start below 1 searches from the beginning. An empty pattern matches at the
  // start itself, but 13, one past this twelve-character row, gives 0.
  EXPECT_EQ(FindSubstring(row, "O"), 3);
  EXPECT_EQ(FindSubstring(row, "O", 4), 10);
  EXPECT_EQ(FindSubstring(row, "O", -7), 3);
  EXPECT_EQ(FindSubstring(row, "X"), 0);
  EXPECT_EQ(FindSubstring(row, "O", 13), 0);
  EXPECT_EQ(FindSubstring(row, "", 5), 5);
  EXPECT_EQ(FindSubstring(row, "", 13), 0);

  // True comes back as -1 and false as 0. "ab" counts as greater than its prefix "a".
  EXPECT_EQ(StringGreater("b", "a"), -1);
  EXPECT_EQ(StringGreater("a", "b"), 0);
  EXPECT_EQ(StringGreater("ab", "a"), -1);
  EXPECT_EQ(StringGreater(Str(1, char(200)), "z"), -1);  // codes compare unsigned
  EXPECT_TRUE(ErrorCodes().empty());

  // Each bad argument raises its own error 5, in call order. The inner checks show that the call
  // still returns an empty string or 0 and does not stop.
  EXPECT_EQ(ErrorsOf([] {
              EXPECT_EQ(CharFromCode(256), "");
              EXPECT_EQ(CharFromCode(-1), "");
              EXPECT_EQ(CodeOf(""), 0);
              EXPECT_EQ(MiddlePart("abc", 0, 1), "");
              EXPECT_EQ(RepeatChar(2, 300), "");
            }),
            (std::vector<int>{5, 5, 5, 5, 5}));
}

// OverwritePart writes in place from a 1-based start and clips at the text's end, so the length
// never changes. "XYZ" with count 2 at position 3 gives "abXYef", and of "12" at position 6 only
// '1' fits.
TEST_F(Headless, OverwritePartNeverChangesTheLength) {
  Str row = "^^O^^";
  OverwritePart(row, 1, {}, "       ");  // seven spaces over the last alien
  EXPECT_EQ(row, "     ");
  Str text = "abcdef";
  OverwritePart(text, 3, 2, "XYZ");
  EXPECT_EQ(text, "abXYef");
  OverwritePart(text, 6, {}, "12");
  EXPECT_EQ(text, "abXYe1");
  EXPECT_TRUE(ErrorCodes().empty());
  // A start of 0, or of 7 on this six-character text, is error 5, and the text is left as it was.
  EXPECT_EQ(ErrorsOf([&] {
              OverwritePart(text, 0, {}, "q");
              OverwritePart(text, 7, {}, "q");
            }),
            (std::vector<int>{5, 5}));
  EXPECT_EQ(text, "abXYe1");
}

const Str kMessageData =
    "\"The Great Pumpkin has fired an EM pulse at your computer.\",\"\",\"All that's working is "
    "your Alt key.\",\"\",\"Loading...\",\"EOF\",\"Game Over. Press Alt to play "
    "again...\",\"EOF2\",\"Congratulations, you saved the planet!\",\"\",\"Press Alt to play "
    "again...\",\"EOF3\",";

TEST_F(Headless, ReadDataItemWalksTheMessageData) {
  // The offsets below are counted in this exact text. The first item's 57 characters, two quotes
  // and a comma put the second at 60, and "" with its comma puts the third at 63.
  ASSERT_EQ(kMessageData.size(), 250u);
  struct Item {
    int64_t at;
    Str text;
  };
  const std::vector<Item> items = {
      {0, "The Great Pumpkin has fired an EM pulse at your computer."},
      {60, ""},
      {63, "All that's working is your Alt key."},
      {101, ""},
      {104, "Loading..."},
      {117, "EOF"},
      {123, "Game Over. Press Alt to play again..."},
      {163, "EOF2"},
      {170, "Congratulations, you saved the planet!"},
      {211, ""},
      {214, "Press Alt to play again..."},
      {243, "EOF3"},
      {250, ""},
  };
  int64_t offset = 0;
  for (size_t i = 0; i + 1 < items.size(); ++i) {
    EXPECT_EQ(offset, items[i].at);
    EXPECT_EQ(ReadDataItem(kMessageData, offset), items[i].text);
  }
  EXPECT_EQ(offset, 250);
  EXPECT_TRUE(ErrorCodes().empty());
  // Reading past the last item is error 4. It returns an empty string and does not move offset.
  EXPECT_EQ(ErrorsOf([&] { EXPECT_EQ(ReadDataItem(kMessageData, offset), ""); }),
            std::vector<int>{4});
  EXPECT_EQ(offset, 250);
}

TEST_F(Headless, ReadDataItemUnquotedAndSpaced) {
  // Spaces around unquoted items are dropped while inner ones stay. A quoted item keeps its comma,
  // and the last item ends with the data even though no comma follows it.
  const Str data = "  12 , abc def  ,\"x, y\" ,last";
  int64_t offset = 0;
  EXPECT_EQ(ReadDataItem(data, offset), "12");
  EXPECT_EQ(ReadDataItem(data, offset), "abc def");
  EXPECT_EQ(ReadDataItem(data, offset), "x, y");
  EXPECT_EQ(ReadDataItem(data, offset), "last");
  EXPECT_EQ(offset, int64_t(data.size()));
  EXPECT_TRUE(ErrorCodes().empty());
}

TEST_F(Headless, IntegerStoresRoundHalfToEven) {
  struct Case {
    double value;
    int16_t stored;
  };
  // Ties go to the even integer: 2.5 gives 2 and -1.5 gives -2. So -32768.5 stays in range, while
  // 32767.5 rounds to 32768 and is error 6.
  const Case cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
                        {2.4999, 2}, {2.5001, 3}, {32767.4, 32767}, {-32768.5, -32768}};
  for (const Case& c : cases) EXPECT_EQ(ToInteger(c.value), c.stored) << c.value;
  EXPECT_EQ(ToLong(2147483647.4), 2147483647);
  EXPECT_EQ(ToLong(-3.5), -4);
  EXPECT_TRUE(ErrorCodes().empty());
  // 2147483647.5 ties to the even 2147483648, just past the 32-bit range. The absolute value of
  // -32768 does not fit in 16 bits.
  EXPECT_EQ(ErrorsOf([] {
              ToInteger(32767.5);
              ToInteger(-32769);
              ToInteger(std::nan(""));
              ToLong(2147483647.5);
              AbsInteger(-32768);
            }),
            (std::vector<int>{6, 6, 6, 6, 6}));
}

TEST(Strings, AbsAndIntPart) {
  EXPECT_EQ(AbsSingle(-2.5f), 2.5f);
  EXPECT_FALSE(std::signbit(AbsSingle(-0.0f)));
  EXPECT_EQ(AbsInteger(-7), 7);
  // IntPart rounds down: -0.5 gives -1, not 0.
  EXPECT_EQ(IntPart(-0.5), -1);
  EXPECT_EQ(IntPart(19.99), 19);
}

// Create(5) gives indices 0 to 5, so a[5] is in range and Upper reports 5. An index outside that
// range is error 9.
TEST_F(Headless, ArraysCheckEveryIndex) {
  BArray<int16_t> a;
  a.Create(5);
  a[0] = 11;
  a[5] = 55;
  EXPECT_TRUE(ErrorCodes().empty());
  EXPECT_EQ(ErrorsOf([&] {
              EXPECT_EQ(a[6], 11);  // a read outside gives the first element
              a[-1] = 99;           // a write outside is not made
            }),
            (std::vector<int>{9, 9}));
  EXPECT_EQ(a[0], 11);
  EXPECT_EQ(a[5], 55);
  EXPECT_EQ(a[6], 11);  // the failed write did not stick anywhere

  // Creating an array that already exists is error 10 and keeps its old bounds. After Erase,
  // Create(3, 1) gives indices 1 to 3 and a[1] reads 0, so index 0 is now outside.
  EXPECT_EQ(ErrorsOf([&] { a.Create(3); }), std::vector<int>{10});
  EXPECT_EQ(a.Upper(), 5);
  a.Erase();
  EXPECT_TRUE(a.Empty());
  EXPECT_TRUE(ErrorsOf([&] { a.Create(3, 1); }).empty());
  EXPECT_EQ(a[1], 0);
  EXPECT_EQ(ErrorsOf([&] { a[0]; }), std::vector<int>{9});

  BArray<FixedStr<4>> rows;
  rows.Create(2);
  rows[1] = "abcdef";
  EXPECT_EQ(rows[1].str(), "abcd");
  // Element 2 was never written and holds four zero bytes, not spaces.
  EXPECT_EQ(rows[2].str(), Str(4, '\0'));
}

}  // namespace
