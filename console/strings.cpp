// String values and the number rules of the machine: 1-based positions,
// conversions to and from text, and storing into integers.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/console.h"

namespace {

// Longest string the layer will build; beyond it a count is a runaway.
constexpr int64_t kMaxLength = int64_t(1) << 30;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

Str Repeat(int64_t count, char c) {
  if (count < 1) return Str();
  if (count > kMaxLength) {
    RaiseError(7);
    return Str();
  }
  return Str(size_t(count), c);
}

// Text of a number, classic style: a leading space unless negative, no
// leading zero before the point (" .5"), no trailing zeros, and
// exponent form once the digits do not fit in `precision` places.
Str FormatDigits(long double value, int precision) {
  if (std::isnan(value)) return " NaN";
  if (std::isinf(value)) return value < 0 ? "-Inf" : " Inf";
  Str out = value < 0 ? "-" : " ";
  const long double magnitude = std::fabs(value);
  if (magnitude == 0) return out + "0";

  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*Le", precision - 1, magnitude);
  Str digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (IsDigit(*p)) digits += *p;
  int exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int n = int(digits.size());

  if (exponent >= 0 && exponent < precision) {
    if (n <= exponent + 1) {
      out += digits;
      out.append(size_t(exponent + 1 - n), '0');
    } else {
      out += digits.substr(0, size_t(exponent + 1));
      out += '.';
      out += digits.substr(size_t(exponent + 1));
    }
  } else if (exponent < 0 && (-exponent - 1) + n <= precision) {
    out += '.';
    out.append(size_t(-exponent - 1), '0');
    out += digits;
  } else {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out += digits.substr(1);
    }
    char e[16];
    std::snprintf(e, sizeof e, "E%+03d", exponent);
    out += e;
  }
  return out;
}

// Round half to even, independent of the floating-point rounding mode.
double RoundHalfEven(double value) {
  double lower = std::floor(value);
  double rest = value - lower;
  if (rest > 0.5) return lower + 1;
  if (rest < 0.5) return lower;
  return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

// Storing into an integer type: rounded, error 6 (and 0) outside its range.
template <typename T>
T StoreRounded(double value) {
  double r = RoundHalfEven(value);
  if (!(r >= double(std::numeric_limits<T>::min()) && r <= double(std::numeric_limits<T>::max()))) {
    RaiseError(6);
    return 0;
  }
  return T(r);
}

}  // namespace

Str CharFromCode(int64_t code) {
  if (code < 0 || code > 255) {
    RaiseError(5);
    return Str();
  }
  return Str(1, char(uint8_t(code)));
}

int CodeOf(const Str& text) {
  if (text.empty()) {
    RaiseError(5);
    return 0;
  }
  return uint8_t(text[0]);
}

Str MakeSpaces(int64_t count) { return Repeat(count, ' '); }

Str RepeatChar(int64_t count, int code) {
  if (code < 0 || code > 255) {
    RaiseError(5);
    return Str();
  }
  return Repeat(count, char(uint8_t(code)));
}

Str LeftPart(const Str& text, int64_t count) {
  if (count < 0) {
    RaiseError(5);
    return Str();
  }
  return text.substr(0, size_t(std::min<int64_t>(count, int64_t(text.size()))));
}

Str RightPart(const Str& text, int64_t count) {
  if (count < 0) {
    RaiseError(5);
    return Str();
  }
  size_t n = size_t(std::min<int64_t>(count, int64_t(text.size())));
  return text.substr(text.size() - n);
}

Str MiddlePart(const Str& text, int64_t start, std::optional<int64_t> length) {
  if (start < 1 || (length && *length < 0)) {
    RaiseError(5);
    return Str();
  }
  int64_t size = int64_t(text.size());
  if (start > size) return Str();
  int64_t available = size - start + 1;
  int64_t n = length ? std::min(*length, available) : available;
  return text.substr(size_t(start - 1), size_t(n));
}

void OverwritePart(Str& text, int64_t start, std::optional<int64_t> length, const Str& replacement) {
  int64_t size = int64_t(text.size());
  if (start < 1 || start > size || (length && *length < 0)) {
    RaiseError(5);
    return;
  }
  int64_t n = std::min<int64_t>(int64_t(replacement.size()), size - start + 1);
  if (length) n = std::min(n, *length);
  std::copy_n(replacement.begin(), n, text.begin() + (start - 1));
}

