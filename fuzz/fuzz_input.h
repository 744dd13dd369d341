// libFuzzer's bytes read as a small program reads its input: a byte, a
// choice among n, a text up to the next zero byte. Past the end every read
// gives 0 or "", so any input, however short, is a whole one.
#ifndef DECKCUE_FUZZ_FUZZ_INPUT_H
#define DECKCUE_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return size_ == 0; }
    std::size_t left() const { return size_; }

    uint8_t byte() {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }
    uint16_t twoBytes() { return static_cast<uint16_t>(byte() << 8 | byte()); }
    // 0 to n - 1; n must not be 0.
    std::size_t choice(std::size_t n) { return byte() % n; }

    // The bytes up to the next zero byte (taken too) or the end.
    std::string text() {
        const void* zero = size_ != 0 ? std::memchr(data_, '\0', size_) : nullptr;
        const std::size_t n = zero != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t*>(zero) - data_) : size_;
        std::string piece(reinterpret_cast<const char*>(data_), n);
        const std::size_t used = zero != nullptr ? n + 1 : n;
        data_ += used;
        size_ -= used;
        return piece;
    }

    // Everything not read yet.
    std::string rest() {
        std::string piece(reinterpret_cast<const char*>(data_), size_);
        data_ += size_;
        size_ = 0;
        return piece;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
};

#endif
