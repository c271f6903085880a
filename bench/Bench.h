#pragma once

// Each scenario prints its own results; bench_main.cpp calls them in turn.
void runFinishingBench();