int64_t FindSubstring(const Str& text, const Str& pattern, int64_t start) {
  if (start < 1) start = 1;
  if (start > int64_t(text.size())) return 0;
  if (pattern.empty()) return start;
  size_t at = text.find(pattern, size_t(start - 1));
  return at == Str::npos ? 0 : int64_t(at) + 1;
}

Str TrimLeft(const Str& text) {
  size_t first = text.find_first_not_of(' ');
  return first == Str::npos ? Str() : text.substr(first);
}

Str TrimRight(const Str& text) {
  size_t last = text.find_last_not_of(' ');
  return last == Str::npos ? Str() : text.substr(0, last + 1);
}

int16_t StringGreater(const Str& a, const Str& b) {
  // Byte by byte as unsigned codes; a longer text with the same start is greater.
  return a.compare(b) > 0 ? -1 : 0;
}

long double ParseNumber(const Str& text) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  // A clean copy of the number ("0" first, so ".5" parses too), and its
  // decimal magnitude for telling an overflow from an underflow.
  Str clean = "0";
  bool anyDigit = false;
  int64_t integerDigits = 0, fractionZeros = 0;
  bool significant = false;
  while (i < n && IsDigit(text[i])) {
    if (text[i] != '0') significant = true;
    if (significant) ++integerDigits;
    clean += text[i++];
    anyDigit = true;
  }
  if (i < n && text[i] == '.') {
    clean += text[i++];
    while (i < n && IsDigit(text[i])) {
      if (text[i] != '0') significant = true;
      if (!significant) ++fractionZeros;
      clean += text[i++];
      anyDigit = true;
    }
  }
  if (!anyDigit) return 0;

  // The exponent's value is held, not wrapped: past any count of digits a
  // text can have, more exponent digits change nothing about its size.
  constexpr int64_t kExponentHeld = int64_t(1) << 50;
  int64_t exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    size_t j = i + 1;
    bool expNegative = false;
    if (j < n && (text[j] == '+' || text[j] == '-')) expNegative = text[j++] == '-';
    if (j < n && IsDigit(text[j])) {
      Str part = expNegative ? "e-" : "e";
      while (j < n && IsDigit(text[j])) {
        if (exponent < kExponentHeld) exponent = exponent * 10 + (text[j] - '0');
        part += text[j++];
      }
      if (expNegative) exponent = -exponent;
      clean += part;
    }
  }

  long double value = 0;
  auto result = std::from_chars(clean.data(), clean.data() + clean.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    const int64_t magnitude = (integerDigits > 0 ? integerDigits : -fractionZeros) + exponent;
    if (magnitude <= 0) return 0;  // too small to tell from 0
    RaiseError(6);
    value = LDBL_MAX;
  }
  return negative ? -value : value;
}

Str FormatInteger(int64_t value) {
  return (value < 0 ? "" : " ") + std::to_string(value);
}

Str FormatSingle(float value) { return FormatDigits(value, 7); }

Str FormatExtended(long double value) { return FormatDigits(value, 15); }

Str ReadDataItem(const Str& data, int64_t& offset) {
  int64_t size = int64_t(data.size());
  if (offset < 0 || offset >= size) {
    RaiseError(4);
    return Str();
  }
  size_t i = size_t(offset);
  while (i < data.size() && data[i] == ' ') ++i;
  Str item;
  if (i < data.size() && data[i] == '"') {
    // Quoted: everything up to the closing quote, commas included.
    size_t close = data.find('"', i + 1);
    if (close == Str::npos) close = data.size();
    item = data.substr(i + 1, close - i - 1);
    i = close;
  } else {
    size_t comma = data.find(',', i);
    if (comma == Str::npos) comma = data.size();
    item = TrimRight(data.substr(i, comma - i));
    i = comma;
  }
  // Past the item's comma (anything between a closing quote and it is dropped).
  size_t comma = data.find(',', std::min(i, data.size()));
  offset = comma == Str::npos ? size : int64_t(comma) + 1;
  return item;
}

float AbsSingle(float value) {
  return std::bit_cast<float>(std::bit_cast<uint32_t>(value) & 0x7FFFFFFFu);
}

int16_t AbsInteger(int16_t value) {
  if (value == std::numeric_limits<int16_t>::min()) {
    RaiseError(6);
    return value;
  }
  return int16_t(value < 0 ? -value : value);
}

int16_t ToInteger(double value) { return StoreRounded<int16_t>(value); }

int32_t ToLong(double value) { return StoreRounded<int32_t>(value); }

double IntPart(double value) { return std::floor(value); }
