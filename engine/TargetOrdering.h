// Identity, order and before/after comparison of scanned targets. Pure
// functions over target lists; none of them reads the tree.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "engine/TargetScan.h"

// The run's set of progress keys that proved ineffective (exact match).
using HMKeySet = std::unordered_set<std::string>;

// "%@|%@" of action and snapshot; the frame plays no part.
std::string HMProgressIdentityKeyForTarget(const HMDismissTarget& target);
// Higher score first, then smaller y, then larger x; frameless targets take
// part with x and y at positive infinity.
HMTargetList HMSortedTargets(const HMTargetList& targets);
// The targets whose progress key is not in keys, in input order.
HMTargetList HMTargetsExcludingKeys(const HMTargetList& targets, const HMKeySet& keys);
// Entries "#%ld score=%ld action=%@ reason=%@ frame=... snapshot=%@" of the
// first six targets, joined with " | ".
std::string HMTopCandidateSummary(const HMTargetList& targets);
