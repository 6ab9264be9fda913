// Test helper: the decoder's long-lived buffers for a whole test program,
// as the start routine sets them up once for the whole run. A program
// registers it once: AddGlobalTestEnvironment(new DecodeBuffers).
#pragma once

#include <gtest/gtest.h>

#include "extract/extract.h"

class DecodeBuffers : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(AllocDecodeBuffers()); }
  void TearDown() override { FreeDecodeBuffers(); }
};
