#pragma once

// What the processor has, asked once; the kernels with these instructions
// are chosen at run time from them. Thread: any.
// AVX2, with the system keeping its registers.
bool CpuHasAvx2();
// SSSE3.
bool CpuHasSsse3();
