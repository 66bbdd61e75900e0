#include "ui/application/ZEPApplication.h"

#include <cstdio>
#include <cstdlib>

// Makes the framework's application as a program does, then prints what
// it left in the environment for Mesa's software OpenGL: "unset", or
// "LP_NUM_THREADS=<value>". The tests run it with the environments a user
// may start it with.
int main(int argc, char **argv)
{
    ZEPApplication application(argc, argv);
    const char *threads = std::getenv("LP_NUM_THREADS");
    if (threads == nullptr)
        std::puts("unset");
    else
        std::printf("LP_NUM_THREADS=%s\n", threads);
    return 0;
}
