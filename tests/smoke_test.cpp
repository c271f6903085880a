/*
 * Building the processor must succeed and report the name Orvanth.
 */
#include "PluginProcessor.h"
#include <gtest/gtest.h>
TEST (Smoke, Constructs) { OrvanthAudioProcessor p; EXPECT_EQ (p.getName(), "Orvanth"); }
