#pragma once

// A small header-only stand-in for the RTNeural library: exactly the compile-time
// API that Morvane's drive model uses (ModelT with LSTMLayerT and DenseT on the
// plain back end), with the same semantics. Single precision, fixed sizes, no
// allocation after construction. Beyond the library: vector kernels chosen per CPU at
// run time, and setKernel() on layers and models to pick one (Kernel.h).

// Lets tests and benchmarks tell this layer from an installed RTNeural.
#define RTNEURAL_HAS_KERNEL_SELECTION 1

#include "Kernel.h"
#include "DenseT.h"
#include "LSTMLayerT.h"
#include "ModelT.h"
