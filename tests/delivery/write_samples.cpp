// Writes each sample to a file in the current directory, so that the builds for different targets can be compared.

#include <cstdio>
#include <exception>
#include <fstream>

#include "delivery/samples.h"

int main() try {
    for (const trelvideo::test::Sample& sample : trelvideo::test::samples()) {
        const trelvideo::test::Bytes stream = sample.encode().stream;
        std::ofstream file;
        file.exceptions(std::ios::failbit | std::ios::badbit);
        file.open(sample.name + ".264", std::ios::binary);
        file.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
        file.close();
    }
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
}
