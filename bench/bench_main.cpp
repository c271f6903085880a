#include "Bench.h"

int main()
{
    runRoomBenchmarks();
    return 0;
}
