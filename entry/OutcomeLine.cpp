/*
 * Ends the result's socket wire form with a line feed for printing.
 */
#include "entry/OutcomeLine.h"

#include "daemon/SocketProtocol.h"

std::string HMOutcomeLine(const HMDismissResult& result) { return HMResultWireString(result) + "\n"; }
