// Numbered run-time errors: their messages and how they are reported.
#include "console/host.h"
#include "platform/console.h"

const char* ErrorMessage(int code) {
  switch (code) {
    case 4: return "Out of DATA";
    case 5: return "Illegal function call";
    case 6: return "Overflow";
    case 7: return "Out of memory";
    case 9: return "Subscript out of range";
    case 10: return "Duplicate definition";
    case 52: return "Bad file name or number";
    case 53: return "File not found";
    case 54: return "Bad file mode";
    case 55: return "File already open";
    case 57: return "Device I/O error";
    case 61: return "Disk full";
    case 64: return "Bad file name";
    case 70: return "Permission denied";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    default: return "Unprintable error";
  }
}

void RaiseError(int code) {
  // The host asks the user; going on means the next statement runs.
  if (!con::H().ReportError(code, ErrorMessage(code))) EndProgram();
}
