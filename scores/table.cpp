// The high-score table on a transparent 32-bit overlay over the dimmed text
// screen: the box, the header and the entries in the table font, the
// banner in the built-in font, and the removal after the save.
#include "game/game_state.h"
#include "game/glyphs.h"
#include "scores/high_scores.h"

namespace {

int32_t Overlay() { return ToLong(G.OverlayImage); }

Str BoxRow(int left, int fill, int right) {
  return JoinStrings(JoinStrings(JoinStrings(" ", CharFromCode(left)), RepeatChar(27, fill)),
                     JoinStrings(CharFromCode(right), " "));
}

}  // namespace

void PresentOverlay() { PlaceImage(DuplicateImage(Overlay(), 33)); }

void PrintText8x16(float row, float column, const Str& text) {
  PrintAtPixel((column - 1) * 8, (row - 1) * 16, text);
}

void PrintTableText(float row, float column, const Str& text) {
  const float x = (column - 1) * float(FontCellWidth());
  const float y = (row - 1) * float(FontCellHeight());
  PrintAtPixel(x, y, text);
  PresentOverlay();
}

void DrawTable(HighScoreTable& t) {
  G.OverlayImage = float(CreateImage(ImageWidth() * FontCellWidth(), ImageHeight() * FontCellHeight(), 32));
  SetDestination(Overlay());
  // Hands the display over: from here on only ShowFrame builds frames.
  ShowFrame();

  G.TableFont = float(LoadFontFile("lucon.ttf", 20, "monospace"));
  if (G.TableFont <= 0) G.TableFont = 16;
  UseFont(ToLong(G.TableFont));

  t.BoxTop = 3;
  t.BoxLeft = 13;
  SetColors(kOrange, kTransparent);
  PrintTableText(t.BoxTop, float(t.BoxLeft - 1), BoxRow(218, 196, 191));
  for (int i = 1; i <= 12; ++i) PrintTableText(float(t.BoxTop + i), float(t.BoxLeft - 1), BoxRow(179, kSpace, 179));
  PrintTableText(float(t.BoxTop + 13), float(t.BoxLeft - 1), BoxRow(192, 196, 217));

  t.BoxTop = 4;
  SetColors(kOverlayBlack, kOrange);
  PrintTableText(float(t.BoxTop + 1), float(t.BoxLeft + 1), "    NAME   SCORE    DATE   ");
  SetColors(kOrange, kTransparent);
  for (int n = 1; n <= 5; ++n) PrintTableText(float(2 * n + t.BoxTop + 1), float(t.BoxLeft + 2), t.EntryLine[n]);
}

void DrawBanner(const Str& BannerText) {
  UseFont(16);
  SetColors(kOverlayWhite, kTransparent);
  PrintText8x16(4.6f, float(41 - int64_t(BannerText.size()) / 2), BannerText);
  UseFont(ToLong(G.TableFont));
}

void RemoveTable() {
  ReleaseImage(Overlay());
  UseFont(16);
  if (G.TableFont >= 32) ReleaseFont(ToLong(G.TableFont));
  SetDestination(0);
  ResumeAutoFrames();
}
