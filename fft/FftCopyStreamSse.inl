// The streaming copy of the L01 to L3 copy kernels, for copies larger than their share of
// the cache. Included inside an anonymous namespace of a family's kernel file.

// One byte of every Stride bytes of a block is read first so the block is in the cache
// before non-temporal stores send the copy past it. dst is 16-byte aligned.
template <int32_t Stride, void (*SmallCopy)(uint8_t*, const uint8_t*, int32_t)>
void streamCopy(const uint8_t* s, uint8_t* d, int32_t n)
{
    constexpr int32_t kBlock = 0x40000;
    while (n >= kBlock) {
        for (int32_t off = 0; off < kBlock; off += Stride)
            (void)*reinterpret_cast<const volatile uint8_t*>(s + off);
        for (int32_t off = 0; off < kBlock; off += 16)
            _mm_stream_si128(reinterpret_cast<__m128i*>(d + off),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + off)));
        s += kBlock;
        d += kBlock;
        n -= kBlock;
    }
    if (n > 0) {
        for (int32_t off = n - Stride; off >= 0; off -= Stride)
            (void)*reinterpret_cast<const volatile uint8_t*>(s + off);
        const int32_t whole = n & ~15;
        for (int32_t off = 0; off < whole; off += 16)
            _mm_stream_si128(reinterpret_cast<__m128i*>(d + off),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + off)));
        s += whole;
        d += whole;
        n -= whole;
    }
    _mm_sfence();
    SmallCopy(d, s, n);
}

[[maybe_unused]] void copy2(uint8_t* d, const uint8_t* s)
{
    uint16_t v;
    __builtin_memcpy(&v, s, 2);
    __builtin_memcpy(d, &v, 2);
}

[[maybe_unused]] void copy4(uint8_t* d, const uint8_t* s)
{
    uint32_t v;
    __builtin_memcpy(&v, s, 4);
    __builtin_memcpy(d, &v, 4);
}

void copy8(uint8_t* d, const uint8_t* s)
{
    uint64_t v;
    __builtin_memcpy(&v, s, 8);
    __builtin_memcpy(d, &v, 8);
}

void copy16Unaligned(uint8_t* d, const uint8_t* s)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
}

void copy16Aligned(uint8_t* d, const uint8_t* s)
{
    _mm_store_si128(reinterpret_cast<__m128i*>(d), _mm_load_si128(reinterpret_cast<const __m128i*>(s)));
}
