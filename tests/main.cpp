#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
    // The program runs under a UTF-8 locale (libarchive reads member names through it).
    std::setlocale(LC_ALL, "C.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
