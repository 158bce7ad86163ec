// Placeholders so the layer links while its areas are being written. Each
// area's owner deletes its lines here when the real definition lands.
#include "console/machine.h"

namespace con {


}  // namespace con
