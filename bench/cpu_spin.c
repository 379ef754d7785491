/* Spins through a fixed loop and prints how long it took in milliseconds: run on each core
 * in turn, it shows how far apart the cores' speeds are at that moment (on a shared host,
 * cores that share their silicon with busy neighbours run slower). */
#include <stdio.h>
#include <time.h>

int main(void) {
  struct timespec start, end;
  volatile unsigned long sum = 0;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (unsigned long i = 0; i < 20000000; i++) sum += i * i;
  clock_gettime(CLOCK_MONOTONIC, &end);
  printf("%.3f\n", (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6);
  return 0;
}
