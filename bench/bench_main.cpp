#include "Bench.h"

int main()
{
    runFinishingBench();
    return 0;
}
