#pragma once
// Reads a fuzzer's bytes as a stream of choices: each draw takes as many bytes as its range needs, and an input
// that has run out draws zeros, so every input decodes to something.
#include <cstddef>
#include <cstdint>

struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    // A number in [0, n); 0 when n is 1 or less.
    int next(int n) {
        if (n <= 1)
            return 0;
        unsigned v = 0;
        for (int got = 1; got < n && at < size; got <<= 8)
            v = (v << 8) | data[at++];
        return int(v % unsigned(n));
    }
};
