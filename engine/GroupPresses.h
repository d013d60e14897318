// Where one control clears a whole group of notifications (an app's close
// button, a stack's Clear All), a batch presses that control and leaves its
// members for a later batch. Pure functions over scans.
#pragma once

#include "engine/TargetScan.h"

// What a batch presses of the eligible targets, in their order: a group
// control whose group still shows notifications instead of those
// notifications' own controls; a group control whose group is gone not at all.
HMTargetList HMGroupFirstTargets(const HMNotificationScan& scan, const HMTargetList& eligible);

// The pressed group controls of before whose members are still in after:
// pressing them again would not clear those, their own controls will.
HMTargetList HMGroupControlsThatLeftMembers(const HMNotificationScan& before, const HMTargetList& pressed,
                                            const HMNotificationScan& after);

// The notifications of scan that pressed targets stand for: each one's own,
// and the members of a group control.
std::vector<HMElementRef> HMNotificationsPressedFor(const HMNotificationScan& scan, const HMTargetList& pressed);
