// Finds the facility's configuration folder.
#ifndef DECKCUE_SUPPORT_CONFIG_ROOT_H
#define DECKCUE_SUPPORT_CONFIG_ROOT_H

#include <string>

// CC_ROOT + "\" + CC_SYSTEM + "\config" when both are set and non-empty;
// else "ConfigPath" of section "Config" in "c:\velk_config.ini"; else WINDIR;
// else the empty text. Read afresh on every call.
std::string configRoot();

#endif
