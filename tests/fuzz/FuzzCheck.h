// A property that fails ends the run the way a crash does, so libFuzzer keeps the input.
#pragma once
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond, what)                                                                         \
    do {                                                                                               \
        if (!(cond)) {                                                                                 \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", what, __FILE__, __LINE__);            \
            std::abort();                                                                              \
        }                                                                                              \
    } while (0)

// Reads the fuzzer's bytes front to back; past the end it gives zeros.
class FuzzInput {
public:
    FuzzInput(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_pos >= m_size; }
    size_t left() const { return m_size - m_pos; }
    unsigned char byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    unsigned short u16() {
        const unsigned lo = byte();
        return static_cast<unsigned short>(lo | (unsigned(byte()) << 8));
    }
    // Up to @p max bytes, as many as are left.
    const char* take(size_t max, size_t* got) {
        *got = max < left() ? max : left();
        const char* at = reinterpret_cast<const char*>(m_data + m_pos);
        m_pos += *got;
        return at;
    }

private:
    const unsigned char* m_data;
    size_t m_size;
    size_t m_pos = 0;
};
