// The console layer as the game sees it: an emulated PC-style machine with
// an 80 x 25 text screen, pixel images, fonts, keyboard, clock, tones, sound
// clips and numbered files. Every routine of game/, intro/ and scores/ reaches
// the machine only through these operations.
//
// Omitted arguments are std::nullopt ({}), e.g. LocateCursor({}, 41).
// Truth values are -1 and 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/str.h"

using Opt = std::optional<double>;

// ---- Screen ---------------------------------------------------------------
// SetScreen(0, active, visible) selects the text screen; a negative first
// argument selects an image made by CreateImage as the screen.
void SetScreen(int32_t modeOrImage, std::optional<int> active = {}, std::optional<int> visible = {});
void CopyPage(int source, int destination);
void SetTextSize(int columns, int rows);
void ClearScreen();
void LocateCursor(std::optional<int> row, std::optional<int> column = {},
                  std::optional<int> visible = {}, std::optional<int> start = {},
                  std::optional<int> stop = {});
int CursorRow();
int CursorColumn();
// Colours: text attributes, palette indexes, or 32-bit colours on 32-bit images.
void SetColors(std::optional<int64_t> foreground, std::optional<int64_t> background = {});
void PrintText(const Str& text, bool lineEnd);
// flag 0: character code; flag 1: attribute.
int ScreenCharAt(int row, int column, int flag = 0);
// Without arguments: the destination's whole default palette.
void SetAttributeColor();
void SetAttributeColor(int attribute, int egaColor);
void WritePort(int port, int value);

// ---- Pixel drawing --------------------------------------------------------
enum class LineKind { Line, Box, FilledBox };
int32_t CreateImage(int width, int height, int mode);  // mode 256 or 32; negative handle
void SetDestination(int32_t imageOrPage);
void PlotPixel(double x, double y, std::optional<int64_t> color = {});
int64_t PixelAt(double x, double y);
void DrawLine(double x1, double y1, double x2, double y2, std::optional<int64_t> color = {},
              LineKind kind = LineKind::Line);
void DrawCircle(double x, double y, double radius, std::optional<int64_t> color = {},
                Opt start = {}, Opt end = {}, Opt aspect = {});
// relative: the point is an offset from the graphics cursor.
void FillArea(double x, double y, std::optional<int64_t> fill = {},
              std::optional<int64_t> border = {}, bool relative = false);
void DrawCommands(const Str& commands);
uint32_t MakeColor(int red, int green, int blue);
int32_t DuplicateImage(int32_t image, int mode);
void PlaceImage(int32_t image);
void PrintAtPixel(double x, double y, const Str& text);
int ImageWidth();
int ImageHeight();
void ReleaseImage(int32_t image);

// ---- Fonts ----------------------------------------------------------------
int32_t LoadFontFile(const Str& file, int cellHeight, const Str& options);  // >= 32, or -1
void UseFont(int32_t font);  // 16: the built-in 8 x 16 font
int FontCellWidth();
int FontCellHeight();
void ReleaseFont(int32_t font);

// ---- Display --------------------------------------------------------------
void ShowFrame();
void ResumeAutoFrames();
void WaitPort(int port, int mask, int xorMask = 0);

// ---- Keyboard -------------------------------------------------------------
void SetSegment(std::optional<int> segment = {});
int PeekByte(int64_t offset);
Str NextKey();

// ---- Clock and pacing -----------------------------------------------------
float SecondsOfDay();
void WaitSeconds(double seconds);
void LimitFrameRate(int passesPerSecond);
Str DateText();

// ---- Random numbers -------------------------------------------------------
float RandomNumber();
void Reseed(double value);

// ---- Sound ----------------------------------------------------------------
void PlayTone(double frequency, double ticks);
void PlayBeep();
void PlayMusic(const Str& music);
int32_t LoadSoundClip(const Str& file, const Str& requirement);
void StartSound(int32_t clip);

// ---- Files ----------------------------------------------------------------
int FileIsPresent(const Str& path);
void OpenNumberedFile(const Str& name, int fileNumber, int recordLength);  // random access
// The bytes of a record; bytes beyond the end of the file read as zero bytes.
Str GetBytes(int fileNumber, int64_t record, int count);
void PutBytes(int fileNumber, int64_t record, const Str& bytes);
void CloseNumberedFile(int fileNumber);

// ---- Window and run control -----------------------------------------------
void SetWindowCaption(const Str& text);
void CenterWindow();
[[noreturn]] void EndProgram();
void ResetRuntime();
// The layer's half of a restart: files closed, clip handles forgotten.
void ClearVariables();

// ---- Run-time errors ------------------------------------------------------
// Reports numbered error `code`; returns when the user chose to go on.
void RaiseError(int code);
const char* ErrorMessage(int code);

// ---- Strings and numbers --------------------------------------------------
Str CharFromCode(int64_t code);
int CodeOf(const Str& text);  // code of the first character, error 5 when empty
Str MakeSpaces(int64_t count);
Str RepeatChar(int64_t count, int code);
Str LeftPart(const Str& text, int64_t count);
Str RightPart(const Str& text, int64_t count);
Str MiddlePart(const Str& text, int64_t start, std::optional<int64_t> length = {});
// Overwrites text from `start` with replacement, never changing its length.
void OverwritePart(Str& text, int64_t start, std::optional<int64_t> length, const Str& replacement);
int64_t FindSubstring(const Str& text, const Str& pattern, int64_t start = 1);
Str TrimLeft(const Str& text);
Str TrimRight(const Str& text);
inline Str JoinStrings(const Str& a, const Str& b) { return a + b; }
inline int16_t StringsEqual(const Str& a, const Str& b) { return a == b ? -1 : 0; }
int16_t StringGreater(const Str& a, const Str& b);
// The leading number of a text, in extended precision (x87 long double).
long double ParseNumber(const Str& text);
Str FormatInteger(int64_t value);
Str FormatSingle(float value);
Str FormatExtended(long double value);
// Reads the item at offset and moves past it and its comma; error 4 past the end.
Str ReadDataItem(const Str& data, int64_t& offset);
float AbsSingle(float value);
int16_t AbsInteger(int16_t value);
// Storing into a 16-bit integer: round half to even, error 6 (overflow) outside.
int16_t ToInteger(double value);
int32_t ToLong(double value);
// The integer part: the floor.
double IntPart(double value);
