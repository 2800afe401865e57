#pragma once
// Instruction groups 0x0200, 0x0201, 0x0202 (variables, bank copies, swaps)
// and 0x0600, 0x0601 (the name key list); registered by Vm_InstallOpGroups.
void OpsVars_Install();
