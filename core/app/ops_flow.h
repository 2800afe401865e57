#pragma once
// Instruction group 0x0100 (flow control); registered by Vm_InstallOpGroups.
void OpsFlow_Install();
