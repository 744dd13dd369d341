// Where the configuration documents are: the folder rules of velk_config.h.
#ifndef VELK_CONFIG_DOCUMENT_FOLDER_H
#define VELK_CONFIG_DOCUMENT_FOLDER_H

#include <string>

namespace velk_config_internal {

// The folder of the documents as a native path ending in a separator; empty
// when there is none. Read afresh from the variables and the
// initialisation file on every call.
std::string documentFolder();

}  // namespace velk_config_internal

#endif
