// Where the score line stands: on the bottom row, in place of the editor
// status line's cursor position, as "Score " followed by the digits.
#pragma once

inline constexpr int kScoreRow = 25;
inline constexpr int kScoreLabelCol = 68;
inline constexpr int kScoreDigitsCol = kScoreLabelCol + 6;  // just after "Score "
