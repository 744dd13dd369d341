// The maker's configuration-document library: velk_config.
#ifndef DECKCUE_PLATFORM_CONFIG_DOCUMENTS_H
#define DECKCUE_PLATFORM_CONFIG_DOCUMENTS_H

#include "velk_config.h"

#endif
