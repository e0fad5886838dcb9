// The floor of the add-on path for any host written against the kits: a program linked with
// the C++ library and the kits, as the host is, that does nothing but hand its argument to the
// shell from a thread of its own, as the host calls the add-on.
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    int status = 1;
    if (argc > 1)
        std::thread([&] { status = system(argv[1]) == 0 ? 0 : 1; }).join();
    return status;
}
