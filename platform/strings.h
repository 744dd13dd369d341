// The maker's string library: velk_string, velk_stringlist, velk_stringlistIterator.
#ifndef DECKCUE_PLATFORM_STRINGS_H
#define DECKCUE_PLATFORM_STRINGS_H

#include "velk_string.h"

#endif
