/*
 * Gives tests direct access to the machine's text pages, pixel state, random generator, keyboard
 * queue and frame limiter. Text pages and cells are bounds-checked before any indexing. Images()
 * marks each image changed before returning the map. MachineBusy holds the machine's recursive
 * mutex for as long as it lives.
 */
#include "tests/support/inspector.h"

#include <stdexcept>

#include "console/keyboard.h"
#include "console/machine_lock.h"
#include "console/pixel/images.h"
#include "console/random.h"
#include "console/text/screen.h"

namespace inspect {
namespace {

con::TextPage& PageAt(int page) {
  // Valid pages are 0 to kPages-1; any other value throws instead of indexing past the array.
  if (page < 0 || page >= con::kPages) throw std::out_of_range("no such text page");
  return con::Text().pages[size_t(page)];
}

const con::Cell& CellAt(int page, int row, int column) {
  // Rows and columns are 1-based here and are checked before being shifted to 0-based indexes.
  if (row < 1 || row > con::kRows || column < 1 || column > con::kCols)
    throw std::out_of_range("no such text cell");
  return PageAt(page).cells[size_t(row - 1)][size_t(column - 1)];
}

}  // namespace

int Char(int page, int row, int column) { return CellAt(page, row, column).ch; }

int Attr(int page, int row, int column) { return CellAt(page, row, column).attr; }

Str RowText(int page, int row) {
  Str text;
  // Each column goes through CellAt, so a bad page or row throws. Each cell's code is narrowed to
  // a char.
  for (int c = 1; c <= con::kCols; ++c) text += char(CellAt(page, row, c).ch);
  return text;
}

con::TextPage& Page(int page) { return PageAt(page); }
int ActivePage() { return con::Text().activePage; }
int VisiblePage() { return con::Text().visiblePage; }
int32_t Screen() { return con::Pixels().screen; }
int32_t Destination() { return con::Pixels().destination; }

con::ImagesByHandle& Images() {
  // Marks each non-null image changed, so that a test can draw on it by hand.
  for (auto& [handle, image] : con::Pixels().images)
    if (image) image->Changed();
  return con::Pixels().images;
}

std::vector<std::shared_ptr<const con::HardwareImage>>& PlacedCopies() { return con::Pixels().placed; }
uint32_t RandomState() { return con::Rng().state; }
size_t QueuedKeys() { return con::Keys().Queued(); }
int Segment() { return con::Keys().segment; }
double FrameMark() { return con::Limiter().mark; }

MachineBusy::MachineBusy() : lock_(&con::MachineLock()) { lock_->lock(); }
MachineBusy::~MachineBusy() { lock_->unlock(); }

}  // namespace inspect
