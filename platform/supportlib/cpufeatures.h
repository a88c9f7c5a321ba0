#pragma once

// True when the processor has AVX2 and the system keeps its registers
// (asked once). Thread: any.
bool CpuHasAvx2();
