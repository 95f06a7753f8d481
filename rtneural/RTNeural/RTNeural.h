#pragma once

// A small header-only stand-in for the RTNeural library: exactly the compile-time
// API that Morvane's drive model uses (ModelT with LSTMLayerT and DenseT on the
// plain back end), with the same semantics. Single precision, fixed sizes, no
// allocation after construction.

#include "DenseT.h"
#include "LSTMLayerT.h"
#include "ModelT.h"
