#pragma once
// Registers every instruction group listed in core/app/vm_op_groups.cpp (once
// per op table: again after Vm_ClearOps, else later calls do nothing). The
// composition root calls it at the engine start, before Vm_Reset.
void Vm_InstallOpGroups();
