#include "dsp/RT_LSTM.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST (DriveModel, Placeholder) { RT_LSTM m; float x = 1.0f; m.process (&x, 0.0f, &x, 1); EXPECT_EQ (x, 1.0f); }
