/*
 * Holds the fixed data that lets resolveInstance() treat the four roles in one loop: it finds a
 * role's element by id, then uses the same row for the panel controls to fill and the lines to
 * log. The header must be included here, because its extern declaration gives this const array
 * external linkage; without it the other files could not link to the table.
 */
#include "instances/instance_roles.h"

// Row order must follow InstanceRoleIndex, since code indexes both this table and the resolved
// addresses with those values. A null text switches a case off: the first row has no
// offsetZeroText, so offset 0 passes there.
const InstanceRole instanceRoles[roleCount] = {
    {"Hyperdeck", "Hdk_InstanceName", "Hdk_InfoID", "Hdk_InfoOffset",
     "Unable to find instance for Hyperdeck properties - provided instance name was ",
     "Failed to find Hyperdeck device or offset from instance",
     "Hyperdeck interface infodriver may not be device 0", nullptr,
     "Hyperdeck interface infodriver may not be a negative device", "Hyperdeck offset may not be negative", nullptr},
    {"RehTxStat", "RehTx_InstanceName", "RehTx_InfoID", "RehTx_InfoOffset",
     // No blank at the end: the name follows "was" directly, as it always has.
     "Unable to find instance for Studio Tx status - provided instance name was",
     "Failed to find Studio Rehearse/Transmit device or offset",
     "Studio Status infodriver may not be device 0", "Studio Status offset may not be 0",
     "Studio Status infodriver may not be a negative device", "Studio Status offset may not be negative", nullptr},
    {"ErrorStat", "ErrFlg_InstanceName", "ErrFlg_InfoID", "ErrFlg_InfoOffset",
     "Unable to find instance for error flag output - provided instance name was ",
     "Failed to find Deckcue error flag device or offset from instance",
     "Deckcue error flag infodriver may not be device 0", "Deckcue error flag offset may not be 0",
     "Deckcue error flag infodriver may not be a negative device", "Deckcue error flag offset may not be negative",
     "Deckcue error flag output"},
    {"ErrorMsg", "ErrMsg_InstanceName", "ErrMsg_InfoID", "ErrMsg_InfoOffset",
     "Unable to find instance for error message output - provided instance name was ",
     "Failed to find Deckcue error message device or offset from instance",
     // Begins with a line break so the text stands on its own log line.
     "\nDeckcue: Deckcue error message infodriver may not be device 0",
     "\nDeckcue: Deckcue error message offset may not be 0",
     "Deckcue error message infodriver may not be a negative device", "Deckcue error message offset may not be negative",
     "Deckcue error message output"},
};
