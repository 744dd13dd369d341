// Compiled for 32-bit targets only: the public header's static_asserts check
// the record layouts the host relies on, and these check the rest.
#include "deckcue/velk_client.h"

static_assert(sizeof(void*) == 4, "compile this check for a 32-bit target");
static_assert(sizeof(velk_message_record) == 148, "message record size");
static_assert(sizeof(velk_button_record) == 20, "button record size");
