// The score is kept as text: at least six digits, zero-padded on the left.
#include "game/routines.h"

void AddPoints(Str& score, double points) {
  const Str digits = TrimLeft(FormatExtended(ParseNumber(score) + points));
  // A sum of seven digits or more is kept whole.
  score = RepeatChar(6 - static_cast<int64_t>(digits.size()), '0') + digits;
}
