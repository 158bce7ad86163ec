/* The Ogg Vorbis decoder compiled into the fuzz binary, so the sanitizer
   sees its memory accesses too (the game links the packaged library). */
#include <stb_vorbis.h>
